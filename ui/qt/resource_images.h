// Pictures of the resource library as Qt images.
#pragma once

#include <QIcon>
#include <QImage>

#include "config/resource_library.h"

namespace brelvin::qt {

// A null image when the bitmap is missing.
QImage ResourceBitmap(const ResourceLibrary& resources, std::uint32_t id);
QIcon ResourceIcon(const ResourceLibrary& resources, std::uint32_t id);

}  // namespace brelvin::qt
