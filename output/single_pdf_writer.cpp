/*
 * Turns one bitmap into a one-page PDF, written front to back without seeking. SaveSinglePdf
 * derives the page's measures, then hands the objects to a SinglePdfWriter, which counts bytes and
 * notes where each item ends. Close builds the cross-reference table from these notes by their
 * position, so the order and number of items are fixed: adding, dropping or moving one shifts the
 * offsets of the objects behind it. A missing resolution, a failed encoding or a short write makes
 * the write step report failure.
 */
#include "output/single_pdf_writer.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "imaging/jpeg_writer.h"
#include "output/page_codecs.h"
#include "output/pdf_text.h"
#include "output/pdf_text_layer.h"
#include "platform/debug_output.h"
#include "platform/output_file.h"

namespace brelvin {
namespace {

constexpr const char* kProducer = "Push Brelvin";

// Writes the items of the file and records, after each, the file's length so
// far: entry i is the offset of item i + 1.
class SinglePdfWriter {
  public:
    // The stream is borrowed and not closed here. Offsets count from 0 at construction, so the
    // document must begin at the start of the file.
    explicit SinglePdfWriter(std::FILE* file) : file_(file) {}

    void Item(const std::string& text) {
        Write(text);
        offsets_.push_back(length_);
    }
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Write(const void* data, std::size_t size) {
        // One short write stops all later ones while the length goes on growing; the offsets are
        // then meaningless, but ok() stays false from there on.
        ok_ = ok_ && std::fwrite(data, 1, size, file_) == size;
        length_ += size;
    }
    void Record() { offsets_.push_back(length_); }

    // The page tree and the cross-reference table.
    // `font_objects`: how many text layer objects follow the image (11 on).
    void Close(const SinglePdfPage& page, std::int32_t font_objects) {
        Item("6 0 obj\r<<\r/Kids [9 0 R ]\r/Count 1\r/Type /Pages\r/MediaBox [ 0 0 " +
             std::to_string(page.cx) + " " + std::to_string(page.cy) + " ]\r>>\rendobj\r");
        // Objects 1..5 start at entries 0..4; object 6 at the entry before
        // last; objects 7..10 at entries 5..8, those from 11 on at the
        // entries from 9 on; the last entry is "xref".
        const std::size_t n = offsets_.size();
        // In order of object number, as the table needs. Without a text layer there are 11
        // entries: object 6 is at entry 9 and "xref" at 10. Six font objects make 17 entries,
        // which moves these two to 15 and 16.
        std::vector<std::uint64_t> object_offsets = {
            offsets_[0],     offsets_[1], offsets_[2], offsets_[3], offsets_[4],
            offsets_[n - 2], offsets_[5], offsets_[6], offsets_[7], offsets_[8]};
        for (std::int32_t i = 0; i < font_objects; ++i) {
            object_offsets.push_back(offsets_[9 + static_cast<std::size_t>(i)]);
        }
        const std::string size = std::to_string(11 + font_objects);
        std::string xref = "xref\r0 " + size + "\r0000000000 65535 f \r";
        for (const std::uint64_t offset : object_offsets) {
            std::string digits;
            // The format fixes an entry at 20 bytes, ten of them the offset, so that readers can
            // find an object's entry by its number; the space before the CR completes the two-byte
            // line end. An offset that TenDigits refuses fails the file.
            ok_ = ok_ && TenDigits(offset, &digits);
            xref += digits + " 00000 n \r";
        }
        xref += "trailer\r<<\r/Size " + size + "\r/Root 2 0 R\r/Info 5 0 R\r>>\rstartxref\r" +
                std::to_string(offsets_[n - 1]) + "\r%%EOF\r";
        Write(xref);
    }

    bool ok() const { return ok_; }

  private:
    std::FILE* file_;
    std::uint64_t length_ = 0;
    std::vector<std::uint64_t> offsets_;
    bool ok_ = true;
};

std::string Begin() {
    return "%PDF-1.3 \r";
}

}  // namespace

SinglePdfPage SinglePdfPageValues(std::int32_t width, std::int32_t height,
                                  std::int32_t resolution) {
    SinglePdfPage page;
    page.width = width;
    page.height = height;
    page.resolution = resolution;
    const double r = resolution;
    // The page box holds the whole image at its own size; drawn at the box's
    // size the image would be stretched a little.
    if (resolution > 0) {
        page.cx = static_cast<std::int32_t>(PointsToHold(width, resolution));
        page.cy = static_cast<std::int32_t>(PointsToHold(height, resolution));
    }
    // A point is 1/72 inch: 2480 x 3508 pixels at 300 dpi give an image of 595.2 x 841.92 and a
    // box of 596 x 842. A resolution of 0 gives no usable size here, so callers must check it
    // first.
    page.image_cx = width * 72.0 / r;
    page.image_cy = height * 72.0 / r;
    // Falls in a straight line and is cut to a whole number: 200 dpi gives 76, 300 gives 65 and
    // 600 gives 30.
    page.quality = static_cast<std::int32_t>(100.0 - r / 600.0 * 70.0);
    return page;
}

std::int32_t SaveSinglePdf(const BmpImage& bitmap, std::FILE* file, const std::string& name,
                           const RecognizedPage* text, bool compact,
                           std::span<const std::uint8_t> device_jpeg) {
    platform::DebugOutput("try to open PDF");
    const auto write = [&](std::FILE* out) {
        platform::DebugOutput("Create PDF");
        platform::DebugOutput(name);
        SinglePdfWriter pdf(out);
        pdf.Item(Begin());
        // The three unused objects hold "null": an object with nothing in it is
        // not valid PDF, and readers warn about it.
        pdf.Item("1 0 obj\rnull\rendobj\r");
        pdf.Item("2 0 obj\r<<\r/Type /Catalog\r/Pages 6 0 R\r>>\rendobj\r");
        pdf.Item("3 0 obj\rnull\rendobj\r");
        pdf.Item("4 0 obj\rnull\rendobj\r");
        pdf.Item(std::string("5 0 obj\r<</Creator()/Title()/Author()/Subject(image)/Producer(") +
                 kProducer + ")>>\rendobj\r");

        // The page's resolution as a decoder reports it from pixels per metre,
        // rounded to whole dpi (11811 gives 300).
        const SinglePdfPage page = SinglePdfPageValues(bitmap.width, bitmap.height,
                                                       DotsPerInch(bitmap.y_pixels_per_metre));
        bool ok = page.resolution > 0;
        std::string data;
        if (ok && bitmap.bits_per_pixel != 1) {
            platform::DebugOutput("CX: " + std::to_string(page.cx) +
                                  ",CY:" + std::to_string(page.cy));
        }
        // At 300 dpi a pixel is 0.24 points. The picture's exact height is passed and not the
        // rounded box's, so that the words lie over the picture.
        const std::string text_layer =
            ok && text != nullptr
                ? TextLayerContent(*text, {72.0 / page.resolution, page.image_cy}, "\r")
                : std::string();
        if (ok) {
            const std::string cx = std::to_string(page.cx);
            const std::string cy = std::to_string(page.cy);
            // An image is drawn in a unit square, which cm scales to the picture's size. Q ends
            // that scaling before the text layer, which has its own scale.
            const std::string content = "q\r" + FixedTwoDecimals(page.image_cx) + " 0 0 " +
                                        FixedTwoDecimals(page.image_cy) + " 0 0 cm \r/im1 Do\rQ\r" +
                                        text_layer;
            pdf.Item("7 0 obj\r<<\r/Length 8 0 R\r>>\rstream\r\n" + content +
                     "endstream\rendobj\r");
            pdf.Item("8 0 obj\r" + std::to_string(content.size()) + "\rendobj\r");
            const std::string head =
                "9 0 obj\r<<\r/Type /Page\r/Parent 6 0 R\r/Resources <<\r/XObject <<\r/im1 10 0 R "
                "\r>>\r" +
                (text_layer.empty()
                     ? std::string()
                     : "/Font <<\r/" + std::string(kTextLayerFontName) + " 11 0 R\r>>\r");
            const std::string text_set = text_layer.empty() ? "" : " /Text";
            // A 1-bit page names no /MediaBox of its own and inherits the same box from object 6,
            // the page tree.
            if (bitmap.bits_per_pixel == 1) {
                pdf.Item(head + "/ProcSet [/PDF /ImageB" + text_set +
                         "]\r>>\r/Contents [ 7 0 R  ]\r>>\rendobj\r");
            } else {
                pdf.Item(head + "/ProcSet [/PDF /ImageC" + text_set +
                         "]\r>>\r/Contents [ 7 0 R ]\r/MediaBox [ 0 0 " + cx + " " + cy +
                         " ]\r>>\rendobj\r");
            }
            const std::string image_head =
                "10 0 obj\r<<\r/Type /XObject\r/Subtype /Image\r/Name /im1\r/Width " +
                std::to_string(page.width) + "\r/Height " + std::to_string(page.height);
            // Empty both when Group 4 is not wanted and when encoding failed; the second branch
            // below tells these apart.
            const std::optional<G4Tiff> g4 =
                compact && bitmap.bits_per_pixel == 1 ? EncodeG4Tiff(bitmap) : std::nullopt;
            const bool from_device = !device_jpeg.empty() && bitmap.bits_per_pixel != 1;
            // The colour space must match the JPEG's component count. A grey page has one
            // component only from the device or in a compact file; otherwise it is encoded with
            // three and declared as RGB.
            const bool grey =
                (compact || from_device) && bitmap.bits_per_pixel == 8 && bitmap.HasGreyPalette();
            if (g4) {
                // Only the strip goes into the PDF, without the TIFF's header and tags; /K -1
                // declares it as pure Group 4 data.
                pdf.Write(image_head +
                          "\r/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns " +
                          std::to_string(g4->width) + " /Rows " + std::to_string(g4->height) +
                          " >>\r/BitsPerComponent 1\r/ColorSpace /DeviceGray\r/Length " +
                          std::to_string(g4->strip_length) + "\r>>\rstream\r\n");
                pdf.Write(g4->bytes.data() + g4->strip_offset, g4->strip_length);
            } else if (compact && bitmap.bits_per_pixel == 1) {
                ok = false;  // the encoder failed
            } else if (bitmap.bits_per_pixel == 1) {
                // BMP rows are padded to four bytes, PDF rows only to whole bytes: 2479 pixels
                // take 310 bytes here and 312 in a BMP, so the rows are written one by one without
                // their padding.
                const std::size_t row = (static_cast<std::size_t>(page.width) + 7) / 8;
                pdf.Write(image_head + "\r/BitsPerComponent 1\r/ColorSpace /DeviceGray\r/Length " +
                          std::to_string(row * static_cast<std::size_t>(page.height)) +
                          "\r>>\rstream\r\n");
                for (std::int32_t y = 0; y < page.height; ++y) {
                    pdf.Write(bitmap.Row(y), row);
                }
            } else {
                platform::DebugOutput("nResolution: " + std::to_string(page.resolution));
                platform::DebugOutput("Quality: " + std::to_string(page.quality));
                if (from_device) {
                    data.assign(reinterpret_cast<const char*>(device_jpeg.data()),
                                device_jpeg.size());
                } else {
                    ok = EncodeJpeg(bitmap, page.quality,
                                    grey ? JpegComponents::kAsPage : JpegComponents::kThree, &data);
                }
                if (ok) {
                    pdf.Write(image_head +
                              "\r/Filter /DCTDecode\r/BitsPerComponent 8\r/ColorSpace " +
                              (grey ? "/DeviceGray" : "/DeviceRGB ") + "\r/Length " +
                              std::to_string(data.size()) + "\r>>\rstream\r\n");
                    pdf.Write(data);
                }
            }
            if (ok) {
                // The image went through Write, so this is the first entry since object 9 and
                // marks the end of object 10 as a whole.
                pdf.Item("\rendstream\rendobj\r");
            }
        }
        std::int32_t font_objects = 0;
        if (ok && !text_layer.empty()) {
            for (const std::string& object : TextLayerFontObjects(11, "\r")) {
                pdf.Item(object);
                ++font_objects;
            }
        }
        if (ok) {
            pdf.Close(page, font_objects);
            platform::DebugOutput("Close PDF");
        }
        return ok && pdf.ok();
    };
    return platform::WriteToStream(file, write) ? 0 : -1;
}

}  // namespace brelvin
