// CScanUtility: the scan job runner. It loads the scanner driver library at
// start-up and runs one push-scan job on a thread of its own.
//
//            InitDriver                StartScanThread
//   [idle] ------------> [idle, driver] --------------> [running] --+
//                                                          |        |
//        thread ends (main thread's RunUntil returns) <----+        |
//                  |                                                |
//                  v                      destructor: m_bTerminate, |
//             [finished] --> destroyed <-- join without time limit -+
//
// The job on the scan thread (Scan):
//
//   open --fail--> report error, return (no end of transfer)
//    |
//   parameters --refused--> return (nothing sent; device left open)
//    |
//   folder / space check --fail--> finish(err)
//    |
//   +-> page start -> terminate? folder? space? -> stream -> header
//   |     -> blocks (progress after each; 202 = cancelled) -> page done
//   |     -> end of stream -> next-page decision
//   |          0: next page          24: duplex prompt -> 6: next page
//   +----------+                           otherwise finish(0)
//              other: finish(0)   (C platform: 13 polls every 500 ms)
//
//   finish(err): abort if err, close, report err, end of transfer
//
// Threading: InitDriver, StartScanThread, WaitForScanThread and the
// destructor run on the main thread; Scan on the scan thread. m_bTerminate
// and the "running" state are atomics; no lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "scan/scanner.h"

namespace brelvin {

struct ScanRequest;
class UserInterface;

// Block size in bytes for a horizontal resolution.
[[nodiscard]] std::uint32_t BlockSizeForResolution(std::int32_t x_dpi);

// Free bytes a page needs: twice the raw page at 1200 dpi plus 300 MiB.
std::uint64_t RequiredDiskSpace(std::int32_t color, std::int32_t width, std::int32_t height);

// True when the volume holding `folder` has RequiredDiskSpace free (or the
// free space cannot be told).
[[nodiscard]] bool CheckDiskSpace(const std::string& folder, std::int32_t color, std::int32_t width,
                                  std::int32_t height);

class CScanUtility {
  public:
    CScanUtility() = default;
    ~CScanUtility();
    CScanUtility(const CScanUtility&) = delete;
    CScanUtility& operator=(const CScanUtility&) = delete;

    // Loads the driver library at `path`. A failure shows up later, when the
    // job opens the device; the result is for tests.
    std::int32_t InitDriver(const std::string& path);

    // Starts the job on its own thread; true when the thread runs. The
    // request must stay valid until the thread has ended.
    [[nodiscard]] bool StartScanThread(ScanRequest* request);

    // Main thread: keeps `ui` responsive until the scan thread has ended,
    // then joins it. Returns at once when no thread was started.
    void WaitForScanThread(UserInterface* ui);

    // The whole job; runs on the scan thread (tests call it directly).
    std::int32_t Scan(ScanRequest* request);

    // The driver's notifications of the current job.
    const ScanNotifications& notifications() const { return notifications_; }

    // Pages before a manual-duplex turnover; the transfer callback hears of
    // each change (SetOddPageCount).
    std::int32_t m_nOddPageCount = 0;
    CScanner m_scanner;

  private:
    static void ScanThreadProc(CScanUtility* runner, ScanRequest* request);
    [[nodiscard]] std::int32_t ScanJob(ScanRequest& request);
    [[nodiscard]] std::int32_t Finish(ScanRequest& request, std::int32_t err);
    // After an exception on the scan thread: the device is let go and the
    // job ends as a failed scan (message, end of transfer, thread exit).
    void EndFailedJob(ScanRequest& request);
    void SetOddPageCount(ScanRequest& request, std::int32_t pages);

    ScanNotifications notifications_;
    std::atomic<bool> m_bTerminate{false};
    std::atomic<bool> m_bThreadRunning{false};
    std::atomic<bool> thread_finished_{false};
    std::atomic<UserInterface*> waiting_ui_{nullptr};  // set while the main thread waits
    // Last, so that it is joined before anything it uses goes away.
    std::jthread m_hThread;
};

}  // namespace brelvin
