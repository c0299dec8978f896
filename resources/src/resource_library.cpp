// The exported C functions of a resource library.
#include <algorithm>

#include "brelvin_resources.h"
#include "images.h"
#include "platform/exception_barrier.h"
#include "resource_tables.h"

using brelvin::resources::kTables;

namespace {

using brelvin::resources::PictureAt;
using brelvin::resources::PictureCount;

// Answers lookups by id and enumeration by index for the strings, dialogs, bitmaps and icons of
// one language. Strings and dialogs come straight from the constant tables, while pictures come
// from the shared drawing code, where bitmaps and icons sit in one list and are told apart by a
// flag. A picture's id therefore matches only through the function for its kind. To enumerate, a
// caller takes the count of a kind and asks for the ids from 0 up to one less.
int32_t FillImage(uint32_t id, bool icon, BrelvinResImage* image) {
    for (std::size_t i = 0; i < PictureCount(); ++i) {
        const auto info = PictureAt(i);
        if (info.id == id && info.is_icon == icon) {
            if (image != nullptr) {
                image->width = info.width;
                image->height = info.height;
                image->rgba = brelvin::resources::PicturePixels(i);
            }
            return image != nullptr ? 1 : 0;
        }
    }
    return 0;
}

int32_t CountPictures(bool icon) {
    int32_t count = 0;
    for (std::size_t i = 0; i < PictureCount(); ++i) {
        count += PictureAt(i).is_icon == icon ? 1 : 0;
    }
    return count;
}

// The && lets the index count down only on pictures of the wanted kind. For bitmap 2 the icon is
// passed over, the first two bitmaps bring the index to 0, and the third is returned.
uint32_t PictureIdAt(bool icon, int32_t index) {
    for (std::size_t i = 0; i < PictureCount(); ++i) {
        if (PictureAt(i).is_icon == icon && index-- == 0) {
            return PictureAt(i).id;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t BrelvinRes_AbiVersion(void) {
    return BRELVIN_RES_ABI_VERSION;
}

__attribute__((visibility("default"))) const char* BrelvinRes_LanguageCode(void) {
    return kTables.language_code;
}

__attribute__((visibility("default"))) int32_t BrelvinRes_IsRightToLeft(void) {
    return kTables.right_to_left;
}

// A binary search, which relies on the table being sorted by id. lower_bound stops at the first id
// not below the wanted one, so the match must still be checked: with ids 10 and 30, asking for 20
// stops at 30 and gives null.
__attribute__((visibility("default"))) const char* BrelvinRes_String(uint32_t id) {
    const auto* end = kTables.strings + kTables.string_count;
    const auto* it = std::lower_bound(
        kTables.strings, end, id, [](const auto& entry, uint32_t key) { return entry.id < key; });
    return (it != end && it->id == id) ? it->text : nullptr;
}

// A linear scan, so the dialogs need no particular order. The id is cast because templates store
// it signed.
__attribute__((visibility("default"))) const BrelvinResDialog* BrelvinRes_Dialog(uint32_t id) {
    for (std::size_t i = 0; i < kTables.dialog_count; ++i) {
        if (kTables.dialogs[i].id == static_cast<int32_t>(id)) {
            return &kTables.dialogs[i];
        }
    }
    return nullptr;
}

__attribute__((visibility("default"))) int32_t BrelvinRes_Bitmap(uint32_t id,
                                                                 BrelvinResImage* image) {
    // Drawing a picture allocates: a failure is a missing picture.
    return brelvin::platform::CatchAll("BrelvinRes_Bitmap", 0,
                                       [&] { return FillImage(id, false, image); });
}

// Passing true makes a bitmap's id count as missing here.
__attribute__((visibility("default"))) int32_t BrelvinRes_Icon(uint32_t id,
                                                               BrelvinResImage* image) {
    return brelvin::platform::CatchAll("BrelvinRes_Icon", 0,
                                       [&] { return FillImage(id, true, image); });
}

// An unknown kind counts as empty, which also makes BrelvinRes_IdAt return 0 for it.
__attribute__((visibility("default"))) int32_t BrelvinRes_Count(int32_t kind) {
    switch (kind) {
        case BRELVIN_RES_STRING:
            return static_cast<int32_t>(kTables.string_count);
        case BRELVIN_RES_DIALOG:
            return static_cast<int32_t>(kTables.dialog_count);
        case BRELVIN_RES_BITMAP:
            return CountPictures(false);
        case BRELVIN_RES_ICON:
            return CountPictures(true);
        default:
            return 0;
    }
}

__attribute__((visibility("default"))) uint32_t BrelvinRes_IdAt(int32_t kind, int32_t index) {
    // This check protects the direct array accesses below, which have no bounds test of their own.
    if (index < 0 || index >= BrelvinRes_Count(kind)) {
        return 0;
    }
    switch (kind) {
        case BRELVIN_RES_STRING:
            return kTables.strings[index].id;
        case BRELVIN_RES_DIALOG:
            return static_cast<uint32_t>(kTables.dialogs[index].id);
        case BRELVIN_RES_BITMAP:
            return PictureIdAt(false, index);
        case BRELVIN_RES_ICON:
            return PictureIdAt(true, index);
        default:
            return 0;
    }
}

}  // extern "C"
