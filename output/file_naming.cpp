#include "output/file_naming.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "config/product_config.h"
#include "output/page_formats.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "scan/transfer_callback.h"

namespace brelvin {
namespace {

constexpr std::int32_t kLastNumber = 998;

// Zero padding makes text order equal number order up to 999: 7 gives "-007" and 12 gives "-012".
std::string Numbered(const std::string& stem, std::int32_t number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "-%03d", number);
    return stem + buffer;
}

// The length is counted in UTF-16 units, not in the bytes of the string, so a character outside
// the basic plane counts as two.
bool FitsPathBuffer(const std::string& path) {
    return platform::Utf16Length(path) <= kMaxPathUnits - 1;
}

platform::LocalTime SecondsLater(const platform::LocalTime& t, int seconds) {
    std::tm tm = platform::ToTm(t);
    tm.tm_sec += seconds;
    const std::time_t when = std::mktime(&tm);
    std::tm later{};
    if (when == static_cast<std::time_t>(-1) || ::localtime_r(&when, &later) == nullptr) {
        return t;
    }
    return platform::FromTm(later);
}

void SetError(int* error, int value) {
    if (error != nullptr) {
        *error = value;
    }
}

// Seconds ahead that naming may borrow when every number of this second is
// taken (three jobs of a thousand pages each in one second).
constexpr int kSecondsToBorrow = 60;

// The first of the names `candidate(1)` to `candidate(kLastNumber)` that
// names nothing yet: 1 and `path` set, or -55 with ENAMETOOLONG when that
// one is too long; 0 when every one is taken.
std::int32_t FirstFreeName(const std::function<std::string(std::int32_t)>& candidate,
                           std::string* path, int* error) {
    for (std::int32_t i = 1; i <= kLastNumber; ++i) {
        std::string name = candidate(i);
        if (!platform::PathExists(name)) {
            if (!FitsPathBuffer(name)) {
                SetError(error, ENAMETOOLONG);
                return SCAN_RESULT_NO_OUTPUT_FILE;
            }
            *path = std::move(name);
            return 1;
        }
    }
    return 0;
}

// The path a name template gives: the first counter (or, for a template
// without one, the first "-N") that names nothing in the folder yet.
std::int32_t TemplatePath(JobFields& job, const platform::LocalTime& now,
                          const std::string& extension, std::string* path, int* error) {
    NameFields fields = job.name_fields;
    fields.time = now;
    const std::int32_t found = FirstFreeName(
        [&](std::int32_t counter) {
            return job.save_folder + FillNameTemplate(job.name_template, fields, counter) + "." +
                   extension;
        },
        path, error);
    if (found != 0) {
        return found;
    }
    SetError(error, EEXIST);
    return SCAN_RESULT_NO_OUTPUT_FILE;
}

}  // namespace

std::optional<std::string> GetFileExtension(std::int32_t file_type) {
    const PageFormat* format = FindPageFormat(file_type);
    if (format == nullptr) {
        return std::nullopt;
    }
    return std::string(format->extension);
}

// The function holds a reference to `job`, which must outlive it. In a two-sided job each call
// also advances the counters.
std::function<std::optional<std::string>()> NextFreeName(JobFields& job,
                                                         std::int32_t odd_page_count) {
    return [&job, odd_page_count]() -> std::optional<std::string> {
        std::string path;
        if (GetFilePathForZiviVuro(job, odd_page_count, platform::CurrentLocalTime(), &path) != 1) {
            return std::nullopt;
        }
        return path;
    };
}

JobFields JpgPageNaming(const JobFields& job) {
    JobFields naming = job;
    naming.m_nFileType = kSaveJpg;
    naming.m_nScanSource = 0;  // never the two-sided numbering
    naming.m_lstScanFile.clear();
    naming.name_template.clear();  // kept pages sort in the order they are kept
    return naming;
}

bool IsTwoSidedNaming(const JobFields& job) {
    // A name template of the user's names the pages in scan order.
    return job.flags.kl7743 && job.m_nScanSource == 2 &&
           (job.m_nFileType == kSaveJpg || job.m_nFileType == kSaveTif) &&
           job.name_template.empty();
}

std::int32_t GetFilePathForZiviVuro(JobFields& job, std::int32_t odd_page_count,
                                    const platform::LocalTime& now, std::string* path, int* error) {
    if (job.save_folder.empty() || job.save_folder.back() != '/') {
        job.save_folder += '/';
    }
    const std::string& folder = job.save_folder;
    const std::string time = TimeDigits(now);

    if (const int probe_error = platform::ProbeFolder(folder, time); probe_error != 0) {
        // The text carries its own "%d", which stays as it is.
        platform::DebugOutput("Could not open file (error %d)\n:" + std::to_string(probe_error));
        SetError(error, probe_error);
        return SCAN_RESULT_NO_OUTPUT_FILE;
    }

    const auto extension = GetFileExtension(job.m_nFileType);
    if (IsTwoSidedNaming(job)) {
        if (job.m_nOddFileCount == 0) {
            job.m_szDuplexBaseName = "img-" + time;
        }
        std::int32_t number = 0;
        if (odd_page_count > 0 && job.m_nOddFileCount == odd_page_count) {
            number = (odd_page_count - job.m_nEvenFileCount) * 2;
            ++job.m_nEvenFileCount;
        } else {
            ++job.m_nOddFileCount;
            number = 2 * job.m_nOddFileCount - 1;
        }
        if (!extension) {
            SetError(error, EINVAL);
            return SCAN_RESULT_NO_OUTPUT_FILE;
        }
        std::string candidate =
            folder + Numbered(job.m_szDuplexBaseName, number) + "." + *extension;
        if (!FitsPathBuffer(candidate)) {
            SetError(error, ENAMETOOLONG);
            return SCAN_RESULT_NO_OUTPUT_FILE;
        }
        *path = std::move(candidate);
        return 1;
    }

    if (!extension) {
        SetError(error, EINVAL);
        return SCAN_RESULT_NO_OUTPUT_FILE;
    }
    if (!job.name_template.empty()) {
        return TemplatePath(job, now, *extension, path, error);
    }
    // When every number of this second is taken the page takes a number of
    // the next second, which still sorts after every page before it.
    for (int borrowed = 0; borrowed <= kSecondsToBorrow; ++borrowed) {
        const std::string stem =
            "img-" + (borrowed == 0 ? time : TimeDigits(SecondsLater(now, borrowed)));
        const std::int32_t found = FirstFreeName(
            [&](std::int32_t i) { return folder + Numbered(stem, i) + "." + *extension; }, path,
            error);
        if (found != 0) {
            return found;
        }
    }
    SetError(error, EEXIST);
    return SCAN_RESULT_NO_OUTPUT_FILE;
}

// With base "img-250304050607", a taken "img-250304050607-005.jpg" becomes
// "img-250304050607_2-005.jpg".
std::optional<std::string> RebaseTwoSidedName(JobFields& job, const std::string& taken) {
    // "<folder><base>-NNN.<ext>": keep the number and extension.
    const auto dot = taken.rfind('.');
    const auto dash = taken.rfind('-', dot);
    // A hyphen found inside the folder part means the file name has no number to keep.
    if (dot == std::string::npos || dash == std::string::npos || dash < job.save_folder.size()) {
        return std::nullopt;
    }
    const std::string tail = taken.substr(dash);
    std::string base = job.m_szDuplexBaseName;
    int next = 2;
    // Only an underscore after the last hyphen is a suffix added here. A base ending in "_2" goes
    // on with 3 rather than growing to "_2_2".
    if (const auto underscore = base.rfind('_');
        underscore != std::string::npos && underscore > base.rfind('-')) {
        next = std::atoi(base.c_str() + underscore + 1) + 1;
        base.erase(underscore);
    }
    for (int attempts = 0; attempts < 100; ++attempts, ++next) {
        std::string renamed = base + "_" + std::to_string(next);
        std::string candidate = job.save_folder + renamed + tail;
        if (!platform::PathExists(candidate) && FitsPathBuffer(candidate)) {
            // The job's base changes only once a free path is found, so later pages follow this
            // one and a failed search leaves the job as it was.
            job.m_szDuplexBaseName = std::move(renamed);
            return candidate;
        }
    }
    return std::nullopt;
}

// An unreadable folder ends the loop through `error` instead of throwing, and the count so far is
// returned.
int RemoveLeftoverProbeFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    int removed = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // "<12 digits>temp.dat", or a job's own "<12 digits>temp-<random>.dat"
        // ("temp-<pid>-<n>.dat" from earlier versions).
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const auto random = [&](char c) {
            return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        };
        // The shortest name, twelve digits and "temp.dat", has 20 characters; checking that first
        // keeps the fixed offsets inside the string. The longer form needs more than 21, so at
        // least one character stands between "temp-" and ".dat".
        const bool probe_name = name.size() >= 20 &&
                                std::all_of(name.begin(), name.begin() + 12, digit) &&
                                (name.compare(12, std::string::npos, "temp.dat") == 0 ||
                                 (name.compare(12, 5, "temp-") == 0 && name.size() > 21 &&
                                  name.compare(name.size() - 4, 4, ".dat") == 0 &&
                                  std::all_of(name.begin() + 17, name.end() - 4, random)));
        // Our own empty files only, never through a link.
        struct stat st {};
        // lstat describes a link itself rather than its target, so a link fails the regular-file
        // test. The size test spares a file of that name that holds data.
        if (probe_name && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::getuid() && st.st_size == 0 && ::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace brelvin
