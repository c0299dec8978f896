// The multi-page documents built at the end of a PDF or OFD job from the
// temporary JPEG pages, and what happens to those pages when no document
// can be built.
#pragma once

#include <cstdint>

namespace brelvin {

class CBrelvinApp;

// 0 when the document was written (the job's file list then holds only its
// path), -1 when not (the pages are kept, see KeepPagesAsJpg).
std::int32_t CreatePdfFromJpg(CBrelvinApp& app);
std::int32_t CreateOfdFromJpg(CBrelvinApp& app);

// The temporary JPEG pages are then the only copy of the scan: moves each
// into the save folder as a JPG file with the usual naming, or leaves it
// where it is when that fails, and says on the debug output where each page
// is. The file list then names where the pages are.
void KeepPagesAsJpg(CBrelvinApp& app);

}  // namespace brelvin
