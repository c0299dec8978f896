#include "output/page_codecs.h"

#include <dlfcn.h>

#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/module_path.h"

namespace brelvin {
namespace {

// Loaded once, by the first page that needs it, and kept for the process.
// A program that has the writers linked in (the tests) uses its own.
const PageCodecs* Codecs() {
    static const PageCodecs* const kLoaded = []() -> const PageCodecs* {
        if (const auto linked =
                reinterpret_cast<PageCodecsFunction>(::dlsym(RTLD_DEFAULT, kPageCodecsEntryName))) {
            return linked();
        }
        const std::string path = platform::ModuleDirectory() + kPageCodecsLibraryName;
        platform::DynamicLibrary library;
        if (!library.Load(path)) {
            platform::DebugOutput("the page formats' library cannot be loaded: " +
                                  library.LastErrorText());
            return nullptr;
        }
        const auto entry = library.Function<PageCodecsFunction>(kPageCodecsEntryName);
        const PageCodecs* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr) {
            platform::DebugOutput(std::string("the page formats' library has no ") +
                                  kPageCodecsEntryName + ": " + path);
            return nullptr;
        }
        library.KeepLoaded();
        return table;
    }();
    return kLoaded;
}

}  // namespace

int SaveTiffPage(const BmpImage& page, std::FILE* file, std::int32_t cores, bool group4) {
    const PageCodecs* codecs = Codecs();
    return codecs != nullptr ? codecs->save_tiff_page(page, file, cores, group4) : -1;
}

std::optional<G4Tiff> EncodeG4Tiff(const BmpImage& page, std::int32_t canvas_width,
                                   std::int32_t canvas_height) {
    const PageCodecs* codecs = Codecs();
    return codecs != nullptr ? codecs->encode_g4_tiff(page, canvas_width, canvas_height)
                             : std::nullopt;
}

int WriteGifFile(const BmpImage& image, std::FILE* file) {
    const PageCodecs* codecs = Codecs();
    return codecs != nullptr ? codecs->write_gif_file(image, file) : -1;
}

}  // namespace brelvin
