// The output format numbers that the push command's save-type codes, the
// settings and the job's fields share.
#pragma once

#include <cstdint>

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

}  // namespace brelvin
