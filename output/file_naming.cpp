#include "output/file_naming.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/model_flags.h"
#include "app/product_config.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "scan/transfer_callback.h"

namespace brelvin {
namespace {

constexpr std::int32_t kLastNumber = 998;

std::string TimeFields(const platform::LocalTime& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buffer;
}

std::string Numbered(const std::string& stem, std::int32_t number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "-%03d", number);
    return stem + buffer;
}

bool FitsPathBuffer(const std::string& path) {
    return platform::Utf16Length(path) <= kMaxPathUnits - 1;
}

}  // namespace

std::optional<std::string> GetFileExtension(std::int32_t file_type) {
    static constexpr const char* kExtensions[] = {"wmf", "emf", "bmp", "tif", "jpg", "gif",
                                                  "png", "pdf", "doc", "txt", "ofd"};
    if (file_type < 0 || file_type >= static_cast<std::int32_t>(std::size(kExtensions))) {
        return std::nullopt;
    }
    return kExtensions[file_type];
}

std::int32_t GetFilePathForZiviVuro(JobFields& job, std::int32_t odd_page_count,
                                    const platform::LocalTime& now, std::string* path) {
    if (job.m_szSavePath.empty() || job.m_szSavePath.back() != '/') {
        job.m_szSavePath += '/';
    }
    const std::string& folder = job.m_szSavePath;
    const std::string time = TimeFields(now);

    const std::string probe = folder + time + "temp.dat";
    if (const int error = platform::CreateEmptyFile(probe); error != 0) {
        // The text carries its own "%d", which stays as it is.
        platform::DebugOutput("Could not open file (error %d)\n:" + std::to_string(error));
        return SCAN_RESULT_NO_OUTPUT_FILE;
    }
    platform::RemoveFile(probe);

    const auto extension = GetFileExtension(job.m_nFileType);
    const bool two_sided = g_bKL7743 && job.m_nScanSource == 2 &&
                           (job.m_nFileType == kSaveJpg || job.m_nFileType == kSaveTif);
    if (two_sided) {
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
            return SCAN_RESULT_NO_OUTPUT_FILE;
        }
        std::string candidate = folder + Numbered(job.m_szDuplexBaseName, number) + "." + *extension;
        if (!FitsPathBuffer(candidate)) {
            return SCAN_RESULT_NO_OUTPUT_FILE;
        }
        *path = std::move(candidate);
        return 1;
    }

    if (!extension) {
        return SCAN_RESULT_NO_OUTPUT_FILE;
    }
    const std::string stem = "img-" + time;
    for (std::int32_t i = 1; i <= kLastNumber; ++i) {
        std::string candidate = folder + Numbered(stem, i) + "." + *extension;
        if (!platform::PathExists(candidate)) {
            if (!FitsPathBuffer(candidate)) {
                return SCAN_RESULT_NO_OUTPUT_FILE;
            }
            *path = std::move(candidate);
            return 1;
        }
    }
    return SCAN_RESULT_NO_OUTPUT_FILE;
}

int RemoveLeftoverProbeFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    int removed = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool probe_name =
            name.size() == 20 && name.compare(12, 8, "temp.dat") == 0 &&
            std::all_of(name.begin(), name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
        std::error_code ignored;
        if (probe_name && it->is_regular_file(ignored) && it->file_size(ignored) == 0 &&
            fs::remove(it->path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace brelvin
