/*
 * Loads the zip library and fills the caller's table with its functions. The table is reset first,
 * so no pointer from an earlier load remains; when a function is missing, the table keeps those
 * that were found.
 */
#include "ofd/zip_library.h"

#include "platform/debug_output.h"

namespace brelvin {

int LoadZipLibrary(const std::string& library, platform::DynamicLibrary* handle,
                   ZipFunctions* functions) {
    *functions = ZipFunctions{};
    if (!handle->Load(library)) {
        platform::DebugOutput("load " + library + " fail!");
        return 0;
    }
    // These addresses lie inside the library and are valid only while it stays loaded.
    functions->open = handle->Function<decltype(functions->open)>("zipOpen");
    functions->close = handle->Function<decltype(functions->close)>("zipClose");
    functions->open_new_file =
        handle->Function<decltype(functions->open_new_file)>("zipOpenNewFileInZip");
    functions->write = handle->Function<decltype(functions->write)>("zipWriteInFileInZip");
    functions->close_file = handle->Function<decltype(functions->close_file)>("zipCloseFileInZip");
    if (!functions->complete()) {
        platform::DebugOutput("load " + library + " fail! 2");
        return 0;
    }
    return 1;
}

}  // namespace brelvin
