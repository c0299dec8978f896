// The settings file's record as it may be found on disk: any length, any
// bytes. Decoding must not fail, and what it gives must survive being
// written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin;
    ZiviVuroSettings settings = DefaultSettings();
    DecodeSettingsRecord(std::string_view(reinterpret_cast<const char*>(data), size), &settings);
    const std::string record = EncodeSettingsRecord(settings);
    if (record.size() != kSettingsRecordSize) {
        std::abort();
    }
    ZiviVuroSettings again;
    DecodeSettingsRecord(record, &again);
    if (again.m_bAutoOpenFile != settings.m_bAutoOpenFile ||
        again.m_bOpenFolder != settings.m_bOpenFolder || EncodeSettingsRecord(again) != record) {
        std::abort();
    }
    return 0;
}
