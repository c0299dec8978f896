/*
 * Wraps the calls into a scanner driver library around one device connection, and turns the
 * driver's line-by-line output into rows laid out for a BMP page. A job loads the library, opens
 * the device, starts a scan and then reads blocks until the page is reported done. StartScan fixes
 * the page geometry and the line buffer that ReadData relies on, so the order matters. Driver
 * notifications arrive through a free function that stores a state and may close the duplex
 * prompt. One mutex guards the handle and the entry points against an abort from another thread.
 */
#include "scan/scanner.h"

#include <algorithm>
#include <cstring>

#include "platform/debug_output.h"
#include "scan/manual_duplex.h"
#include "scan/transfer_callback.h"

namespace brelvin {

extern "C" std::int32_t myScanCallBack(void* context, std::int32_t code) {
    auto* notifications = static_cast<ScanNotifications*>(context);
    if (notifications == nullptr) {
        return 0;
    }
    // The pointer is loaded once, so the test and the call use the same prompt even if another
    // thread clears it in between.
    const auto close_prompt = [notifications] {
        if (CManualDuplexDlg* prompt = notifications->prompt.load()) {
            prompt->PostClose();
        }
    };
    switch (code) {
        case 2:
            notifications->m_nScanNotify = 1;
            break;
        case 3:
            notifications->m_nScanNotify = 2;
            break;
        case SCANDRV_NOTIFY_START_MANUAL_DUPLEX_WAIT:
            notifications->m_nScanNotify = 5;
            platform::DebugOutput("myScanCallBack: eScnrNotify_startMannalDuplexWait");
            break;
        case SCANDRV_NOTIFY_END_MANUAL_DUPLEX_WAIT:
            // The state is stored before the prompt is asked to close, because the runner reads it
            // once the prompt is gone and would otherwise still find 5.
            notifications->m_nScanNotify = 6;
            platform::DebugOutput("myScanCallBack: eScnrNotify_endMannalDuplexWait");
            close_prompt();
            break;
        case SCANDRV_NOTIFY_END_JOB:
            notifications->m_nScanNotify = 7;
            platform::DebugOutput("myScanCallBack: eScnrNotify_endjob");
            close_prompt();
            break;
        case SCANDRV_NOTIFY_ABORT:
            notifications->m_nScanNotify = 7;
            platform::DebugOutput("myScanCallBack: eScnrNotify_abort");
            close_prompt();
            break;
        default:
            break;
    }
    return 0;
}

CScanner::~CScanner() {
    UnloadDriver();
}

// With no lines left in the geometry, a later ReadData answers 201 without calling the driver, so
// a caller has to act on the first error it gets.
void CScanner::ZeroGeometry() {
    m_nCurLine = 0;
    m_geometry = PageGeometry{};
}

std::int32_t CScanner::LoadDriver(const std::string& path) {
    UnloadDriver();
    if (!library_.Load(path)) {
        platform::DebugOutput(path);
        platform::DebugOutput(library_.LastErrorText());
        platform::DebugOutput("can not init Devmon interfaces");
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    DriverFunctions functions{};
    if (const std::string missing = ResolveDriverFunctions(library_, &functions);
        !missing.empty()) {
        platform::DebugOutput("driver library lacks " + missing + ": " + path);
        // The library did load, so it is dropped again: IsLoaded must be true only when the
        // required entry points can be called.
        UnloadDriver();
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    std::lock_guard lock(handle_mutex_);
    driver_ = functions;
    return SCAN_RESULT_OK;
}

void CScanner::UnloadDriver() {
    // Close locks handle_mutex_ itself and std::mutex is not recursive, so it has to run before
    // the lock below. It also needs the driver's close entry point, which is cleared further down.
    Close();
    // An abort from another thread takes the lock too, so it never calls
    // into a library that is going away.
    std::lock_guard lock(handle_mutex_);
    driver_ = DriverFunctions{};
    library_.Unload();
}

std::int32_t CScanner::Open(const char* device_path, std::int32_t bOpen) {
    if (!library_.IsLoaded()) {
        platform::DebugOutput("error:m_hVORN = NULL");
        return SCAN_RESULT_FAILED;
    }
    if (m_bOpened) {
        Close();
    }
    // An earlier connection is already closed here, so bOpen 0 ends it and still returns -1.
    if (bOpen == 0) {
        return SCAN_RESULT_FAILED;
    }
    std::int32_t result = 0;
    {
        std::lock_guard lock(handle_mutex_);
        if (flags_.platform_c) {
            result = driver_.open_c(device_path, &m_hDevice);
            platform::DebugOutput("CScanner:: DevMon_Open_C_()");
        } else {
            result = driver_.open(device_path, &m_hDevice);
        }
        // Only a result of 0 makes the handle usable; the other methods test m_bOpened, not
        // m_hDevice.
        m_bOpened = (result == 0);
    }
    ZeroGeometry();
    return result;
}

std::int32_t CScanner::SetScanParameterEx(const ScanParameters& p) {
    if (!library_.IsLoaded() || !m_bOpened) {
        return SCAN_RESULT_FAILED;
    }
    std::int32_t a = 18;
    std::int32_t b = 72;
    if (flags_.merro_a3 || flags_.tevin || flags_.kl7743) {
        a = 10;
    }
    if (flags_.kl7743) {
        b = -1;
    }
    unsigned char block1[16] = {};
    unsigned char block2[16] = {};
    unsigned char block3[16] = {};
    driver_.set_scan_parameter_adj(m_hDevice, block1, block2, block3, a, b, 0, 0);

    // Offsets go from dots at the scan resolution to 1200 per inch: nLeft 150 at 300 dpi becomes
    // 600. A resolution of 0 gives offset 0 instead of a division by zero.
    const std::int32_t left = p.nXRes != 0 ? p.nLeft * 1200 / p.nXRes : 0;
    const std::int32_t top = p.nYRes != 0 ? p.nTop * 1200 / p.nYRes : 0;
    std::int32_t width = p.nWidth;
    std::int32_t height = p.nHeight;
    // Caps the size at about 8.5 by 11.7 inches in 1200ths. The driver is sent edges, not sizes,
    // so with left 600 a width of 12000 is cut to 10205 and the right edge becomes 10805.
    if (p.nSource == 0 && !flags_.merro_a3) {
        width = std::min(width, 10205);
        height = std::min(height, 14031);
    }
    return driver_.set_scan_parameter(m_hDevice, p.nXRes, p.nYRes, p.nColor, left, top,
                                      left + width, top + height, p.nLevel, p.nSource);
}

// Each failure once the device is known to be open aborts the driver before returning, and the
// member geometry changes only after all checks have passed.
std::int32_t CScanner::StartScan(ScanParameters& p) {
    if (!library_.IsLoaded() || !m_bOpened) {
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    std::int32_t r = SetScanParameterEx(p);
    if (r != 0) {
        platform::DebugOutput("SetScanParameterEx fail:" + std::to_string(r));
        driver_.abort_scan(m_hDevice);
        return r;
    }
    r = driver_.get_scan_parameter(m_hDevice, &p.nPixelsPerLine, &p.nLines);
    if (r != 0) {
        driver_.abort_scan(m_hDevice);
        return r;
    }
    const std::uint32_t bits = BitsPerPixelForColor(p.nColor);
    if (bits == 0) {
        driver_.abort_scan(m_hDevice);
        return SCAN_RESULT_FAILED;
    }
    // A line size no scanner has would make the line buffer absurd (a
    // negative one reads as four billion pixels): the scan fails instead.
    if (p.nPixelsPerLine <= 0 || p.nPixelsPerLine > kMaxPixelsPerLine) {
        platform::DebugOutput("driver reports " + std::to_string(p.nPixelsPerLine) +
                              " pixels per line: refused");
        driver_.abort_scan(m_hDevice);
        return SCAN_RESULT_FAILED;
    }
    m_nCurLine = 0;
    m_geometry = ComputePageGeometry(p, bits);
    // ReadData tells the driver it may write driver_line_bytes here, so the buffer must be sized
    // from the same geometry.
    line_buffer_.assign(m_geometry.driver_line_bytes, 0);
    driver_.start_scan(m_hDevice);
    return SCAN_RESULT_OK;
}

// Fills the buffer with whole rows, one driver call per row. The byte count is set only after the
// full block has arrived, so a failure midway reports 0 bytes even if some rows were copied.
std::int32_t CScanner::ReadData(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* bytes,
                                std::int32_t* percent) {
    if (!library_.IsLoaded() || !m_bOpened || buffer == nullptr || bytes == nullptr ||
        percent == nullptr || size == 0) {
        return SCAN_RESULT_FAILED;
    }
    *bytes = 0;
    *percent = 0;
    const PageGeometry& g = m_geometry;
    if (m_nCurLine >= g.total_lines) {
        platform::DebugOutput("WIA_STATUS_END_OF_MEDIA ");
        return SCAN_RESULT_PAGE_DONE;
    }
    // Rounds down to whole rows: 65536 bytes with 1000-byte rows gives 65000, or 65 rows. If only
    // 20 lines remain, the next step lowers it to 20000. That product is taken in 64 bits because
    // a large page can exceed 32.
    std::uint64_t block = g.bytes_per_line != 0 ? size - size % g.bytes_per_line : 0;
    block = std::min<std::uint64_t>(
        block, static_cast<std::uint64_t>(g.total_lines - m_nCurLine) * g.bytes_per_line);
    // At least one line remains here, so this means a buffer shorter than one row or a row length
    // of 0.
    if (block == 0) {
        driver_.abort_scan(m_hDevice);
        ZeroGeometry();
        return SCAN_RESULT_FAILED;
    }
    const auto rows = static_cast<std::uint32_t>(block / g.bytes_per_line);
    // A driver line that fits in the row is read straight into it; a longer
    // one goes through the line buffer and is cut to the row.
    const bool line_fits_row = g.driver_line_bytes <= g.bytes_per_line;
    for (std::uint32_t i = 0; i < rows; ++i) {
        std::uint8_t* row = buffer + static_cast<std::size_t>(i) * g.bytes_per_line;
        std::int32_t delivered = 0;
        const std::int32_t r =
            driver_.read_scan_data(m_hDevice, line_fits_row ? row : line_buffer_.data(),
                                   static_cast<std::int32_t>(g.driver_line_bytes), &delivered);
        if (r != 0) {
            driver_.abort_scan(m_hDevice);
            ZeroGeometry();
            return r;
        }
        if (line_fits_row) {
            // Clears the row's tail, which may hold bytes of an earlier block: a 310-byte line in
            // a 312-byte row gets 2 zero bytes.
            std::memset(row + g.driver_line_bytes, 0, g.bytes_per_line - g.driver_line_bytes);
        } else {
            FillRow(g, line_buffer_.data(), row);
        }
    }
    *bytes = static_cast<std::uint32_t>(block);
    m_nCurLine += rows;
    // BMP stores 24-bit pixels blue first, so the order is swapped in place once all rows are in.
    if (g.bits_per_pixel == 24) {
        SwapRedBlue(rows, buffer, g.bytes_per_line, g.pixels_per_line);
    }
    *percent = static_cast<std::int32_t>(static_cast<double>(m_nCurLine) /
                                         static_cast<double>(g.total_lines) * 100.0);
    return SCAN_RESULT_OK;
}

std::int32_t CScanner::AbortScan() {
    if (!library_.IsLoaded() || !m_bOpened) {
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    std::int32_t result = 0;
    {
        std::lock_guard lock(handle_mutex_);
        result = driver_.abort_scan(m_hDevice);
    }
    ZeroGeometry();
    return result;
}

// ReadData does not hold this mutex, so the abort gets through while a read is blocked. Close and
// UnloadDriver do take it, so the handle and library stay valid during the call.
void CScanner::AbortScanFromOtherThread() {
    std::lock_guard lock(handle_mutex_);
    if (driver_.abort_scan != nullptr && m_bOpened) {
        driver_.abort_scan(m_hDevice);
    }
}

void CScanner::Close() {
    std::lock_guard lock(handle_mutex_);
    if (library_.IsLoaded() && m_bOpened) {
        driver_.close(m_hDevice);
    }
    m_bOpened = false;
}

// The driver keeps a raw pointer, so the notifications must outlive the connection. Without an
// open device this does nothing, so it has to follow Open.
void CScanner::RegisterNotifications(ScanNotifications* notifications) {
    if (driver_.set_call_back_fun != nullptr && m_bOpened) {
        driver_.set_call_back_fun(m_hDevice, myScanCallBack, notifications);
    }
}

// Takes no device handle, so unlike the registration it also works before Open.
void CScanner::SetBackRotation(std::int32_t back_rotation) {
    if (driver_.set_back_rotation != nullptr) {
        driver_.set_back_rotation(back_rotation);
    }
}

std::int32_t CScanner::GetNextPushStatus() {
    if (driver_.get_next_push_status == nullptr || !m_bOpened) {
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    return driver_.get_next_push_status(m_hDevice);
}

// The span points into the driver's memory without a copy. The size is checked as a signed number
// first, since a negative one would become huge in the cast.
std::span<const std::uint8_t> CScanner::DevicePageFile() {
    if (driver_.get_page_file == nullptr || !m_bOpened) {
        return {};
    }
    const unsigned char* bytes = nullptr;
    std::int32_t size = 0;
    std::int32_t format = 0;
    if (driver_.get_page_file(m_hDevice, &bytes, &size, &format) != 0 || bytes == nullptr ||
        size <= 0 || format != SCANDRV_PAGE_FILE_JPEG) {
        return {};
    }
    return {bytes, static_cast<std::size_t>(size)};
}

std::uint32_t CScanner::MakeBmpHeader(std::uint8_t* buffer) const {
    // The namespace is needed: the member of the same name hides the free function.
    return brelvin::MakeBmpHeader(m_geometry, buffer);
}

}  // namespace brelvin
