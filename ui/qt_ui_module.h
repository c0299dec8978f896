// The desktop interface lives in a library of its own in the package folder,
// loaded only when a display is there: Qt and the libraries it pulls in take
// longer to load than a whole push scan from a fast device takes to run.
//
// The library's one entry point gets everything it needs of the program in
// QtUiServices; it resolves nothing from the program, which exports nothing.
#pragma once

namespace brelvin {

class ResourceLibrary;
class SettingsServices;
class UserInterface;

inline constexpr char kQtUiLibraryName[] = "brelvin-qt-ui.so";
inline constexpr char kQtUiEntryName[] = "BrelvinCreateQtUi";

// Both must outlive the interface made from them.
struct QtUiServices {
    const ResourceLibrary* resources = nullptr;  // the loaded resource library
    SettingsServices* settings = nullptr;        // for the settings dialog
};

// The entry point: a new desktop interface (owned by the caller), or null
// when Qt cannot start or a service is missing.
using CreateQtUiFunction = UserInterface* (*)(const QtUiServices* services);

}  // namespace brelvin
