/*
 * Runs one scan job on its own thread and tells the job's callback about each step.
 * StartScanThread starts ScanThreadProc, which calls Scan and then ScanJob; the page loop there
 * fills the callback's PageStream, hands each page over and asks the driver whether another
 * follows. Progress, errors and page ends travel as messages through Send. Once scanning has
 * started, ScanJob leaves through Finish, while an exception leads to EndFailedJob. The thread
 * uses `request` by pointer, so it must live until WaitForScanThread or the destructor has joined
 * the thread.
 */
#include "scan/scan_utility.h"

#include <chrono>
#include <memory>
#include <span>

#include "platform/debug_output.h"
#include "platform/exception_barrier.h"
#include "platform/file_system.h"
#include "scan/device_page.h"
#include "scan/page_stream.h"
#include "scan/progress_dialog.h"
#include "scan/scan_request.h"
#include "scan/transfer_callback.h"
#include "scan/user_interface.h"

namespace brelvin {
namespace {

// Equals the largest block BlockSizeForResolution returns and exceeds the longest BMP header (1078
// bytes), so either fits. A larger block size needs a larger buffer too.
constexpr std::uint32_t kWorkingBufferBytes = 1048576;
constexpr auto kBusyPollInterval = std::chrono::milliseconds(500);

// Without a callback the reply is 0, which callers read as "go on". An error code travels in
// `status` of a TRANSFER_MSG_PROGRESS message.
std::int32_t Send(ScanRequest& request, std::int32_t message, std::int32_t percent = 0,
                  std::uint32_t bytes = 0, std::int32_t status = 0) {
    if (request.pCallback == nullptr) {
        return 0;
    }
    TransferData data{message, percent, bytes, status};
    return request.pCallback->TransferCallback(0, &data);
}

// True when the job should end at the next-page decision: no progress window
// to cancel from, or the user cancelled.
bool CancelledBetweenPages(ScanRequest& request) {
    CProgressDlg* dialog =
        request.pCallback != nullptr ? request.pCallback->GetProgressDialog() : nullptr;
    return dialog == nullptr || dialog->Cancelled() != 0;
}

// A push status that says the next sheet failed, not that the stack is done.
// Other statuses keep their old meaning, "no further page", so a driver that
// ends its jobs with a code of its own still ends them as a success.
bool IsFailureBetweenPages(std::int32_t status) {
    switch (status) {
        case SCANDRV_RESULT_CANCELLED:
        case SCANDRV_RESULT_NO_DEVICE:
        case SCANDRV_RESULT_JAMMED:
        case SCANDRV_RESULT_COVER_OPEN:
        case SCANDRV_RESULT_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::uint32_t BlockSizeForResolution(std::int32_t x_dpi) {
    if (x_dpi == 75 || x_dpi == 150) {
        return 131072;
    }
    if (x_dpi == 300) {
        return 262144;
    }
    return kWorkingBufferBytes;
}

std::uint64_t RequiredDiskSpace(std::int32_t color, std::int32_t width, std::int32_t height) {
    // Bits round up to whole bytes: 10 black-and-white pixels take (10 + 7) / 8 = 2. ScanJob
    // passes sizes in 1/1200 inch, so the estimate is that of a 1200 dpi page at any resolution:
    // grey, 10200 x 13200, needs 10200 x 13200 x 2 + 314572800 = 583852800 bytes. The 64-bit
    // `bits` keeps the products from overflowing.
    const std::int64_t bits = color == 0 ? 1 : (color == 1 ? 8 : 24);
    const std::int64_t row = (bits * width + 7) / 8;
    return static_cast<std::uint64_t>(row * height * 2) + 314572800ull;
}

bool CheckDiskSpace(const std::string& folder, std::int32_t color, std::int32_t width,
                    std::int32_t height) {
    std::uint64_t free_bytes = 0;
    // When the free space cannot be read, the job goes on instead of being refused as a full disk.
    if (!platform::FreeSpace(folder, &free_bytes)) {
        return true;
    }
    return RequiredDiskSpace(color, width, height) <= free_bytes;
}

CScanUtility::~CScanUtility() {
    platform::DebugOutput("~CScanUtility");
    // True only for a started thread nobody has waited for. It looks at m_bTerminate between
    // blocks and at page starts, so the join can last as long as a driver call. The driver is
    // unloaded after the join because the thread calls into it.
    if (m_bThreadRunning.exchange(false)) {
        m_bTerminate = true;
        if (m_hThread.joinable()) {
            m_hThread.join();
        }
    }
    m_scanner.UnloadDriver();
}

std::int32_t CScanUtility::InitDriver(const std::string& path) {
    return m_scanner.LoadDriver(path);
}

bool CScanUtility::StartScanThread(ScanRequest* request) {
    m_bTerminate = false;
    // Cleared before the thread exists; cleared later, it could wipe out the mark of a thread that
    // ended quickly, and WaitForScanThread would miss the end.
    thread_finished_ = false;
    try {
        m_hThread = std::jthread(&CScanUtility::ScanThreadProc, this, request);
    } catch (const std::system_error&) {
        platform::DebugOutput("Create Scan thread fail");
        return false;
    }
    m_bThreadRunning = true;
    return true;
}

void CScanUtility::WaitForScanThread(UserInterface* ui) {
    if (!m_bThreadRunning.load()) {
        return;
    }
    if (ui != nullptr) {
        waiting_ui_ = ui;
        ui->RunUntil([this] { return thread_finished_.load(); });
        waiting_ui_ = nullptr;
    }
    if (m_hThread.joinable()) {
        m_hThread.join();
    }
    m_bThreadRunning = false;
}

void CScanUtility::ScanThreadProc(CScanUtility* runner, ScanRequest* request) {
    platform::DebugOutput("begin Scan thread");
    if (request == nullptr) {
        platform::DebugOutput("ScanThreadProc false");
    } else {
        // Nothing thrown on this thread may end the process: the job ends
        // as a failed scan instead, and the main thread's wait still ends.
        const bool ended = platform::CatchAll("scan thread", false, [&] {
            runner->Scan(request);
            Send(*request, TRANSFER_MSG_THREAD_EXIT);
            return true;
        });
        if (!ended) {
            runner->EndFailedJob(*request);
        }
        platform::DebugOutput("ScanThreadProc end");
    }
    // Set before waiting_ui_ is read: a waiter that registers too late to be woken then finds the
    // flag already true.
    runner->thread_finished_ = true;
    // The user interface outlives the wait, and the wait outlives this call
    // (the waiting thread joins this one).
    if (UserInterface* ui = runner->waiting_ui_.load()) {
        ui->Wake();
    }
}

void CScanUtility::SetOddPageCount(ScanRequest& request, std::int32_t pages) {
    m_nOddPageCount = pages;
    if (request.pCallback != nullptr) {
        request.pCallback->SetOddPageCount(pages);
    }
}

std::int32_t CScanUtility::Scan(ScanRequest* request_ptr) {
    platform::DebugOutput("Start Scan thread scan");
    m_nOddPageCount = 0;
    if (request_ptr == nullptr) {
        platform::DebugOutput("CScanUtility::Scan false1");
        return SCAN_RESULT_NO_REQUEST;
    }
    ScanRequest& request = *request_ptr;
    SetOddPageCount(request, 0);
    // Cleared, and the prompt set, before ScanJob registers notifications_ with the driver, so a
    // value left by an earlier job cannot pass for an answer in this one.
    notifications_.m_nScanNotify = 0;
    notifications_.prompt =
        request.pCallback != nullptr ? request.pCallback->GetDuplexPrompt() : nullptr;
    m_scanner.SetModelFlags(request.flags);
    return ScanJob(request);
}

std::int32_t CScanUtility::ScanJob(ScanRequest& request) {
    ScanParameters& params = request.scanParams;

    // The exits up to and including a failed StartScan send only a progress message with the code
    // as its status, without TRANSFER_MSG_END_OF_TRANSFER. ScanThreadProc still sends
    // TRANSFER_MSG_THREAD_EXIT after them.
    std::int32_t r = m_scanner.Open(request.szDevicePath, request.bOpen);
    if (r != 0) {
        platform::DebugOutput("Scanner open fail");
        Send(request, TRANSFER_MSG_PROGRESS, 0, 0, r);
        return r;
    }
    m_scanner.RegisterNotifications(&notifications_);
    m_scanner.SetBackRotation(request.bBackRotation);
    if (!m_scanner.IsLoaded() || !m_scanner.IsOpened()) {
        platform::DebugOutput("Scanner start scan fail");
        m_scanner.Close();
        Send(request, TRANSFER_MSG_PROGRESS, 0, 0, SCAN_RESULT_DRIVER_UNUSABLE);
        return SCAN_RESULT_DRIVER_UNUSABLE;
    }

    std::int32_t pages = 0;
    r = m_scanner.StartScan(params);
    if (r != 0) {
        platform::DebugOutput("SetScanParameterEx fail:" + std::to_string(r));
        // Reported like a failure to open, so that a device that refuses the
        // job (cover open, no paper) says why instead of ending silently.
        Send(request, TRANSFER_MSG_PROGRESS, 0, 0, r);
        return r;
    }

    std::int32_t err = 0;
    if (!platform::IsDirectory(request.save_folder)) {
        err = SCAN_RESULT_NO_FOLDER;
    }
    // A full disk is reported ahead of a missing folder, as `err` is looked at only afterwards;
    // the checks in the page loop run the other way round.
    if (!CheckDiskSpace(request.save_folder, params.nColor, params.nWidth, params.nHeight)) {
        return Finish(request, SCAN_RESULT_DISK_FULL);
    }
    if (err == SCAN_RESULT_NO_FOLDER) {
        return Finish(request, err);
    }

    // One working buffer for the job: the header, then each block of rows
    // that does not fit in the page's memory. Left uninitialised: a page
    // read in place never touches most of it.
    const auto working = std::make_unique_for_overwrite<std::uint8_t[]>(kWorkingBufferBytes);
    const std::span<std::uint8_t> buffer(working.get(), kWorkingBufferBytes);
    const auto failure_exit = [&](std::int32_t code) {
        platform::DebugOutput("Scan thread fail: " + std::to_string(code));
        return Finish(request, code);
    };

    for (;;) {
        const std::uint32_t block_size = BlockSizeForResolution(params.nXRes);
        const std::int32_t page_start = Send(request, TRANSFER_MSG_PAGE_START);
        if (page_start != 0) {
            platform::DebugOutput("New page error");
            return Finish(request, page_start);
        }
        if (m_bTerminate) {
            platform::DebugOutput("Scan thread is terminated");
            return Finish(request, SCAN_RESULT_CANCELLED);
        }
        if (!platform::IsDirectory(request.save_folder)) {
            return Finish(request, SCAN_RESULT_NO_FOLDER);
        }
        if (!CheckDiskSpace(request.save_folder, params.nColor, params.nWidth, params.nHeight)) {
            return Finish(request, SCAN_RESULT_DISK_FULL);
        }
        PageStream* stream = nullptr;
        r = request.pCallback->GetPageStream(0, &stream);
        // The whole page is reserved up front so that appending never moves it.
        if (r == 0 && (stream == nullptr || !stream->Reserve(m_scanner.geometry().FileBytes()))) {
            r = SCAN_RESULT_NO_STREAM;
        }
        if (r != 0) {
            platform::DebugOutput("new stream fail");
            return Finish(request, r);
        }
        // The header goes in first because rows are appended behind it; page_bytes below counts
        // the row bytes alone.
        const std::uint32_t header = m_scanner.MakeBmpHeader(buffer.data());
        if (!stream->Write(buffer.data(), header)) {
            platform::DebugOutput("new stream fail");
            return Finish(request, SCAN_RESULT_NO_STREAM);
        }
        std::uint32_t page_bytes = 0;
        m_scanner.StartPage();

        std::uint32_t bytes = 0;
        std::int32_t percent = 0;
        // A block is read straight into the page's reserved memory when a
        // whole one fits there (a copy less per page), else into the working
        // buffer and written to the stream.
        bool in_place = false;
        // Each call sets in_place, bytes and percent for its own block, so they must be used
        // before the next call. At 300 dpi a block is 262144 bytes: with 300000 spare bytes it is
        // read in place, with 200000 it goes through the working buffer.
        const auto read_block = [&] {
            stream->SeekToEnd();
            in_place = stream->spare_bytes() >= block_size;
            return m_scanner.ReadData(in_place ? stream->SpareRoom() : buffer.data(), block_size,
                                      &bytes, &percent);
        };
        // Tried for each page before its rows are read. A kept JPEG does not skip the rows by
        // itself: the callback says whether it still needs them.
        const bool device_jpeg = TakeDeviceJpeg(m_scanner.DevicePageFile(), m_scanner.geometry(),
                                                params.nXRes, params.nYRes, stream);
        if (device_jpeg && !request.pCallback->NeedsPageRows(*stream)) {
            // The device's file is the page: its rows are neither read nor
            // decoded.
            stream->SetRowsNotRead();
            const std::int32_t reply = Send(request, TRANSFER_MSG_PROGRESS, 100, 0, 0);
            if (reply == SCAN_RESULT_CANCELLED) {
                platform::DebugOutput("Scan thread is cancel");
                return failure_exit(SCAN_RESULT_CANCELLED);
            }
            if (reply != 0) {
                return failure_exit(reply);
            }
            // Makes the loop below run zero times, so this page ends on the same path as one read
            // block by block.
            r = SCAN_RESULT_PAGE_DONE;
        } else {
            r = read_block();
        }
        while (r == 0) {
            if (m_bTerminate) {
                platform::DebugOutput("Scan thread is terminate2");
                return failure_exit(SCAN_RESULT_CANCELLED);
            }
            if (in_place ? stream->Commit(bytes)
                         : stream->SeekToEnd() && stream->Write(buffer.data(), bytes)) {
                page_bytes += bytes;
                const std::int32_t reply =
                    Send(request, TRANSFER_MSG_PROGRESS, percent, page_bytes, 0);
                if (reply == SCAN_RESULT_CANCELLED) {
                    platform::DebugOutput("Scan thread is cancel");
                    return failure_exit(SCAN_RESULT_CANCELLED);
                }
                if (reply != 0) {
                    platform::DebugOutput("Scan thread fail3");
                    return failure_exit(reply);
                }
            }
            r = read_block();
        }
        if (r != SCAN_RESULT_PAGE_DONE) {
            return failure_exit(r);
        }
        ++pages;
        platform::DebugOutput("page scanned :" + std::to_string(pages));
        // The next page reuses the same stream, so the callback has to be done with this one's
        // bytes when it replies.
        const std::int32_t handed_over = Send(request, TRANSFER_MSG_END_OF_STREAM);
        if (handed_over != 0) {
            platform::DebugOutput("TRANSFER_MSG_END_OF_STREAM fail");
            return Finish(request, handed_over);
        }

        // These models stop after one page unless bMultiPage is 1, and otherwise are polled while
        // busy. Cancel is checked before each poll, so a press waits for no more than one 500 ms
        // pause and one driver call.
        if (request.flags.platform_c) {
            if (request.bMultiPage != 1) {
                return Finish(request, 0);
            }
            std::int32_t status = 0;
            for (;;) {
                if (CancelledBetweenPages(request)) {
                    // Finish aborts only for a non-zero code, so a cancel that ends the job
                    // without an error has to abort here.
                    m_scanner.AbortScan();
                    return Finish(request, 0);
                }
                status = m_scanner.GetNextPushStatus();
                if (status != SCANDRV_STATUS_BUSY) {
                    break;
                }
                std::this_thread::sleep_for(kBusyPollInterval);
            }
            // Unlike on the other models below, any other status becomes the job's result: 0 ends
            // it quietly, anything else is aborted and reported as an error.
            if (status != SCANDRV_STATUS_NEXT_PAGE) {
                return Finish(request, status);
            }
            continue;
        }

        if (CancelledBetweenPages(request)) {
            m_scanner.AbortScan();
            return Finish(request, 0);
        }
        const std::int32_t status = m_scanner.GetNextPushStatus();
        if (IsFailureBetweenPages(status)) {
            // The pages before it have been handed over and stay saved.
            return failure_exit(status);
        }
        if (status == SCANDRV_STATUS_NEXT_PAGE) {
            platform::DebugOutput("next page.");
            continue;
        }
        if (status == SCANDRV_STATUS_MANUAL_DUPLEX_WAIT) {
            platform::DebugOutput("iStatus == ScanDrv_STATUS_startMannalDuplexWait");
            Send(request, TRANSFER_MSG_DUPLEX_WAIT);
            Send(request, TRANSFER_MSG_PROGRESS);
            platform::DebugOutput("End ManualDuplex Dlg");
            // Read once the wait message has returned. With 6 the job goes on and the pages handed
            // over so far become the odd page count, 3 after three pages. Any other value falls
            // through to the normal end.
            if (notifications_.m_nScanNotify.load() == 6) {
                SetOddPageCount(request, pages);
                platform::DebugOutput("next page.");
                continue;
            }
        }
        platform::DebugOutput("no page.");
        return Finish(request, 0);
    }
}

// The device is stopped and closed before any message goes out. If a step throws again, the steps
// after it are skipped, but ScanThreadProc still marks the thread as finished.
void CScanUtility::EndFailedJob(ScanRequest& request) {
    platform::CatchAll("scan thread", 0, [&] {
        m_scanner.AbortScan();
        m_scanner.Close();
        Send(request, TRANSFER_MSG_PROGRESS, 0, 0, SCAN_RESULT_FAILED);
        Send(request, TRANSFER_MSG_END_OF_TRANSFER);
        Send(request, TRANSFER_MSG_THREAD_EXIT);
        return 0;
    });
}

// On an error the device is aborted before it is closed, and the error goes out ahead of
// TRANSFER_MSG_END_OF_TRANSFER. The return value is the reply to that last message, not `err`: a
// full disk answered with 0 returns 0, and the code itself travels only in the progress message.
std::int32_t CScanUtility::Finish(ScanRequest& request, std::int32_t err) {
    platform::DebugOutput("nRet:" + std::to_string(err));
    if (err != 0) {
        m_scanner.AbortScan();
    }
    m_scanner.Close();
    if (err != 0) {
        platform::DebugOutput("first popup error message, then abort scan task");
        Send(request, TRANSFER_MSG_PROGRESS, 0, 0, err);
    }
    platform::DebugOutput("TransferCallbackMessage TRANSFER_MSG_END_OF_TRANSFER");
    const std::int32_t result = Send(request, TRANSFER_MSG_END_OF_TRANSFER);
    if (result != 0) {
        platform::DebugOutput("TRANSFER_MSG_END_OF_TRANSFER fail");
        Send(request, TRANSFER_MSG_PROGRESS, 0, 0, result);
    }
    platform::DebugOutput("end scan thread");
    return result;
}

}  // namespace brelvin
