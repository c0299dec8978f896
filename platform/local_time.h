// The local wall-clock time, for file names.
#pragma once

#include <ctime>

namespace brelvin::platform {

struct LocalTime {
    int year = 0;    // e.g. 2024
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
};

LocalTime CurrentLocalTime();

// `time` as the C library's broken-down time, the daylight-saving flag left
// to the library (-1); the weekday and day of the year are not filled in.
std::tm ToTm(const LocalTime& time);

// A broken-down time as LocalTime.
LocalTime FromTm(const std::tm& parts);

}  // namespace brelvin::platform
