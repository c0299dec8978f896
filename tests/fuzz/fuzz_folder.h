// A private folder for the files a fuzz target writes, made once per run.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace brelvin::fuzz {

inline const std::string& PrivateFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/brelvin-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            std::abort();
        }
        return std::string(made);
    }();
    return folder;
}

}  // namespace brelvin::fuzz
