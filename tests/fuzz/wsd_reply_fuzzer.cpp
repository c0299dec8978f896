// A scan service's RetrieveImage reply: an MTOM multipart message (its
// first line here is the Content-Type header, the rest the body) and the
// picture in it. The parts and the decoded rows keep to their limits
// whatever the bytes; a JPEG the program keeps as the device's file is
// kept as a file of the same shape, that libjpeg reads as the original.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <span>
#include <vector>

#include "imaging/jpeg_file.h"
#include "wsd/mtom.h"
#include "wsd/soap.h"
#include "wsd_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view type =
        newline == std::string_view::npos ? input : input.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    std::string error;
    if (const auto message = wsd::ParseMtom(type, std::string(body), &error)) {
        static_cast<void>(wsd::ParseSoap(message->root, &error));
        static_cast<void>(wsd::FindAttachment(*message, "cid:image%401"));
        for (const auto& part : message->attachments) {
            if (part.bytes.size() > body.size() * 2 + 16) {
                std::abort();  // decoding never makes a part grow past its encoding
            }
        }
    }
    // The body as a device's JPEG that a page would keep.
    const std::span<const std::uint8_t> picture(reinterpret_cast<const std::uint8_t*>(body.data()),
                                                body.size());
    if (const auto shape = InspectJpegFile(picture, &error)) {
        std::vector<std::uint8_t> kept;
        KeepJpegFile(picture, *shape, 300, 300, &kept);
        const auto again = InspectJpegFile(kept, &error);
        if (!again || again->width != shape->width || again->height != shape->height ||
            again->components != shape->components || again->scans != shape->scans ||
            again->end != kept.size()) {
            std::abort();
        }
        const auto header = drivers::ReadJpegHeader(
            std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size()), &error);
        if (header && (header->width != shape->width || header->height != shape->height)) {
            std::abort();  // libjpeg reads another picture than the one looked at
        }
    }
    // The body taken as a picture, grey and colour.
    for (const bool colour : {false, true}) {
        if (const auto raster = drivers::DecodeImage(body, colour, &error)) {
            const std::size_t expected = static_cast<std::size_t>(raster->width) *
                                         static_cast<std::size_t>(raster->height) *
                                         static_cast<std::size_t>(raster->channels);
            if (raster->pixels.size() != expected || raster->channels != (colour ? 3 : 1) ||
                raster->width > drivers::kMaxImageSide || raster->height > drivers::kMaxImageSide) {
                std::abort();
            }
        }
    }
    return 0;
}
