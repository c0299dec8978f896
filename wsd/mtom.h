// MTOM/XOP replies (RetrieveImage): a multipart/related message whose root
// part is the SOAP envelope and whose other parts are the binary data it
// refers to by Content-ID. The MIME parsing is GMime's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::wsd {

// Largest reply we take: one uncompressed A3 page at 600 dpi in colour.
inline constexpr std::size_t kMaxMtomBytes = 512u * 1024 * 1024;

struct MimePart {
    std::string content_id;  // without the angle brackets
    std::string content_type;
    std::string bytes;  // transfer encoding undone
};

struct MtomMessage {
    std::string root;  // the SOAP envelope
    std::vector<MimePart> attachments;
};

// `content_type` is the reply's Content-Type header. A reply that is not
// multipart is taken as a plain SOAP envelope (devices send faults so).
std::optional<MtomMessage> ParseMtom(std::string_view content_type, std::string_view body,
                                     std::string* error);

// The attachment an xop:Include href ("cid:...") names: percent-escapes
// undone, compared without regard to case; nullptr when none matches.
const MimePart* FindAttachment(const MtomMessage& message, std::string_view href);

}  // namespace brelvin::wsd
