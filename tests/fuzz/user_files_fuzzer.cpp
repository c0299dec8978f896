// Files in the user's or the system's configuration that the program reads
// and anyone with access may have edited: user-dirs.dirs (which names the
// pictures folder pages go to) and the event service's handlers.ini (which
// names the programs a device's event starts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/special_folders.h"
#include "sti_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const std::string_view home : {std::string_view("/home/user"), std::string_view()}) {
        const auto folder = brelvin::platform::ParseUserDir(text, "XDG_PICTURES_DIR", home);
        // Only absolute folders, without a trailing "/", on one line.
        if (folder && (folder->empty() || folder->front() != '/' ||
                       (folder->size() > 1 && folder->back() == '/') ||
                       folder->find('\n') != std::string::npos)) {
            std::abort();
        }
    }

    for (const auto& [name, program] : brelvin::sti::ParseHandlers(text)) {
        if (name.empty() || name.find_first_of("=\n") != std::string::npos ||
            program.find('\n') != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
