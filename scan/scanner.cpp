#include "scan/scanner.h"

#include <algorithm>
#include <cstring>

#include "app/model_flags.h"
#include "platform/debug_output.h"
#include "scan/manual_duplex.h"
#include "scan/transfer_callback.h"

namespace brelvin {

std::atomic<std::int32_t> g_nScanNotify{0};

extern "C" std::int32_t myScanCallBack(void* /*context*/, std::int32_t code) {
    switch (code) {
        case 2: g_nScanNotify = 1; break;
        case 3: g_nScanNotify = 2; break;
        case SCANDRV_NOTIFY_START_MANUAL_DUPLEX_WAIT:
            g_nScanNotify = 5;
            platform::DebugOutput("myScanCallBack: eScnrNotify_startMannalDuplexWait");
            break;
        case SCANDRV_NOTIFY_END_MANUAL_DUPLEX_WAIT:
            g_nScanNotify = 6;
            platform::DebugOutput("myScanCallBack: eScnrNotify_endMannalDuplexWait");
            GetManualDuplexDlg().PostClose();
            break;
        case SCANDRV_NOTIFY_END_JOB:
            g_nScanNotify = 7;
            platform::DebugOutput("myScanCallBack: eScnrNotify_endjob");
            GetManualDuplexDlg().PostClose();
            break;
        case SCANDRV_NOTIFY_ABORT:
            g_nScanNotify = 7;
            platform::DebugOutput("myScanCallBack: eScnrNotify_abort");
            GetManualDuplexDlg().PostClose();
            break;
        default: break;
    }
    return 0;
}

CScanner::~CScanner() { UnloadDriver(); }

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
    open_ = library_.Function<ScanDrv_Open_Fn>("ScanDrv_Open");
    open_c_ = library_.Function<ScanDrv_Open_Fn>("ScanDrv_Open_C");
    close_ = library_.Function<ScanDrv_Close_Fn>("ScanDrv_Close");
    set_scan_parameter_ = library_.Function<ScanDrv_SetScanParameter_Fn>("ScanDrv_SetScanParameter");
    get_scan_parameter_ = library_.Function<ScanDrv_GetScanParameter_Fn>("ScanDrv_GetScanParameter");
    start_scan_ = library_.Function<ScanDrv_StartScan_Fn>("ScanDrv_StartScan");
    abort_scan_ = library_.Function<ScanDrv_AbortScan_Fn>("ScanDrv_AbortScan");
    read_scan_data_ = library_.Function<ScanDrv_ReadScanData_Fn>("ScanDrv_ReadScanData");
    set_scan_parameter_adj_ =
        library_.Function<ScanDrv_SetScanParameterAdj_Fn>("ScanDrv_SetScanParameterAdj");
    get_next_push_status_ =
        library_.Function<ScanDrv_GetNextPushStatus_Fn>("ScanDrv_GetNextPushStatus");
    get_cur_scan_line_num_ =
        library_.Function<ScanDrv_GetCurScanLineNum_Fn>("ScanDrv_GetCurScanLineNum");
    get_cur_transfer_size_ =
        library_.Function<ScanDrv_GetCurTransferSize_Fn>("ScanDrv_GetCurTransferSize");
    set_call_back_fun_ = library_.Function<ScanDrv_SetCallBackFun_Fn>("ScanDrv_SetCallBackFun");
    set_back_rotation_ = library_.Function<ScanDrv_SetBackRotation_Fn>("ScanDrv_SetBackRotation");
    const bool complete = open_ && open_c_ && close_ && set_scan_parameter_ &&
                          get_scan_parameter_ && start_scan_ && abort_scan_ && read_scan_data_ &&
                          set_scan_parameter_adj_ && get_next_push_status_ &&
                          get_cur_scan_line_num_ && get_cur_transfer_size_;
    if (!complete) {
        UnloadDriver();
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    return SCAN_RESULT_OK;
}

void CScanner::UnloadDriver() {
    if (library_.IsLoaded()) {
        Close();
        library_.Unload();
    }
    open_ = open_c_ = nullptr;
    close_ = nullptr;
    set_scan_parameter_ = nullptr;
    get_scan_parameter_ = nullptr;
    start_scan_ = nullptr;
    abort_scan_ = nullptr;
    read_scan_data_ = nullptr;
    set_scan_parameter_adj_ = nullptr;
    get_next_push_status_ = nullptr;
    get_cur_scan_line_num_ = nullptr;
    get_cur_transfer_size_ = nullptr;
    set_call_back_fun_ = nullptr;
    set_back_rotation_ = nullptr;
}

std::int32_t CScanner::Open(const char* device_path, std::int32_t bOpen) {
    if (!library_.IsLoaded()) {
        platform::DebugOutput("error:m_hVORN = NULL");
        return SCAN_RESULT_FAILED;
    }
    if (m_bOpened) {
        Close();
    }
    if (bOpen == 0) {
        return SCAN_RESULT_FAILED;
    }
    std::int32_t result = 0;
    {
        std::lock_guard lock(handle_mutex_);
        if (g_bIsPlatformC) {
            result = open_c_(device_path, &m_hDevice);
            platform::DebugOutput("CScanner:: DevMon_Open_C_()");
        } else {
            result = open_(device_path, &m_hDevice);
        }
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
    if (g_bIsMerroA3 || g_bIsTevin || g_bKL7743) {
        a = 10;
    }
    if (g_bKL7743) {
        b = -1;
    }
    unsigned char block1[16] = {};
    unsigned char block2[16] = {};
    unsigned char block3[16] = {};
    set_scan_parameter_adj_(m_hDevice, block1, block2, block3, a, b, 0, 0);

    const std::int32_t left = p.nXRes != 0 ? p.nLeft * 1200 / p.nXRes : 0;
    const std::int32_t top = p.nYRes != 0 ? p.nTop * 1200 / p.nYRes : 0;
    std::int32_t width = p.nWidth;
    std::int32_t height = p.nHeight;
    if (p.nSource == 0 && !g_bIsMerroA3) {
        width = std::min(width, 10205);
        height = std::min(height, 14031);
    }
    return set_scan_parameter_(m_hDevice, p.nXRes, p.nYRes, p.nColor, left, top, left + width,
                               top + height, p.nLevel, p.nSource);
}

std::int32_t CScanner::StartScan(ScanParameters& p) {
    if (!library_.IsLoaded() || !m_bOpened) {
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    std::int32_t r = SetScanParameterEx(p);
    if (r != 0) {
        platform::DebugOutput("SetScanParameterEx fail:" + std::to_string(r));
        abort_scan_(m_hDevice);
        return r;
    }
    r = get_scan_parameter_(m_hDevice, &p.nPixelsPerLine, &p.nLines);
    if (r != 0) {
        abort_scan_(m_hDevice);
        return r;
    }
    const std::uint32_t bits = BitsPerPixelForColor(p.nColor);
    if (bits == 0) {
        abort_scan_(m_hDevice);
        return SCAN_RESULT_FAILED;
    }
    // A line size no scanner has would make the line buffer absurd (a
    // negative one reads as four billion pixels): the scan fails instead.
    if (p.nPixelsPerLine <= 0 || p.nPixelsPerLine > kMaxPixelsPerLine) {
        platform::DebugOutput("driver reports " + std::to_string(p.nPixelsPerLine) +
                              " pixels per line: refused");
        abort_scan_(m_hDevice);
        return SCAN_RESULT_FAILED;
    }
    m_nCurLine = 0;
    m_geometry = ComputePageGeometry(p, bits);
    line_buffer_.assign(m_geometry.driver_line_bytes, 0);
    start_scan_(m_hDevice);
    return SCAN_RESULT_OK;
}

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
    std::uint64_t block = g.bytes_per_line != 0 ? size - size % g.bytes_per_line : 0;
    block = std::min<std::uint64_t>(
        block, static_cast<std::uint64_t>(g.total_lines - m_nCurLine) * g.bytes_per_line);
    if (block == 0) {
        abort_scan_(m_hDevice);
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
            read_scan_data_(m_hDevice, line_fits_row ? row : line_buffer_.data(),
                            static_cast<std::int32_t>(g.driver_line_bytes), &delivered);
        if (r != 0) {
            abort_scan_(m_hDevice);
            ZeroGeometry();
            return r;
        }
        if (line_fits_row) {
            std::memset(row + g.driver_line_bytes, 0, g.bytes_per_line - g.driver_line_bytes);
        } else {
            FillRow(g, line_buffer_.data(), row);
        }
    }
    *bytes = static_cast<std::uint32_t>(block);
    m_nCurLine += rows;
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
        result = abort_scan_(m_hDevice);
    }
    ZeroGeometry();
    return result;
}

void CScanner::AbortScanFromOtherThread() {
    std::lock_guard lock(handle_mutex_);
    if (abort_scan_ != nullptr && m_bOpened) {
        abort_scan_(m_hDevice);
    }
}

void CScanner::Close() {
    std::lock_guard lock(handle_mutex_);
    if (library_.IsLoaded() && m_bOpened) {
        close_(m_hDevice);
    }
    m_bOpened = false;
}

void CScanner::RegisterNotifications(void* context) {
    if (set_call_back_fun_ != nullptr && m_bOpened) {
        set_call_back_fun_(m_hDevice, myScanCallBack, context);
    }
}

void CScanner::SetBackRotation(std::int32_t back_rotation) {
    if (set_back_rotation_ != nullptr) {
        set_back_rotation_(back_rotation);
    }
}

std::int32_t CScanner::GetNextPushStatus() {
    if (get_next_push_status_ == nullptr || !m_bOpened) {
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }
    return get_next_push_status_(m_hDevice);
}

std::uint32_t CScanner::MakeBmpHeader(std::uint8_t* buffer) const {
    return brelvin::MakeBmpHeader(m_geometry, buffer);
}

}  // namespace brelvin
