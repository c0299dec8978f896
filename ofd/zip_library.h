// The system's zip writer (minizip), loaded at run time by name, and the
// five functions OFD packaging uses.
#pragma once

#include <string>

#include <minizip/zip.h>

#include "platform/dynamic_library.h"

namespace brelvin {

// The library's file name; the system loader finds it.
inline constexpr const char* kZipLibraryName = "libminizip.so.1";

struct ZipFunctions {
    zipFile (*open)(const char* path, int append) = nullptr;
    int (*close)(zipFile file, const char* global_comment) = nullptr;
    int (*open_new_file)(zipFile file, const char* name, const zip_fileinfo* info,
                         const void* local_extra, uInt local_extra_size, const void* global_extra,
                         uInt global_extra_size, const char* comment, int method,
                         int level) = nullptr;
    int (*write)(zipFile file, const void* data, unsigned length) = nullptr;
    int (*close_file)(zipFile file) = nullptr;

    bool complete() const {
        return open != nullptr && close != nullptr && open_new_file != nullptr &&
               write != nullptr && close_file != nullptr;
    }
};

// Loads `library` and looks up zipOpen, zipClose, zipOpenNewFileInZip,
// zipWriteInFileInZip and zipCloseFileInZip. Returns 1 when all were found;
// otherwise 0 with the debug line "load <library> fail!" (library missing)
// or "load <library> fail! 2" (a function missing).
[[nodiscard]] int LoadZipLibrary(const std::string& library, platform::DynamicLibrary* handle,
                                 ZipFunctions* functions);

}  // namespace brelvin
