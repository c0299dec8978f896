// JPEG files for tests, written by libjpeg as devices and encoders write
// them, with the coding choices a test needs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace brelvin::test {

struct TestJpeg {
    int width = 40;
    int height = 24;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    int quality = 75;
    bool progressive = false;
    bool arithmetic = false;
    int restart_rows = 0;
    bool jfif = true;  // its JFIF header (devices that write Exif in its place have none)
    std::vector<jpeg_scan_info> scans = {};  // a scan script of its own (progressive)
    // Writes markers after the header (Exif, ICC).
    std::function<void(j_compress_ptr)> markers = [](j_compress_ptr) {};
    // Fills row `y` (width x components samples); a gradient by default.
    std::function<void(int y, unsigned char* row)> fill = {};
};

std::string EncodeTestJpeg(const TestJpeg& picture);

}  // namespace brelvin::test
