#include "test_jpeg.h"

#include <cstdlib>

namespace brelvin::test {

std::string EncodeTestJpeg(const TestJpeg& p) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    info.input_components = p.components;
    info.in_color_space = p.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, p.quality, TRUE);
    if (!p.scans.empty()) {
        info.scan_info = p.scans.data();
        info.num_scans = static_cast<int>(p.scans.size());
    } else if (p.progressive) {
        jpeg_simple_progression(&info);
    }
    info.arith_code = p.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = p.restart_rows;
    info.write_JFIF_header = p.jfif ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    p.markers(&info);
    std::vector<unsigned char> row(static_cast<std::size_t>(p.width) *
                                   static_cast<std::size_t>(p.components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        if (p.fill) {
            p.fill(y, row.data());
        } else {
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i] = static_cast<unsigned char>(i * 5 + static_cast<std::size_t>(y) * 9);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

}  // namespace brelvin::test
