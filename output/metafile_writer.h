// Pages as Windows metafiles, written from the published formats:
//
//   EMF  header, an EMF+ header (dual: plain EMF records follow for readers
//        without EMF+) with GetDC, the page as one StretchDIBits record
//        drawn at its size in pixels, EMF+ end of file, EOF.
//   WMF  the EMF above embedded in comment (escape) records, then the
//        anisotropic mapping mode, the window, the page as a StretchDIB
//        record, and EOF.
//
// The reference device is a 96-dpi display, as for a metafile recorded on the
// screen: a page of W x H pixels is a picture of W x H logical units.
#pragma once

#include <cstdio>
#include <string>

#include "imaging/bmp_image.h"

namespace brelvin {

// 0 when written; -41 for a page the bitmap reader refuses, -40 when memory
// runs out, -1 when the file cannot be written (a partial file is removed).
[[nodiscard]] int SaveEmfFile(const BmpImage& page, const std::string& path);
[[nodiscard]] int SaveEmfFile(const BmpImage& page, std::FILE* file);

// As SaveEmfFile, into an open stream; the EMF is first recorded as a
// temporary file in `temp_folder` (first free name Tamsin0.emf,
// Tamsin1.emf, ..., claimed with O_EXCL), which is removed afterwards.
[[nodiscard]] int SaveWmfFile(const BmpImage& page, std::FILE* file,
                              const std::string& temp_folder);

}  // namespace brelvin
