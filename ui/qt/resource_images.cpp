#include "ui/qt/resource_images.h"

namespace brelvin::qt {
namespace {

QImage FromResource(const BrelvinResImage& image) {
    // The library's pixels stay valid while it is loaded; copy them anyway so
    // the image does not depend on that.
    return QImage(image.rgba, image.width, image.height, image.width * 4, QImage::Format_RGBA8888)
        .copy();
}

}  // namespace

QImage ResourceBitmap(const ResourceLibrary& resources, std::uint32_t id) {
    BrelvinResImage image{};
    return resources.Bitmap(id, &image) ? FromResource(image) : QImage();
}

QIcon ResourceIcon(const ResourceLibrary& resources, std::uint32_t id) {
    BrelvinResImage image{};
    return resources.Icon(id, &image) ? QIcon(QPixmap::fromImage(FromResource(image))) : QIcon();
}

}  // namespace brelvin::qt
