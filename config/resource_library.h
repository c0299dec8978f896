// The loaded resource library of the user's language: strings, dialog
// templates, bitmaps and the icon, looked up by id.
#pragma once

#include <cstdint>
#include <string>

#include "brelvin_resources.h"
#include "platform/dynamic_library.h"

namespace brelvin {

// Owns the loaded library. Lookups are safe from any thread once loaded.
class ResourceLibrary {
  public:
    // Loads the library and resolves its entry points. False when the file
    // does not load or is not a resource library of this program's ABI; then
    // LastErrorCode()/LastErrorText() say why.
    [[nodiscard]] bool Load(const std::string& path);
    void Release();
    [[nodiscard]] bool IsLoaded() const { return library_.IsLoaded(); }

    [[nodiscard]] int LastErrorCode() const { return last_error_code_; }
    const std::string& LastErrorText() const { return last_error_text_; }

    // Puts the string into `buffer` and returns true; a missing id leaves
    // `buffer` as it was (callers rely on that when they reuse one buffer).
    bool LoadString(std::uint32_t id, std::string* buffer) const;

    // The string, or "" when the id is missing.
    std::string String(std::uint32_t id) const;

    // nullptr when the template is missing.
    const BrelvinResDialog* Dialog(std::uint32_t id) const;

    // False (image untouched) when the picture is missing.
    [[nodiscard]] bool Bitmap(std::uint32_t id, BrelvinResImage* image) const;
    [[nodiscard]] bool Icon(std::uint32_t id, BrelvinResImage* image) const;

    [[nodiscard]] bool IsRightToLeft() const;
    std::string LanguageCode() const;

  private:
    platform::DynamicLibrary library_;
    int last_error_code_ = 0;
    std::string last_error_text_;

    decltype(&BrelvinRes_LanguageCode) language_code_ = nullptr;
    decltype(&BrelvinRes_IsRightToLeft) is_rtl_ = nullptr;
    decltype(&BrelvinRes_String) string_ = nullptr;
    decltype(&BrelvinRes_Dialog) dialog_ = nullptr;
    decltype(&BrelvinRes_Bitmap) bitmap_ = nullptr;
    decltype(&BrelvinRes_Icon) icon_ = nullptr;
};

}  // namespace brelvin
