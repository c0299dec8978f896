#include "output/document_builders.h"

#include "app/brelvin_app.h"
#include "output/file_naming.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace brelvin {

std::int32_t CreatePdfFromJpg(CBrelvinApp& app) {
    platform::DebugOutput("CreatePdfFromJpg: multi-page PDF documents are not part of this build");
    KeepPagesAsJpg(app);
    return -1;
}

std::int32_t CreateOfdFromJpg(CBrelvinApp& app) {
    platform::DebugOutput("CreateOfdFromJpg: OFD documents are not part of this build");
    KeepPagesAsJpg(app);
    return -1;
}

void KeepPagesAsJpg(CBrelvinApp& app) {
    // Named like the pages of a JPG job; the job's own type and counters are
    // left alone.
    JobFields naming = static_cast<const JobFields&>(app);
    naming.m_nFileType = kSaveJpg;
    std::vector<std::string> kept;
    for (const std::string& page : app.m_lstScanFile) {
        std::string target;
        if (GetFilePathForZiviVuro(naming, app.m_scanUtility.m_nOddPageCount,
                                   platform::CurrentLocalTime(), &target) == 1 &&
            platform::MoveFile(page, target)) {
            platform::DebugOutput("page kept as " + target);
            kept.push_back(target);
        } else {
            platform::DebugOutput("page kept at " + page);
            kept.push_back(page);
        }
    }
    app.m_lstScanFile = std::move(kept);
}

}  // namespace brelvin
