// The desktop interface lives in a library of its own in the package folder,
// loaded only when a display is there: Qt and the libraries it pulls in take
// longer to load than a whole push scan from a fast device takes to run.
#pragma once

namespace brelvin {

class ResourceLibrary;
class UserInterface;

inline constexpr char kQtUiLibraryName[] = "brelvin-qt-ui.so";
inline constexpr char kQtUiEntryName[] = "BrelvinCreateQtUi";

// The entry point: a new desktop interface (owned by the caller), or null
// when Qt cannot start.
using CreateQtUiFunction = UserInterface* (*)(const ResourceLibrary* resources);

}  // namespace brelvin
