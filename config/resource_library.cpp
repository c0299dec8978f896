/*
 * Wraps a shared library whose C functions hand out the texts, dialogs and pictures of one
 * language. Load resolves the whole set of entry points or leaves none, and Release clears them,
 * so each lookup needs only a null test of its own pointer and answers as for a missing item when
 * no library is loaded.
 */
#include "config/resource_library.h"

#include <cerrno>

namespace brelvin {

bool ResourceLibrary::Load(const std::string& path) {
    // The old library goes first, so a failed load leaves the object empty, not with the previous
    // language.
    Release();
    if (!library_.Load(path)) {
        last_error_code_ = library_.LastErrorCode();
        last_error_text_ = library_.LastErrorText();
        return false;
    }
    const auto abi_version =
        library_.Function<decltype(&BrelvinRes_AbiVersion)>("BrelvinRes_AbiVersion");
    language_code_ = library_.Function<decltype(language_code_)>("BrelvinRes_LanguageCode");
    is_rtl_ = library_.Function<decltype(is_rtl_)>("BrelvinRes_IsRightToLeft");
    string_ = library_.Function<decltype(string_)>("BrelvinRes_String");
    dialog_ = library_.Function<decltype(dialog_)>("BrelvinRes_Dialog");
    bitmap_ = library_.Function<decltype(bitmap_)>("BrelvinRes_Bitmap");
    icon_ = library_.Function<decltype(icon_)>("BrelvinRes_Icon");
    // The null test of abi_version must precede its call. One absent entry point is enough to
    // reject the library.
    if (abi_version == nullptr || abi_version() != BRELVIN_RES_ABI_VERSION ||
        language_code_ == nullptr || is_rtl_ == nullptr || string_ == nullptr ||
        dialog_ == nullptr || bitmap_ == nullptr || icon_ == nullptr) {
        Release();
        // Release leaves the error fields alone, so the reason outlives the rejected library.
        last_error_code_ = ENOEXEC;
        last_error_text_ = path + ": not a resource library of this program's version";
        return false;
    }
    last_error_code_ = 0;
    last_error_text_.clear();
    return true;
}

void ResourceLibrary::Release() {
    library_.Unload();
    // The pointers lead into code that is gone after Unload, and the lookups test them, not
    // IsLoaded.
    language_code_ = nullptr;
    is_rtl_ = nullptr;
    string_ = nullptr;
    dialog_ = nullptr;
    bitmap_ = nullptr;
    icon_ = nullptr;
}

bool ResourceLibrary::LoadString(std::uint32_t id, std::string* buffer) const {
    const char* text = string_ != nullptr ? string_(id) : nullptr;
    if (text == nullptr) {
        return false;
    }
    *buffer = text;
    return true;
}

std::string ResourceLibrary::String(std::uint32_t id) const {
    std::string text;
    // The result can be ignored: a missing id leaves text empty.
    LoadString(id, &text);
    return text;
}

const BrelvinResDialog* ResourceLibrary::Dialog(std::uint32_t id) const {
    return dialog_ != nullptr ? dialog_(id) : nullptr;
}

bool ResourceLibrary::Bitmap(std::uint32_t id, BrelvinResImage* image) const {
    return bitmap_ != nullptr && bitmap_(id, image) != 0;
}

bool ResourceLibrary::Icon(std::uint32_t id, BrelvinResImage* image) const {
    return icon_ != nullptr && icon_(id, image) != 0;
}

bool ResourceLibrary::IsRightToLeft() const {
    return is_rtl_ != nullptr && is_rtl_() != 0;
}

std::string ResourceLibrary::LanguageCode() const {
    return language_code_ != nullptr ? language_code_() : std::string();
}

}  // namespace brelvin
