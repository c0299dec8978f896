// Shared libraries loaded by path at run time (the package's libraries and the
// system's zip library).
#pragma once

#include <string>

namespace brelvin::platform {

// Owns one loaded library; unloads it on destruction. Not copyable.
class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library at `path` (a plain name is searched for by the system
    // loader). Returns false on failure; then LastErrorCode() holds an errno
    // value (ENOENT for a missing file, EACCES when it cannot be read, ENOEXEC
    // when it is not a loadable library) and LastErrorText() the loader's text.
    [[nodiscard]] bool Load(const std::string& path);
    void Unload();
    // Gives up ownership without unloading: the library stays loaded for the
    // rest of the process (for libraries that cannot be unloaded safely).
    void KeepLoaded() { handle_ = nullptr; }
    [[nodiscard]] bool IsLoaded() const { return handle_ != nullptr; }

    // Address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;

    // Typed lookup for function entry points.
    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    [[nodiscard]] int LastErrorCode() const { return last_error_code_; }
    const std::string& LastErrorText() const { return last_error_text_; }

  private:
    void* handle_ = nullptr;
    int last_error_code_ = 0;
    std::string last_error_text_;
};

}  // namespace brelvin::platform
