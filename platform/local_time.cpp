/*
 * Converts between the C library's broken-down time and LocalTime, whose year and month are the
 * ones people write.
 */
#include "platform/local_time.h"

#include <ctime>

namespace brelvin::platform {

LocalTime CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    return FromTm(parts);
}

std::tm ToTm(const LocalTime& time) {
    std::tm parts{};
    // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    parts.tm_isdst = -1;
    return parts;
}

LocalTime FromTm(const std::tm& parts) {
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace brelvin::platform
