#include "app/panel_names.h"

#include <unistd.h>

#include "platform/special_folders.h"

namespace brelvin {

std::string DisplayPrefix() {
    const std::string me = platform::UserName();
    std::string host(256, '\0');
    if (::gethostname(host.data(), host.size() - 1) != 0) {
        host = "this computer";
    }
    host.resize(host.find('\0'));
    // The panel has little room: the short name of the computer.
    host = host.substr(0, host.find('.'));
    return (me.empty() ? std::string("someone") : me) + " on " + host;
}

}  // namespace brelvin
