#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace brelvin::platform {

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      last_error_code_(other.last_error_code_),
      last_error_text_(std::move(other.last_error_text_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        last_error_code_ = other.last_error_code_;
        last_error_text_ = std::move(other.last_error_text_);
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& path) {
    Unload();
    last_error_code_ = 0;
    last_error_text_.clear();
    // RTLD_LOCAL keeps the package's libraries from resolving each other's
    // symbols: two drivers may export the same entry point names.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
        return true;
    }
    const char* text = ::dlerror();
    last_error_text_ = text != nullptr ? text : "unknown loader error";
    // dlopen does not report a reason code; derive one the way a user would
    // check: does the file exist, can it be read, else it is not loadable.
    if (path.find('/') != std::string::npos && ::access(path.c_str(), R_OK) != 0) {
        last_error_code_ = errno;
    } else {
        last_error_code_ = ENOEXEC;
    }
    return false;
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return ::dlsym(handle_, name);
}

}  // namespace brelvin::platform
