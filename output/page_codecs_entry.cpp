// The page formats' library's one entry point (page_codecs.h).
#include "output/gif_writer.h"
#include "output/page_codecs.h"
#include "output/tiff_writer.h"

extern "C" __attribute__((visibility("default"))) const brelvin::PageCodecs* BrelvinPageCodecs() {
    static constexpr brelvin::PageCodecs kCodecs{
        brelvin::codec::SaveTiffPage, brelvin::codec::EncodeG4Tiff, brelvin::codec::WriteGifFile};
    return &kCodecs;
}
