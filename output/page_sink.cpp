#include "output/page_sink.h"

#include <string>

#include "scan/page_stream.h"

namespace brelvin {

std::optional<BmpImage> PageToRead(const PageSinkContext& context) {
    const PageStream* stream = context.pages.CurrentPageStream();
    if (!context.text_reader || !context.text_reader->Ready() || stream == nullptr) {
        return std::nullopt;
    }
    std::string error;
    return ParseBmp(stream->data(), stream->size(), &error);
}

}  // namespace brelvin
