// Ini files as a package or the registry stand-in may hold them: any bytes,
// UTF-8 or UTF-16 with a byte-order mark, any line endings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin::platform;
    const std::string text =
        DecodeTextFile(std::string_view(reinterpret_cast<const char*>(data), size));
    const IniFile ini = IniFile::Parse(text);
    (void)ini.HasSection("TWAIN");
    (void)ini.Get("TWAIN", "File Prefix");
    (void)ini.Get("Device", "EventData");
    (void)ini.Get("", "");
    // The first line's first word as a section and key too, so that lookups
    // that find something are exercised as well.
    const std::size_t end = text.find_first_of("=\r\n");
    const std::string_view word = std::string_view(text).substr(0, end);
    (void)ini.HasSection(word);
    (void)ini.Get(word, word);
    return 0;
}
