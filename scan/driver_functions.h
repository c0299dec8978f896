// The scanner driver library's entry points, resolved by name once when the
// library is loaded.
#pragma once

#include <string>

#include "brelvin_scandrv.h"
#include "platform/dynamic_library.h"

namespace brelvin {

// The driver's table of entry points (brelvin_scandrv.h); a table made
// with `DriverFunctions functions{}` starts with none.
using DriverFunctions = ScanDrvFunctions;

// Resolves every entry point of `library`. Returns the name of the first
// required one that is missing (the table is then incomplete), or "" when
// all are there.
[[nodiscard]] std::string ResolveDriverFunctions(const platform::DynamicLibrary& library,
                                                 DriverFunctions* functions);

}  // namespace brelvin
