// CScanner: the scanner driver library and one connection to a device.
//
// The library is loaded by path, its entry points resolved by name once.
// Every call except AbortScanFromOtherThread runs on the scan thread (or on
// the main thread while no scan thread exists). The page geometry is valid
// from StartScan until an abort or a failed read zeroes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "brelvin_scandrv.h"
#include "platform/dynamic_library.h"
#include "scan/page_geometry.h"
#include "scan/scan_request.h"

namespace brelvin {

// The last notification the driver sent, as a state: 1 (code 2), 2 (code 3),
// 5 (manual-duplex wait starts), 6 (turnover done), 7 (job ended or aborted).
// Written by the driver's notification, read by the runner after the prompt.
extern std::atomic<std::int32_t> g_nScanNotify;

// The notification procedure registered with the driver. Records the code
// and, for codes 8, 9 and 11, asks the manual-duplex prompt to close. Safe
// on any thread. Returns 0.
extern "C" std::int32_t myScanCallBack(void* context, std::int32_t code);

class CScanner {
public:
    CScanner() = default;
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Loads the library at `path` and resolves its entry points: 0, or -3
    // when it does not load or lacks a required entry point.
    std::int32_t LoadDriver(const std::string& path);
    void UnloadDriver();
    bool IsLoaded() const { return library_.IsLoaded(); }
    bool IsOpened() const { return m_bOpened.load(); }

    // Opens a connection to the device: 0, -1 (no library, or bOpen 0) or
    // the driver's code.
    std::int32_t Open(const char* device_path, std::int32_t bOpen);

    // Sends the adjustment values and the scan parameters: 0, -1 or the
    // driver's code.
    std::int32_t SetScanParameterEx(const ScanParameters& params);

    // Sets the parameters, reads back the geometry and starts the scan:
    // 0, -3, -1 or the driver's code. Writes nPixelsPerLine and nLines.
    std::int32_t StartScan(ScanParameters& params);

    // Reads whole rows into `buffer`: 0 (a block was read; `bytes` and
    // `percent` set), 201 (the page is complete), -1 (bad argument, no
    // connection, or a block smaller than one row) or the driver's code.
    std::int32_t ReadData(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* bytes,
                          std::int32_t* percent);

    // Aborts the scan and zeroes the geometry: the driver's result, or -3
    // without a connection. Scan thread only.
    std::int32_t AbortScan();

    // Asks the driver to abort while the scan thread may be inside a read
    // (the cancel button of some models). Leaves the geometry alone: the scan
    // thread's next read fails and takes the usual failure path.
    void AbortScanFromOtherThread();

    // Closes the connection when one is open.
    void Close();

    // Registers myScanCallBack and passes the back-side rotation, each only
    // when the library has the entry point.
    void RegisterNotifications(void* context);
    void SetBackRotation(std::int32_t back_rotation);

    std::int32_t GetNextPushStatus();

    // Writes the page's BMP header into `buffer`; returns its length.
    std::uint32_t MakeBmpHeader(std::uint8_t* buffer) const;

    const PageGeometry& geometry() const { return m_geometry; }
    std::uint32_t current_line() const { return m_nCurLine; }
    void StartPage() { m_nCurLine = 0; }

private:
    void ZeroGeometry();

    std::uint32_t m_nCurLine = 0;
    PageGeometry m_geometry;
    platform::DynamicLibrary library_;  // m_hVORN
    std::atomic<bool> m_bOpened{false};
    // Keeps Close and an abort from another thread from using the handle at
    // the same time.
    std::mutex handle_mutex_;
    std::vector<std::uint8_t> line_buffer_;

    ScanDrv_Open_Fn open_ = nullptr;
    ScanDrv_Open_Fn open_c_ = nullptr;
    ScanDrv_Close_Fn close_ = nullptr;
    ScanDrv_SetScanParameter_Fn set_scan_parameter_ = nullptr;
    ScanDrv_GetScanParameter_Fn get_scan_parameter_ = nullptr;
    ScanDrv_StartScan_Fn start_scan_ = nullptr;
    ScanDrv_AbortScan_Fn abort_scan_ = nullptr;
    ScanDrv_ReadScanData_Fn read_scan_data_ = nullptr;
    ScanDrv_SetScanParameterAdj_Fn set_scan_parameter_adj_ = nullptr;
    ScanDrv_GetNextPushStatus_Fn get_next_push_status_ = nullptr;
    ScanDrv_GetCurScanLineNum_Fn get_cur_scan_line_num_ = nullptr;
    ScanDrv_GetCurTransferSize_Fn get_cur_transfer_size_ = nullptr;
    ScanDrv_SetCallBackFun_Fn set_call_back_fun_ = nullptr;
    ScanDrv_SetBackRotation_Fn set_back_rotation_ = nullptr;
    void* m_hDevice = nullptr;
};

}  // namespace brelvin
