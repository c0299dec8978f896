// A JPEG that came from a device is kept only when it is whole and of the
// kind every PDF and OFD reader decodes; the kept file decodes to the same
// pixels and says the job's resolution.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "imaging/jpeg_file.h"
#include "test_jpeg.h"

namespace brelvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::TestJpeg;

// Turns the encoder's string into unsigned bytes, so that the tests can compare and overwrite
// single bytes with values such as 0xFF without sign trouble.
Bytes Encode(const TestJpeg& picture) {
    const std::string bytes = test::EncodeTestJpeg(picture);
    return Bytes(bytes.begin(), bytes.end());
}

// Scans raw bytes for the first 0xFF followed by `marker`, without stepping over segments, so a
// matching pair inside a payload would count too. When there is none it returns b.size(), which
// the callers use as an index unchecked: the marker must be present in what they pass.
std::size_t Find(const Bytes& b, std::uint8_t marker) {
    // Written as i + 1 < size rather than i < size - 1, which would wrap around for an empty
    // vector.
    for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == marker) {
            return i;
        }
    }
    return b.size();
}

struct Decoded {
    std::vector<std::uint8_t> samples;
    int density_unit = 0;
    int x_density = 0;
    int y_density = 0;
    int app1_segments = 0;
    int app2_segments = 0;
};

// Decodes with libjpeg itself, independently of the code under test. The standard error manager
// ends the process on a fatal error, so a broken JPEG here stops the whole test program instead of
// failing one expectation.
Decoded Decode(const Bytes& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    // Saving has to be requested before jpeg_read_header, since libjpeg otherwise skips these
    // segments. Only APP1 and APP2 are requested, which is why the loop below may count whatever
    // is not APP1 as APP2.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    Decoded d;
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        (m->marker == JPEG_APP0 + 1 ? d.app1_segments : d.app2_segments) += 1;
    }
    d.density_unit = info.density_unit;
    d.x_density = info.X_density;
    d.y_density = info.Y_density;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress, so this comes after it. A 40 x 24
    // colour picture gives rows of 120 bytes and 2880 samples in all.
    const std::size_t row = info.output_width * static_cast<std::size_t>(info.output_components);
    d.samples.resize(row * info.output_height);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both moves this pointer to the next
        // row and ends the loop.
        JSAMPROW rows[] = {d.samples.data() + info.output_scanline * row};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

// libjpeg writes the marker and its length field; the payload is only what follows them.
void WriteMarker(j_compress_ptr info, int marker, const std::string& payload) {
    jpeg_write_marker(info, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                      static_cast<unsigned>(payload.size()));
}

TEST(JpegFile, WholeFilesOfTheKindsReadersDecodeAreTaken) {
    struct Case {
        const char* what;
        TestJpeg encoding;
        int components;
        bool progressive;
    };
    const std::vector<Case> cases = {
        {"baseline colour", {}, 3, false},
        {"baseline grey", {.components = 1, .space = JCS_GRAYSCALE}, 1, false},
        {"progressive", {.progressive = true}, 3, true},
        {"restart markers in the data", {.restart_rows = 1}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes jpeg = Encode(c.encoding);
        std::string error;
        const auto shape = InspectJpegFile(jpeg, &error);
        ASSERT_TRUE(shape) << error;
        EXPECT_EQ(shape->width, 40);
        EXPECT_EQ(shape->height, 24);
        EXPECT_EQ(shape->components, c.components);
        EXPECT_EQ(shape->progressive, c.progressive);
        // `end` is the offset just past the end of image, here the file's size because nothing
        // follows it.
        EXPECT_EQ(shape->end, jpeg.size());
    }
}

TEST(JpegFile, WhatIsNotWholeOrNotForEveryReaderIsRefused) {
    const Bytes colour = Encode({});
    struct Case {
        const char* what;
        std::function<Bytes()> make;
    };
    // Each call of the returned function damages a fresh copy, so the cases don't affect one
    // another. `change` is captured by value because the parameter is gone by the time the case
    // runs; `colour` is a reference and must outlive the cases.
    const auto changed = [&colour](const std::function<void(Bytes&)>& change) {
        return [&colour, change] {
            Bytes b = colour;
            change(b);
            return b;
        };
    };
    const std::vector<Case> cases = {
        {"nothing", [] { return Bytes{}; }},
        {"not a JPEG", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}; }},
        {"cut inside its picture data", changed([](Bytes& b) { b.resize(b.size() * 2 / 3); })},
        {"without its end of image", changed([](Bytes& b) { b.resize(b.size() - 2); })},
        {"cut inside a segment", changed([](Bytes& b) { b.resize(Find(b, 0xC4) + 3); })},
        {"a segment longer than the file", changed([](Bytes& b) {
             // The length's high byte follows the two marker bytes. Setting it to 0xFF makes the
             // segment claim at least 65280 bytes, far more than this small picture has.
             const std::size_t at = Find(b, 0xDB);
             b[at + 2] = 0xFF;
         })},
        {"12 bits a sample", changed([](Bytes& b) { b[Find(b, 0xC0) + 4] = 12; })},
        {"a height given later (DNL)", changed([](Bytes& b) {
             // In a frame header the marker and length take four bytes and the sample precision
             // one, so the height is at offsets 5 and 6. Zero there means that a DNL segment gives
             // it later.
             const std::size_t at = Find(b, 0xC0);
             b[at + 5] = 0;
             b[at + 6] = 0;
         })},
        {"arithmetic coding", [] { return Encode({.arithmetic = true}); }},
        {"four components (CMYK)", [] { return Encode({.components = 4, .space = JCS_CMYK}); }},
        {"lossless coding", changed([](Bytes& b) { b[Find(b, 0xC0) + 1] = 0xC3; })},
        {"picture data before its frame",
         changed([](Bytes& b) { b[Find(b, 0xC0) + 1] = 0xFE; })},  // the frame as a comment
        {"too many scans",
         [] {
             // A frame, then one more scan than is taken, each of one byte.
             Bytes b = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00,
                        0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
             // The <= makes kMaxJpegScans + 1 scans, just one over the limit.
             for (std::size_t scan = 0; scan <= kMaxJpegScans; ++scan) {
                 b.insert(b.end(),
                          {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x2A});
             }
             b.insert(b.end(), {0xFF, 0xD9});
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        std::string error;
        EXPECT_FALSE(InspectJpegFile(bytes, &error));
        // `error` is new for each case, so the text found must come from this refusal.
        EXPECT_NE(error.find("JPEG file refused"), std::string::npos);
    }
}

// The kept file: the same pixels, the job's resolution, no Exif (whose
// orientation or resolution would contradict the page), the colour
// profile kept, nothing after the end of image.
TEST(JpegFile, AKeptFileSaysTheJobsResolutionAndDecodesAlike) {
    // The explicit lengths keep the embedded zero bytes, at which a plain C string would end.
    // Neither payload contains 0xFF, so Find can't mistake a part of one for a marker.
    const std::string exif = std::string("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 20);
    const std::string icc = std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(128, 'p');
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        Bytes sent = Encode({.progressive = progressive, .markers = [&](j_compress_ptr info) {
                                 WriteMarker(info, JPEG_APP0 + 1, exif);
                                 WriteMarker(info, JPEG_APP0 + 2, icc);
                             }});
        // Taken before the padding is added, as the reference for the kept file.
        const Decoded before = Decode(sent);
        // Shows that the Exif segment really was there, without which finding none afterwards
        // would prove nothing.
        ASSERT_EQ(before.app1_segments, 1);
        sent.insert(sent.end(), {0x00, 0x00, 0x00});  // padding some devices send after it
        std::string error;
        const auto shape = InspectJpegFile(sent, &error);
        ASSERT_TRUE(shape) << error;
        EXPECT_EQ(shape->end, sent.size() - 3);
        // KeepJpegFile must replace this byte, not append after it.
        Bytes kept = {0x01};  // memory that held another page
        // Two different resolutions, so that swapping them would show.
        KeepJpegFile(sent, *shape, 300, 150, &kept);

        const Decoded after = Decode(kept);
        EXPECT_EQ(after.samples, before.samples);
        // Unit 1 is dots per inch.
        EXPECT_EQ(after.density_unit, 1);
        EXPECT_EQ(after.x_density, 300);
        EXPECT_EQ(after.y_density, 150);
        EXPECT_EQ(after.app1_segments, 0);
        EXPECT_EQ(after.app2_segments, 1);
        // The file ends with the end of image marker, so the three padding bytes are gone.
        EXPECT_EQ(kept[kept.size() - 2], 0xFF);
        EXPECT_EQ(kept.back(), 0xD9);
        ASSERT_TRUE(InspectJpegFile(kept, &error)) << error;
        // The coding from the first table on is the device's own.
        EXPECT_TRUE(
            std::equal(sent.begin() + static_cast<std::ptrdiff_t>(Find(sent, 0xDB)), sent.end() - 3,
                       kept.begin() + static_cast<std::ptrdiff_t>(Find(kept, 0xDB)), kept.end()));
    }
}

}  // namespace
}  // namespace brelvin
