#include "output/kept_pages.h"

#include <unistd.h>

#include <cerrno>

#include "brelvin_resource_ids.h"
#include "config/resource_library.h"
#include "output/save_scan_image.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/temp_directory.h"
#include "scan/page_stream.h"
#include "scan/transfer_callback.h"

namespace brelvin {

PageFailure KeptPages::KeepFailedPage(const PageStream* stream, std::int32_t status, int error,
                                      std::int32_t colour) {
    const std::string kept = KeepUnsavedPage(stream, colour);
    if (!kept.empty()) {
        paths_.push_back(kept);
    }
    // A path too long and a folder that cannot be written to have messages
    // of their own; a full disk and other write failures the save-failed one.
    PageFailure failure{status, 0};
    if (error == ENAMETOOLONG) {
        failure.message = IDS_PATH_TOO_LONG;
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        failure = {SCAN_RESULT_NO_OUTPUT_FILE, IDS_CANNOT_CREATE_FILE};
    } else if (error == ENOENT && status != SCAN_RESULT_NO_FOLDER) {
        failure.status = SCAN_RESULT_NO_FOLDER;  // the folder went away meanwhile
    } else if (status == SCAN_RESULT_NO_OUTPUT_FILE) {
        // Every name taken: not the folder's fault.
        failure = {SCAN_RESULT_DISK_FULL, IDS_SAVE_FAILED};
    }
    return failure;
}

std::string KeptPages::KeepUnsavedPage(const PageStream* stream, std::int32_t colour) {
    // As PNG: written by our own code, so a page that failed for want of the
    // image encoding library is kept too, and without loss; a page whose
    // rows were never read is the device's JPEG. A full disk may hold the
    // temporary folder too: then the next private folder is tried.
    const bool device_jpeg = stream != nullptr && !stream->rows_read();
    const std::int32_t type = device_jpeg ? kSaveJpg : kSavePng;
    for (const std::string& folder : platform::PrivateFolders()) {
        std::string kept;
        if (!platform::CreateNumberedTempFile(folder, "page-" + std::to_string(::getpid()),
                                              device_jpeg ? ".jpg" : ".png", &kept, nullptr)) {
            continue;
        }
        PageTarget target{kept, {.next_name = {}, .replace = true}, 0};
        if (SaveScanImage(stream, target, type, colour, type) == 0) {
            platform::DebugOutput("page kept at " + kept);
            return kept;
        }
        platform::RemoveFile(kept);
    }
    platform::DebugOutput("page lost: no private folder could take it");
    return {};
}

std::string KeptPages::Text(const ResourceLibrary* resources) const {
    if (paths_.empty()) {
        return {};
    }
    std::string text = resources != nullptr ? resources->String(IDS_PAGES_KEPT) : std::string();
    constexpr std::size_t kShown = 5;
    for (std::size_t i = 0; i < paths_.size() && i < kShown; ++i) {
        text += "\n" + paths_[i];
    }
    if (paths_.size() > kShown) {
        text += "\n(+" + std::to_string(paths_.size() - kShown) + ")";
    }
    return text;
}

}  // namespace brelvin
