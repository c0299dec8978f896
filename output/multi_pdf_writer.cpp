#include "output/multi_pdf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "output/pdf_text.h"
#include "output/pdf_text_layer.h"
#include "platform/debug_output.h"
#include "platform/output_file.h"

namespace brelvin {
namespace {

std::string N(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

std::unique_ptr<PdfDocument> PDF_BeginDocument(std::int32_t width, std::int32_t height) {
    auto document = std::make_unique<PdfDocument>();
    document->page_width = width;
    document->page_height = height;
    document->offsets.assign(2, 0);
    // "%PDF-1.3", a comment with two bytes above 127 that marks the file as
    // binary, each line ended by CR LF.
    document->header = "%PDF-1.3\r\n%\xFF---\xFF\r\n";
    document->length = document->header.size();
    return document;
}

std::int32_t PDF_AddJpeg(const std::string& jpeg_path, PdfDocument* document, std::int32_t width,
                         std::int32_t height, std::int32_t resolution, std::uint64_t jpeg_length,
                         const RecognizedPage* words, bool sideways, PdfPageImage image) {
    if (document == nullptr || document->pages.size() >= static_cast<std::size_t>(kPdfMaxPages) ||
        resolution <= 0) {
        return kPdfError;
    }
    PdfJpegPage page;
    page.jpeg_path = jpeg_path;
    page.jpeg_offset = image.offset;
    page.jpeg_length = jpeg_length;
    page.width = width;
    page.height = height;

    const std::int32_t n = document->next_object;
    const std::int32_t k = document->image_number;
    document->offsets.resize(static_cast<std::size_t>(n) + 5, 0);
    document->offsets[static_cast<std::size_t>(n)] = document->length + 2;
    std::string filter;
    switch (image.kind) {
        case PdfPageImage::Kind::kColourJpeg:
            filter = "/Filter/DCTDecode/BitsPerComponent 8/ColorSpace/DeviceRGB";
            break;
        case PdfPageImage::Kind::kGreyJpeg:
            filter = "/Filter/DCTDecode/BitsPerComponent 8/ColorSpace/DeviceGray";
            break;
        case PdfPageImage::Kind::kGroup4:
            filter = "/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns " + N(width) + "/Rows " +
                     N(height) + ">>/BitsPerComponent 1/ColorSpace/DeviceGray";
            break;
    }
    page.text_before = "\r\n" + N(n) + " 0 obj\r\n<</Type/XObject/Subtype/Image" + filter +
                       "/Width " + N(width) + "/Height " + N(height) + "/Length " +
                       N(static_cast<std::int64_t>(jpeg_length)) + ">>\r\nstream\r\n";
    document->length += page.text_before.size() + jpeg_length;

    const auto append = [&](const std::string& text) {
        page.text_after += text;
        document->length += text.size();
    };
    append("\r\nendstream\r\nendobj\r\n");

    const std::uint32_t w =
        static_cast<std::uint32_t>(sideways ? document->page_height : document->page_width);
    const std::uint32_t h =
        static_cast<std::uint32_t>(sideways ? document->page_width : document->page_height);
    const std::uint32_t r = static_cast<std::uint32_t>(resolution);
    const std::string text_layer =
        words != nullptr
            ? TextLayerContent(*words, {72.0 / resolution, h * 72.0 / resolution}, "\r\n")
            : std::string();
    std::vector<std::string> font_objects;
    if (!text_layer.empty() && document->text_font_object == 0) {
        document->text_font_object = n + 5;
        font_objects = TextLayerFontObjects(n + 5, "\r\n");
    }
    const std::string content = "q\r\n " + FixedTwoDecimals(w * 72.0 / resolution) + " 0 0 " +
                                FixedTwoDecimals(h * 72.0 / resolution) + " 0 0 cm \r\n/I" + N(k) +
                                " Do\r\nQ\r\n" + text_layer;
    const std::string resources =
        text_layer.empty() ? "<</ProcSet[/PDF/ImageB]/XObject<</I" + N(k) + " " + N(n) + " 0 R>>>>"
                           : "<</ProcSet[/PDF/Text/ImageB]/XObject<</I" + N(k) + " " + N(n) +
                                 " 0 R>>/Font<</" + std::string(kTextLayerFontName) + " " +
                                 N(document->text_font_object) + " 0 R>>>>";
    const std::string objects[] = {
        N(n + 1) + " 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 " + N(PointsToHold(w, r)) +
            " " + N(PointsToHold(h, r)) + "]/Contents " + N(n + 2) + " 0 R/Resources " + N(n + 4) +
            " 0 R>>\r\nendobj\r\n",
        N(n + 2) + " 0 obj\r\n<</Length " + N(n + 3) + " 0 R>>stream\r\n" + content +
            "endstream\r\nendobj\r\n",
        N(n + 3) + " 0 obj\r\n" + N(static_cast<std::int64_t>(content.size())) + "\r\nendobj\r\n",
        N(n + 4) + " 0 obj\r\n" + resources + "\r\nendobj\r\n",
    };
    for (std::size_t i = 0; i < 4; ++i) {
        document->offsets[static_cast<std::size_t>(n) + 1 + i] = document->length;
        append(objects[i]);
    }
    document->offsets.resize(static_cast<std::size_t>(n) + 5 + font_objects.size(), 0);
    for (std::size_t i = 0; i < font_objects.size(); ++i) {
        document->offsets[static_cast<std::size_t>(n) + 5 + i] = document->length;
        append(font_objects[i]);
    }
    page.page_object = n + 1;
    document->next_object = n + 5 + static_cast<std::int32_t>(font_objects.size());
    document->image_number += 1;
    document->pages.push_back(std::move(page));
    return 0;
}

std::int32_t PDF_EndDocument(PdfDocument* document, std::uint64_t* total) {
    if (document == nullptr || document->pages.empty()) {
        return kPdfError;
    }
    const std::int32_t c = document->next_object;
    document->offsets.resize(static_cast<std::size_t>(c) + 1, 0);
    std::string& t = document->trailer;
    t.clear();
    document->offsets[static_cast<std::size_t>(c)] = document->length;
    const std::string catalog = N(c) + " 0 obj\r\n<</Type/Catalog/Pages 1 0 R>>\r\nendobj\r\n";
    t += catalog;
    document->length += catalog.size();

    document->offsets[1] = document->length;
    std::string kids;
    for (const auto& page : document->pages) {
        kids += N(page.page_object) + " 0 R ";
    }
    kids.pop_back();
    const std::string tree = "1 0 obj\r\n<</Type /Pages /Kids [" + kids + "] /Count " +
                             N(static_cast<std::int64_t>(document->pages.size())) +
                             ">>\r\nendobj\r\n";
    t += tree;
    document->length += tree.size();
    const std::uint64_t xref_offset = document->length;

    std::string xref = "xref\r\n0 " + N(c + 1) + "\r\n0000000000 65535 f\r\n";
    for (std::int32_t object = 1; object <= c; ++object) {
        std::string digits;
        if (!TenDigits(document->offsets[static_cast<std::size_t>(object)], &digits)) {
            return kPdfError;  // beyond what the table's fixed-width entries hold
        }
        xref += digits + " 00000 n\r\n";
    }
    xref += "trailer\r\n<</Root " + N(c) + " 0 R /Size " + N(c + 1) + ">>\r\nstartxref\r\n" +
            N(static_cast<std::int64_t>(xref_offset)) + "\r\n%%EOF\r\n";
    t += xref;
    document->length += xref.size();
    if (total != nullptr) {
        *total = document->length;
    }
    return 0;
}

std::int32_t PDF_ToFile(std::unique_ptr<PdfDocument> document, const std::string& path,
                        const platform::Publication& publication, std::string* published) {
    if (!document) {
        return kPdfError;
    }
    platform::OutputFile out(path);
    if (!out.is_open()) {
        const int error = out.error() != 0 ? out.error() : EIO;
        platform::DebugOutput("PDF_ToFile error ::" + std::to_string(error));
        return error;
    }
    out.Write(document->header);
    for (const auto& page : document->pages) {
        out.Write(page.text_before);
        const int jpeg = ::open(page.jpeg_path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool copied = jpeg >= 0 &&
                            ::lseek(jpeg, static_cast<off_t>(page.jpeg_offset), SEEK_SET) ==
                                static_cast<off_t>(page.jpeg_offset) &&
                            out.CopyFrom(jpeg, page.jpeg_length);
        if (jpeg >= 0) {
            ::close(jpeg);
        }
        if (!copied) {
            // A page that changed or vanished since it was added would leave
            // the cross-reference table pointing at the wrong bytes.
            platform::DebugOutput("PDF_ToFile error ::" + std::to_string(errno));
            return kPdfError;
        }
        out.Write(page.text_after);
    }
    out.Write(document->trailer);
    if (!out.ok() || !out.Commit(publication)) {
        platform::DebugOutput("PDF_ToFile error ::" + std::to_string(out.error()));
        return kPdfError;
    }
    if (published != nullptr) {
        *published = out.path();
    }
    return 0;
}

}  // namespace brelvin
