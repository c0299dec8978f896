/*
 * Keeps the service's data in small INI files: one table of handler programs in a configuration
 * directory, and one file per device in the private temporary folder. Writers build the whole text
 * and replace the file atomically; readers parse it again at each call, so nothing is cached and
 * processes share state only through the files. Device names become file names, so WriteDevice,
 * ReadDevice and RemoveDevice check them with IsValidDeviceName first. Changing a handler means
 * reading the table, altering it in memory and writing it back whole.
 */
#include "sti_store.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/special_folders.h"
#include "platform/temp_directory.h"
#include "platform/text_encoding.h"

namespace brelvin::sti {
namespace {

std::string HandlersFile() {
    return StoreDirectory() + "/handlers.ini";
}
std::string DeviceFile(const std::string& device) {
    return DeviceDirectory() + "/" + device + ".ini";
}

bool EnsureStore(std::string* error) {
    if (!platform::CreateDirectoryTree(StoreDirectory())) {
        *error = "cannot create " + StoreDirectory();
        return false;
    }
    return true;
}

bool WriteHandlers(const std::map<std::string, std::string>& handlers, std::string* error) {
    std::string text = "[Handlers]\n";
    for (const auto& [name, program] : handlers) {
        text += name + "=" + program + "\n";
    }
    if (!EnsureStore(error) || !platform::WriteFileAtomically(HandlersFile(), text)) {
        // When EnsureStore failed it has already set its own message, and this test keeps it. The
        // caller therefore passes an empty string in error, or the text for a failed write is not
        // set.
        if (error->empty()) {
            *error = "cannot write " + HandlersFile();
        }
        return false;
    }
    return true;
}

}  // namespace

std::string StoreDirectory() {
    // Where the handlers are: in the first configuration directory that
    // holds them (installed in /etc/xdg, found from a session that puts its
    // own directory first), else in the first.
    const std::string handlers = platform::SystemConfigFile("brelvin-sti/handlers.ini");
    return handlers.substr(0, handlers.rfind('/'));
}

// An empty result means that no private folder could be had. The name is appended without a
// separator, so the folder must come back ending in a slash.
std::string DeviceDirectory() {
    std::string private_folder;
    if (!platform::PrivateTempDirectory(&private_folder)) {
        return {};
    }
    return private_folder + "sti-devices";
}

// The name becomes part of a file path under DeviceDirectory, so a slash is refused, as are "."
// and "..". The limit of 64 characters also fits the interface's 128-byte name buffer with its
// NUL.
bool IsValidDeviceName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Items are one or two hexadecimal digits with one or more blanks between them: "56 2 01" gives
// 0x56, 0x02, 0x01. Text that is empty or all blanks gives an empty list, not a failure, while one
// bad item such as "123" or "0x" rejects the whole text.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos) {
            break;
        }
        std::size_t end = text.find(' ', at);
        const std::string item =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
        at = end == std::string::npos ? text.size() : end;
    }
    return bytes;
}

std::string FormatHexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", b);
        text += (text.empty() ? "" : " ") + std::string(item);
    }
    return text;
}

bool WriteDevice(const std::string& device, const DeviceValues& values, std::string* error) {
    if (!IsValidDeviceName(device)) {
        *error = "invalid device name";
        return false;
    }
    if (values.device_path.find_first_of("\r\n") != std::string::npos) {
        *error = "the device path must be one line";
        return false;
    }
    if (DeviceDirectory().empty() || !platform::CreateDirectoryTree(DeviceDirectory())) {
        *error = "cannot create the folder of the devices' values";
        return false;
    }
    const std::string text = "[Device]\nDevicePath=" + values.device_path +
                             "\nEventData=" + FormatHexBytes(values.event_data) + "\n";
    if (!platform::WriteFileAtomically(DeviceFile(device), text)) {
        *error = "cannot write " + DeviceFile(device);
        return false;
    }
    return true;
}

std::optional<DeviceValues> ReadDevice(const std::string& device) {
    if (!IsValidDeviceName(device)) {
        return std::nullopt;
    }
    const auto ini = platform::IniFile::Load(DeviceFile(device));
    if (!ini || !ini->HasSection("Device")) {
        return std::nullopt;
    }
    DeviceValues values;
    values.device_path = ini->Get("Device", "DevicePath").value_or("");
    const auto bytes = ParseHexBytes(ini->Get("Device", "EventData").value_or(""));
    // Event data that does not parse leaves the bytes empty while the path is still returned, so
    // the device counts as found.
    if (bytes) {
        values.event_data = *bytes;
    }
    return values;
}

void RemoveDevice(const std::string& device) {
    if (IsValidDeviceName(device) && !DeviceDirectory().empty()) {
        ::unlink(DeviceFile(device).c_str());
    }
}

std::map<std::string, std::string> ReadHandlers() {
    std::string text;
    // A missing or unreadable file counts as no handlers, which lets SetHandler start a new table
    // when there is none yet.
    if (!platform::ReadWholeFile(HandlersFile(), &text)) {
        return {};
    }
    return ParseHandlers(text);
}

// Lines outside the "[Handlers]" section are skipped, as are lines without "=" or with nothing
// before it. The first "=" splits the line, so "a=b=c" maps "a" to "b=c", and a name given twice
// keeps the last program.
std::map<std::string, std::string> ParseHandlers(std::string_view text) {
    std::map<std::string, std::string> handlers;
    bool in_section = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line(
            text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("[", 0) == 0) {
            in_section = platform::EqualsIgnoringAsciiCase(line, "[Handlers]");
            continue;
        }
        const auto eq = line.find('=');
        if (in_section && eq != std::string::npos && eq > 0) {
            handlers[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return handlers;
}

bool SetHandler(const std::string& name, const std::string& program, std::string* error) {
    auto handlers = ReadHandlers();
    handlers[name] = program;
    return WriteHandlers(handlers, error);
}

bool RemoveHandler(const std::string& name, std::string* error) {
    auto handlers = ReadHandlers();
    handlers.erase(name);
    if (!handlers.empty()) {
        return WriteHandlers(handlers, error);
    }
    // The last handler gone, the store goes too: nothing is left of it.
    if (platform::PathExists(HandlersFile()) && !platform::RemoveFile(HandlersFile())) {
        *error = "cannot remove " + HandlersFile();
        return false;
    }
    ::rmdir(StoreDirectory().c_str());
    return true;
}

// The prefix is matched without regard to case, and the prefix alone is refused:
// "/StiDevice:scan1" gives "scan1", "/StiDevice:" gives no name. What follows the prefix is
// returned as it stands, and its validity is checked elsewhere.
std::optional<std::string> DeviceFromArgument(const std::string& argument) {
    constexpr std::string_view kPrefix = "/STIDEVICE:";
    if (argument.size() <= kPrefix.size() ||
        !platform::EqualsIgnoringAsciiCase(std::string_view(argument).substr(0, kPrefix.size()),
                                           kPrefix)) {
        return std::nullopt;
    }
    return argument.substr(kPrefix.size());
}

}  // namespace brelvin::sti
