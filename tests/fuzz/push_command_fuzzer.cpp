// The push command as it arrives from a device: the codes of "-PUSH_PARAM"
// (any UTF-16 text), the event data bytes a device event stores (hexadecimal
// text) and the decoded record with every combination of model flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/push_command.h"
#include "output/job_fields.h"
#include "scan/scan_request.h"
#include "sti/sti_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin;
    if (size < 1) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    ModelFlags flags;
    flags.platform_c = (selector & 1) != 0;
    flags.merro_a3 = (selector & 2) != 0;
    flags.tevin = (selector & 4) != 0;
    flags.kl7743 = (selector & 8) != 0;
    ++data;
    --size;

    std::u16string codes;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        codes.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const int length = PushParamCommandLength(flags);
    if (auto command = PushCommandFromCodes(codes, length)) {
        (void)FormatPushCommandHex(*command, length);
        ScanRequest request{};
        JobFields job{};
        (void)DecodePushCommandFields(*command, flags, nullptr, request, job);
    }

    (void)sti::ParseHexBytes(std::string(reinterpret_cast<const char*>(data), size));

    PushCommand raw{};
    for (std::size_t i = 0; i < raw.size() && i < size; ++i) {
        raw[i] = data[i];
    }
    ScanRequest request{};
    JobFields job{};
    (void)DecodePushCommandFields(raw, flags, nullptr, request, job);
    return 0;
}
