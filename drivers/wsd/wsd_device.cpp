// The WSD backend of the package's default scanner driver: network
// scanners through their WSD scan service, named by a "wsd:" device path
// (wsd/device_path.h). A path with a ScanIdentifier and DestinationToken
// fetches the job a press on the device's panel announced; one without
// them starts a job from the computer. This file is the driver interface
// over the job (wsd_job.h), which holds every exchange with the device:
//
//   GetScanParameter  starts the job; its first page's size is the job's
//   ReadScanData      the page's rows, cut or padded with white to that
//                     size, scaled where the device scans at another
//                     resolution than asked
//   GetNextPushStatus the next page from the feeder, or none after the
//                     platen's one; a page that fails to come answers the
//                     failure, which ends the job with its message
//   AbortScan         ends the transfer under way and the device's job
//   GetPageFile       the device's JPEG, when it is the page the rows make;
//                     a page whose rows are never read is never decoded
//
// How the request maps to the ticket (wsd_ticket.h):
//   resolution   Resolution, both ways, the nearest the source lists
//   colour 2/1/0 RGB24 / Grayscale8 / BlackAndWhite1, or the nearest listed
//                (a JPEG job in black and white scans grey and thresholds
//                here)
//   area         InputMediaSize and ScanRegion, 1/1200 inch to 1/1000,
//                within the source's sizes
//   source 0, 8  Platen (ADF where the device has no platen)
//   source 1, 4  ADF
//   source 2, 3  ADFDuplex where the device offers it, else ADF
//   format       jfif, exif, dib, png, then TIFF: the first the device lists
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "brelvin_scandrv.h"
#include "driver_backends.h"
#include "line_packing.h"
#include "wsd/device_path.h"
#include "wsd_job.h"

namespace brelvin::drivers {
namespace {

struct WsdDevice {
    BackendKind kind = BackendKind::kWsd;
    JobRequest request;
    std::unique_ptr<WsdScanJob> job;
    std::int32_t page_width = 0, page_height = 0;  // reported to the engine
    std::int32_t line = 0;
    std::int32_t read_error = 0;  // what the next read returns instead of a line
};

WsdDevice* Device(void* handle) {
    return static_cast<WsdDevice*>(handle);
}

// Pixels of the asked resolution per pixel the device scanned, as a
// fraction: the rows are sampled from the page at `scanned / asked`.
struct Scale {
    std::int64_t asked = 1;
    std::int64_t scanned = 1;
    std::int32_t ToPage(std::int32_t at) const {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(at) * scanned / asked);
    }
    // Rounded: a page's size at the asked resolution, as the device would
    // have scanned it; every pixel of it still samples one of the page.
    std::int32_t FromPage(std::int32_t size) const {
        return static_cast<std::int32_t>((static_cast<std::int64_t>(size) * asked + scanned / 2) /
                                         scanned);
    }
};

Scale ScaleOf(const WsdDevice& d) {
    const int scanned = d.job ? d.job->ticket().ticket.resolution : d.request.dpi;
    return scanned > 0 && d.request.dpi > 0 ? Scale{d.request.dpi, scanned} : Scale{};
}

std::uint8_t GreyAt(const Raster& page, const std::uint8_t* row, std::int32_t x) {
    if (page.channels == 1) {
        return row[x];
    }
    const std::uint8_t* p = row + 3 * x;
    return pixels::GreyLevel(p[0], p[1], p[2]);
}

std::int32_t WsdDrv_Open(const char* device_path, void** handle) {
    if (device_path == nullptr || handle == nullptr) {
        return SCANDRV_RESULT_NO_DEVICE;
    }
    auto path = wsd::ParseDevicePath(device_path);
    if (!path) {
        std::fprintf(stderr, "wsd: not a network scanner's device path: %s\n", device_path);
        return SCANDRV_RESULT_NO_DEVICE;
    }
    auto* device = new WsdDevice;
    device->request.scan_identifier = path->scan_identifier;
    device->request.destination_token = path->destination_token;
    device->job = std::make_unique<WsdScanJob>(std::move(*path));
    *handle = device;
    return 0;
}

std::int32_t WsdDrv_Close(void* handle) {
    WsdDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    delete d;  // the job cancels what is still open on the device
    return 0;
}

std::int32_t WsdDrv_SetScanParameter(void* handle, std::int32_t x_dpi, std::int32_t y_dpi,
                                     std::int32_t color_mode, std::int32_t left, std::int32_t top,
                                     std::int32_t right, std::int32_t bottom, std::int32_t level,
                                     std::int32_t source) {
    WsdDevice* d = Device(handle);
    const auto parameters =
        CheckedScanParameters(x_dpi, y_dpi, color_mode, left, top, right, bottom, level, source);
    if (d == nullptr || !parameters) {
        return SCANDRV_RESULT_FAILED;
    }
    d->request.dpi = parameters->x_dpi;
    d->request.color = parameters->color;
    d->request.width = parameters->width();
    d->request.height = parameters->height();
    d->request.source = parameters->source;
    return 0;
}

std::int32_t WsdDrv_GetScanParameter(void* handle, std::int32_t* pixels_per_line,
                                     std::int32_t* lines) {
    WsdDevice* d = Device(handle);
    if (d == nullptr || pixels_per_line == nullptr || lines == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    if (!d->job->started()) {
        if (const std::int32_t result = d->job->Start(d->request); result != 0) {
            return result;
        }
        const Scale scale = ScaleOf(*d);
        d->page_width = scale.FromPage(d->job->page_width());
        d->page_height = scale.FromPage(d->job->page_height());
    }
    *pixels_per_line = d->page_width;
    *lines = d->page_height;
    return 0;
}

std::int32_t WsdDrv_StartScan(void* handle) {
    WsdDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->line = 0;
    d->read_error = d->job->pages() > 0 ? 0 : SCANDRV_RESULT_FAILED;
    return d->read_error;
}

std::int32_t WsdDrv_AbortScan(void* handle) {
    WsdDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->job->Cancel();
    return 0;
}

std::int32_t WsdDrv_ReadScanData(void* handle, unsigned char* buffer, std::int32_t size,
                                 std::int32_t* delivered) {
    WsdDevice* d = Device(handle);
    if (d == nullptr || buffer == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    if (d->job->cancelled()) {
        return SCANDRV_RESULT_CANCELLED;
    }
    if (d->read_error != 0) {
        return d->read_error;
    }
    const std::int32_t color = d->request.color;
    const std::int32_t w = d->page_width;
    const std::int32_t line_bytes = DeliveredLineBytes(w, color);
    if (size < line_bytes) {
        return SCANDRV_RESULT_FAILED;
    }
    if (const std::int32_t decoded = d->job->DecodePage(); decoded != 0) {
        d->read_error = decoded;
        return decoded;
    }
    const Raster& page = d->job->page();
    const Scale scale = ScaleOf(*d);
    const bool same_size = scale.asked == scale.scanned;
    // A page of another size than the first is cut or padded with white.
    const std::int32_t y = scale.ToPage(d->line);
    const bool inside = y < page.height;
    const std::uint8_t* row = inside ? page.Row(y) : nullptr;
    const std::int32_t present = inside ? std::min(w, scale.FromPage(page.width)) : 0;
    const auto x_on_page = [&](std::int32_t x) { return same_size ? x : scale.ToPage(x); };
    if (color == 2 && same_size) {
        // A colour page at the asked resolution is copied as it is.
        std::memcpy(buffer, row, static_cast<std::size_t>(present) * 3);
        std::memset(buffer + present * 3, 255, static_cast<std::size_t>(w - present) * 3);
    } else {
        PackLine(
            color, w, present,
            [&](std::int32_t x, std::uint8_t* rgb) { std::memcpy(rgb, row + 3 * x_on_page(x), 3); },
            [&](std::int32_t x) { return GreyAt(page, row, x_on_page(x)); }, buffer);
    }
    ++d->line;
    if (delivered != nullptr) {
        *delivered = line_bytes;
    }
    return 0;
}

std::int32_t WsdDrv_GetNextPushStatus(void* handle) {
    WsdDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->line = 0;
    return d->job->NextPage();
}

// The device's JPEG when it is the page the rows make: the size of the
// job's first page, scanned at the asked resolution, in the job's colour
// (a black-and-white job's rows are thresholded here).
std::int32_t WsdDrv_GetPageFile(void* handle, const unsigned char** bytes, std::int32_t* size,
                                std::int32_t* format) {
    WsdDevice* d = Device(handle);
    if (d == nullptr || bytes == nullptr || size == nullptr || format == nullptr ||
        d->job->pages() == 0 || d->read_error != 0) {
        return SCANDRV_RESULT_FAILED;
    }
    const std::string_view jpeg = d->job->page_jpeg();
    const Scale scale = ScaleOf(*d);
    const int components = d->request.color == 2 ? 3 : (d->request.color == 1 ? 1 : 0);
    if (jpeg.empty() || scale.asked != scale.scanned || d->job->page_width() != d->page_width ||
        d->job->page_height() != d->page_height || d->job->page_jpeg_components() != components ||
        jpeg.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return SCANDRV_RESULT_FAILED;
    }
    *bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    *size = static_cast<std::int32_t>(jpeg.size());
    *format = SCANDRV_PAGE_FILE_JPEG;
    return 0;
}

std::int32_t WsdDrv_GetCurScanLineNum(void* handle, std::int32_t* line) {
    WsdDevice* d = Device(handle);
    if (d == nullptr || line == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    *line = d->line;
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const BackendFunctions* BrelvinWsdBackend() {
    static constexpr BackendFunctions kFunctions{
        WsdDrv_Open,
        WsdDrv_Open,
        WsdDrv_Close,
        WsdDrv_SetScanParameter,
        WsdDrv_GetScanParameter,
        WsdDrv_StartScan,
        WsdDrv_AbortScan,
        WsdDrv_ReadScanData,
        NoAdjustment,
        WsdDrv_GetNextPushStatus,
        WsdDrv_GetCurScanLineNum,
        NoTransferSize,
        NoNotifications,
        nullptr,  // the back-side rotation is the library's
        WsdDrv_GetPageFile,
    };
    return &kFunctions;
}

}  // namespace brelvin::drivers
