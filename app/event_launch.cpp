#include "app/event_launch.h"

#include <cstdio>
#include <vector>

#include "app/push_command.h"
#include "platform/child_process.h"
#include "platform/module_path.h"
#include "platform/text_encoding.h"
#include "sti/sti_store.h"

namespace brelvin {
namespace {

std::string EventDataHex(std::string codes, const ModelFlags& flags) {
    const int length = flags.platform_c ? 8 : 7;
    if (flags.platform_c && codes.size() == 6) {
        codes += codes[5];
    }
    const auto command = PushCommandFromCodes(platform::Utf8ToUtf16(codes), length);
    if (!command) {
        return {};  // the event tool refuses it, and the press ends as failed
    }
    return sti::FormatHexBytes(
        std::vector<std::uint8_t>(command->begin(), command->begin() + length));
}

}  // namespace

pid_t LaunchDeviceEvent(const std::string& device_name, std::string codes,
                        const std::string& device_path, const ModelFlags& flags,
                        const std::vector<std::string>& environment) {
    const std::string tool = platform::ModuleDirectory() + "brelvin-sti-event";
    const pid_t pid = platform::StartProgram(
        {tool, "--wait", device_name, EventDataHex(std::move(codes), flags), device_path},
        environment);
    if (pid < 0) {
        std::fprintf(stderr, "brelvin: cannot start %s\n", tool.c_str());
    }
    return pid;
}

void ForgetDeviceEvent(const std::string& device_name) {
    sti::RemoveDevice(device_name);
}

}  // namespace brelvin
