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
#include <span>
#include <string>
#include <vector>

#include "config/model_flags.h"
#include "platform/dynamic_library.h"
#include "scan/driver_functions.h"
#include "scan/page_geometry.h"
#include "scan/scan_request.h"

namespace brelvin {

class CManualDuplexDlg;

// What the driver's notifications of one job change.
struct ScanNotifications {
    // The last notification, as a state: 1 (code 2), 2 (code 3), 5
    // (manual-duplex wait starts), 6 (turnover done), 7 (job ended or
    // aborted). Read by the runner after the prompt.
    std::atomic<std::int32_t> m_nScanNotify{0};
    // The prompt that codes 8, 9 and 11 close; set before the connection
    // is opened, so before any notification can come.
    std::atomic<CManualDuplexDlg*> prompt{nullptr};
};

// The notification procedure registered with the driver; `context` is the
// job's ScanNotifications. Records the code and, for codes 8, 9 and 11,
// asks the manual-duplex prompt to close. Safe on any thread. Returns 0.
extern "C" std::int32_t myScanCallBack(void* context, std::int32_t code);

class CScanner {
  public:
    CScanner() = default;
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Loads the library at `path` and resolves its entry points: 0, or -3
    // when it does not load or lacks a required entry point (the debug
    // output names it).
    [[nodiscard]] std::int32_t LoadDriver(const std::string& path);
    void UnloadDriver();
    [[nodiscard]] bool IsLoaded() const { return library_.IsLoaded(); }
    [[nodiscard]] bool IsOpened() const { return m_bOpened.load(); }

    // The model of the job's package: how the device is opened and which
    // adjustment values it is sent.
    void SetModelFlags(ModelFlags flags) { flags_ = flags; }

    // Opens a connection to the device: 0, -1 (no library, or bOpen 0) or
    // the driver's code.
    [[nodiscard]] std::int32_t Open(const char* device_path, std::int32_t bOpen);

    // Sends the adjustment values and the scan parameters: 0, -1 or the
    // driver's code.
    [[nodiscard]] std::int32_t SetScanParameterEx(const ScanParameters& params);

    // Sets the parameters, reads back the geometry and starts the scan:
    // 0, -3, -1 or the driver's code. Writes nPixelsPerLine and nLines.
    [[nodiscard]] std::int32_t StartScan(ScanParameters& params);

    // Reads whole rows into `buffer`: 0 (a block was read; `bytes` and
    // `percent` set), 201 (the page is complete), -1 (bad argument, no
    // connection, or a block smaller than one row) or the driver's code.
    [[nodiscard]] std::int32_t ReadData(std::uint8_t* buffer, std::uint32_t size,
                                        std::uint32_t* bytes, std::int32_t* percent);

    // Aborts the scan and zeroes the geometry: the driver's result, or -3
    // without a connection. Scan thread only.
    std::int32_t AbortScan();

    // Asks the driver to abort while the scan thread may be inside a read
    // (the cancel button of some models). Leaves the geometry alone: the scan
    // thread's next read fails and takes the usual failure path.
    void AbortScanFromOtherThread();

    // Closes the connection when one is open.
    void Close();

    // Registers myScanCallBack for `notifications` and passes the back-side
    // rotation, each only when the library has the entry point.
    void RegisterNotifications(ScanNotifications* notifications);
    void SetBackRotation(std::int32_t back_rotation);

    [[nodiscard]] std::int32_t GetNextPushStatus();

    // The current page as the device encoded it, when the driver offers
    // one (ScanDrv_GetPageFile) in a format the engine takes (JPEG); empty
    // otherwise. Valid until the next page, an abort or Close.
    [[nodiscard]] std::span<const std::uint8_t> DevicePageFile();

    // Writes the page's BMP header into `buffer`; returns its length.
    std::uint32_t MakeBmpHeader(std::uint8_t* buffer) const;

    const PageGeometry& geometry() const { return m_geometry; }
    std::uint32_t current_line() const { return m_nCurLine; }
    void StartPage() { m_nCurLine = 0; }

  private:
    void ZeroGeometry();

    std::uint32_t m_nCurLine = 0;
    PageGeometry m_geometry;
    ModelFlags flags_;
    platform::DynamicLibrary library_;  // m_hVORN
    std::atomic<bool> m_bOpened{false};
    // Keeps Close, unloading and an abort from another thread from using
    // the handle or the entry points at the same time.
    std::mutex handle_mutex_;
    std::vector<std::uint8_t> line_buffer_;
    DriverFunctions driver_{};
    void* m_hDevice = nullptr;
};

}  // namespace brelvin
