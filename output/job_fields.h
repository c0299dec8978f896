// The fields of one push-scan job: filled from the settings file and the push
// command before the scan thread starts, read by page output while pages
// arrive and when the job ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/model_flags.h"

namespace brelvin {

// SaveFileType: the output format of a job.
enum SaveFileType : std::int32_t {
    kSaveWmf = 0,
    kSaveEmf = 1,
    kSaveBmp = 2,
    kSaveTif = 3,
    kSaveJpg = 4,
    kSaveGif = 5,
    kSavePng = 6,
    kSavePdf = 7,
    kSaveDoc = 8,
    kSaveTxt = 9,
    kSaveOfd = 10,
};

struct JobFields {
    ModelFlags flags;          // the package's model, set by the application at start-up
    std::string m_szSavePath;  // folder for the pages, at most 259 UTF-16 units
    std::vector<std::string> m_lstScanFile;  // paths saved in this job, in order
    std::int32_t m_bAutoOpenFile = 0;
    std::int32_t m_bOpenFolder = 0;
    std::int32_t m_nFileType = 0;  // SaveFileType
    std::int32_t m_nResolution = 0;
    std::int32_t m_nColorMode = 0;
    std::int32_t m_nScanSource = 0;
    std::int32_t m_MutilePage = 0;
    std::int32_t m_nOddFileCount = 0;
    std::int32_t m_nEvenFileCount = 0;
    std::string m_szDuplexBaseName;
    std::int32_t m_nImageWidth = 0;   // pixels
    std::int32_t m_nImageHeight = 0;  // pixels
};

// The job writes one PDF or OFD document per page or per job (the progress
// window of the A3 model then shows no Cancel).
inline bool WritesPdfOrOfd(const JobFields& job) {
    return job.m_nFileType == kSavePdf || job.m_nFileType == kSaveOfd;
}

}  // namespace brelvin
