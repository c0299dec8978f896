#include "output/single_pdf_writer.h"

#include "platform/debug_output.h"

namespace brelvin {

std::int32_t SaveSinglePdf(const BmpImage& /*page*/, const std::string& /*path*/) {
    platform::DebugOutput("SaveSinglePdf: one-page PDF files are not part of this build");
    return -1;
}

}  // namespace brelvin
