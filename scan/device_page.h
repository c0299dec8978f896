// The device's own encoding of a page, taken into the page stream when it
// is exactly the page the engine would make of the rows.
#pragma once

#include <cstdint>
#include <span>

#include "scan/page_geometry.h"

namespace brelvin {

class PageStream;

// Takes the JPEG file `file` (from the driver) into `stream` as the page's
// device JPEG (PageStream::device_jpeg) when it is whole and of the page's
// size and colour as `geometry` lays the page out; its header then says
// `x_dpi` x `y_dpi`. False, with a debug line saying why, when it is not:
// the page is then made of its rows alone.
bool TakeDeviceJpeg(std::span<const std::uint8_t> file, const PageGeometry& geometry,
                    std::int32_t x_dpi, std::int32_t y_dpi, PageStream* stream);

}  // namespace brelvin
