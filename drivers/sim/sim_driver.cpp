// The simulated scanner, scripted through its device path (see
// sim_config.h): the backend of the package's default driver for "sim"
// paths, so a fresh build can scan without hardware, and the device the
// tests and benchmarks drive.
//
// Threading: every entry point may be called from the scan thread;
// ScanDrv_AbortScan also from another thread. Notifications are sent from a
// thread of the device's own, which Close joins.
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "brelvin_scandrv.h"
#include "sim_config.h"
#include "sim_picture.h"

#include "driver_backends.h"
#include "line_packing.h"

namespace {

using brelvin::sim::PageRenderer;
using brelvin::sim::SimConfig;

// Besides its faults of choice, this device answers SCANDRV_RESULT_NO_DEVICE
// for a path that names no device of ours and SCANDRV_RESULT_FAILED for a
// call out of order or with bad values.

struct SimDevice {
    brelvin::drivers::BackendKind kind = brelvin::drivers::BackendKind::kSimulated;
    SimConfig config;
    // AbortScan may trace from another thread while the scan thread is tracing; the lock keeps
    // each call's line in one piece.
    std::mutex trace_mutex;
    FILE* trace = nullptr;

    std::optional<brelvin::drivers::ScanParameters> parameters;  // once set
    // Worked out by GetScanParameter, not when the parameters are set. ReadScanData refuses a
    // width of 0, so a host must ask for the size before its first read.
    int32_t pixels_per_line = 0, lines = 0;
    bool started = false;
    int32_t page = 0;  // from 0, in scan order
    int32_t line = 0;
    std::size_t status_index = 0;
    int32_t busy_left = 0;
    std::atomic<bool> aborted{false};
    std::unique_ptr<PageRenderer> renderer;
    // The page the renderer was built for; -1 matches no page, so the first read builds one.
    int32_t renderer_page = -1;

    ScanDrvNotifyProc notify = nullptr;
    void* notify_context = nullptr;
    std::thread notifier;
    std::mutex notifier_mutex;
    std::condition_variable notifier_stop;
    bool closing = false;  // a notification still waiting is not sent

    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (trace == nullptr) {
            return;
        }
        std::lock_guard lock(trace_mutex);
        va_list args;
        va_start(args, format);
        std::vfprintf(trace, format, args);
        va_end(args);
        std::fputc('\n', trace);
        std::fflush(trace);
    }

    // Waits until a started notification has been sent or called off. It must run before notifier
    // is assigned again, because assigning over a joinable std::thread ends the program, and it
    // must not run on the notifier's own thread, which cannot join itself.
    void JoinNotifier() {
        if (notifier.joinable()) {
            notifier.join();
        }
    }

    // Closing does not wait out a notification that is still to come.
    void StopNotifier() {
        {
            // The flag changes under the mutex, so the notifier cannot miss it between testing it
            // and going to sleep.
            std::lock_guard lock(notifier_mutex);
            closing = true;
        }
        notifier_stop.notify_all();
        // The lock is released by now: the woken thread has to take it again to leave its wait, so
        // joining while holding it would deadlock.
        JoinNotifier();
        std::lock_guard lock(notifier_mutex);
        closing = false;
    }
};

constexpr const char* kTraceVariable = "BRELVIN_SIM_TRACE";

bool TracesAllowed() {
    const char* allowed = std::getenv(kTraceVariable);
    return allowed != nullptr && std::strcmp(allowed, "1") == 0;
}

SimDevice* Device(void* handle) {
    return static_cast<SimDevice*>(handle);
}

// Both open entry points end here; name only tells the trace which one was called. *handle is
// written on success alone, so a caller must not use it after an error.
int32_t OpenDevice(const char* device_path, void** handle, const char* name) {
    if (device_path == nullptr || handle == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    std::string error;
    auto config = brelvin::sim::ParseDevicePath(device_path, &error);
    if (!config) {
        std::fprintf(stderr, "simulated scanner: %s: %s\n", device_path, error.c_str());
        return SCANDRV_RESULT_NO_DEVICE;
    }
    // A trace appends to any file the user can write, so whoever names the
    // device path must not choose it: only a test that asks for traces in
    // its own environment gets one.
    if (!config->trace.empty() && !TracesAllowed()) {
        std::fprintf(stderr,
                     "simulated scanner: %s: trace= is honoured only with %s=1 in the "
                     "environment (for tests)\n",
                     device_path, kTraceVariable);
        return SCANDRV_RESULT_NO_DEVICE;
    }
    auto device = std::make_unique<SimDevice>();
    device->config = std::move(*config);
    if (!device->config.trace.empty()) {
        device->trace = std::fopen(device->config.trace.c_str(), "a");
    }
    device->Trace("%s %s", name, device_path);
    if (device->config.fail_open != 0) {
        const int32_t code = device->config.fail_open;
        // SimDevice does not close its trace by itself, so this path does; the unique_ptr then
        // frees the device.
        if (device->trace != nullptr) {
            std::fclose(device->trace);
        }
        return code;
    }
    *handle = device.release();
    return 0;
}

// The backend's entry points, reached through its table.

int32_t SimDrv_Open(const char* device_path, void** handle) {
    return OpenDevice(device_path, handle, "Open");
}

int32_t SimDrv_Open_C(const char* device_path, void** handle) {
    return OpenDevice(device_path, handle, "Open_C");
}

// The notifier uses the device's mutex and condition variable, so it is stopped before the delete,
// and the trace file is closed after its last line. The handle is dead afterwards.
int32_t SimDrv_Close(void* handle) {
    SimDevice* device = Device(handle);
    if (device == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    device->StopNotifier();
    device->Trace("Close");
    if (device->trace != nullptr) {
        std::fclose(device->trace);
    }
    delete device;
    return 0;
}

int32_t SimDrv_SetScanParameter(void* handle, int32_t x_dpi, int32_t y_dpi, int32_t color_mode,
                                int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t level, int32_t source) {
    SimDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->Trace("SetScanParameter %d %d %d %d %d %d %d %d %d rotation=%d", x_dpi, y_dpi, color_mode,
             left, top, right, bottom, level, source, brelvin::drivers::BackRotation());
    if (d->config.fail_params != 0) {
        return d->config.fail_params;
    }
    const auto parameters = brelvin::drivers::CheckedScanParameters(
        x_dpi, y_dpi, color_mode, left, top, right, bottom, level, source);
    if (!parameters) {
        return SCANDRV_RESULT_FAILED;
    }
    d->parameters = parameters;
    return 0;
}

int32_t SimDrv_GetScanParameter(void* handle, int32_t* pixels_per_line, int32_t* lines) {
    SimDevice* d = Device(handle);
    if (d == nullptr || pixels_per_line == nullptr || lines == nullptr || !d->parameters) {
        return SCANDRV_RESULT_FAILED;
    }
    if (d->config.fail_getparams != 0) {
        return d->config.fail_getparams;
    }
    const brelvin::drivers::ScanParameters& p = *d->parameters;
    // The area counts in 1/1200 inch: 10200 units at 300 dpi give 10200 * 300 / 1200 = 2550
    // pixels. The product is taken in 64 bits, as a wide area at a high resolution could exceed
    // 32.
    const auto width = static_cast<int64_t>(p.width()) * p.x_dpi / 1200;
    // ppl replaces the computed width, and ppl_delta is then ignored; without ppl, a delta of -50
    // turns 2550 into 2500. Zero and negative sizes pass through, and a value outside int32_t is
    // refused.
    const int64_t reported = d->config.ppl ? *d->config.ppl : width + d->config.ppl_delta;
    if (reported < INT_MIN || reported > INT_MAX) {
        return SCANDRV_RESULT_FAILED;
    }
    d->pixels_per_line = static_cast<int32_t>(reported);
    d->lines = static_cast<int32_t>(static_cast<int64_t>(p.height()) * p.y_dpi / 1200);
    *pixels_per_line = d->pixels_per_line;
    *lines = d->lines;
    d->Trace("GetScanParameter %d %d", d->pixels_per_line, d->lines);
    return 0;
}

// Rewinds the script to its first page, status and busy count, and clears an earlier abort. The
// parameters must have been accepted first.
int32_t SimDrv_StartScan(void* handle) {
    SimDevice* d = Device(handle);
    if (d == nullptr || !d->parameters) {
        return SCANDRV_RESULT_FAILED;
    }
    d->Trace("StartScan");
    d->started = true;
    d->aborted = false;
    d->page = 0;
    d->line = 0;
    d->status_index = 0;
    d->busy_left = d->config.busy_count;
    return 0;
}

// Raises a flag and stops nothing itself: a read past its abort test still delivers its line, and
// later reads answer cancelled until StartScan clears the flag.
int32_t SimDrv_AbortScan(void* handle) {
    SimDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->aborted = true;
    d->Trace("AbortScan");
    return 0;
}

// Delivers one line a call, however large the buffer is. StartScan and GetScanParameter must both
// have run, and the width may be at most 10000000 / 10 = 1000000 pixels.
int32_t SimDrv_ReadScanData(void* handle, unsigned char* buffer, int32_t size, int32_t* delivered) {
    SimDevice* d = Device(handle);
    // A device told to report a line size it cannot draw fails its reads.
    if (d == nullptr || buffer == nullptr || size <= 0 || !d->started || d->pixels_per_line <= 0 ||
        d->pixels_per_line > brelvin::sim::kMaxReportedPixels / 10) {
        return SCANDRV_RESULT_FAILED;
    }
    if (d->aborted) {
        return SCANDRV_RESULT_CANCELLED;
    }
    const SimConfig& c = d->config;
    // The script counts pages from 1 and d->page from 0: fail_read=5@2:10 fails when page is 1 and
    // line is 10. The line does not advance, so repeating the read fails again.
    if (c.fail_read != 0 && d->page + 1 == c.fail_read_page && d->line == c.fail_read_line) {
        d->Trace("ReadScanData fails %d at page %d line %d", c.fail_read, d->page + 1, d->line);
        return c.fail_read;
    }
    if (c.line_us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(c.line_us));
    }
    // A renderer serves one page, as it may keep that page's pixels. It draws at the reported
    // width, so ppl and ppl_delta change the picture as well as the number.
    if (d->renderer_page != d->page) {
        d->renderer = std::make_unique<PageRenderer>(
            brelvin::sim::PictureOfPage(c, d->page + 1), d->page + 1, d->pixels_per_line,
            d->parameters->x_dpi, d->parameters->y_dpi, d->lines,
            brelvin::sim::ClockwiseTurnOf(c, d->page + 1));
        // Skew and code go in before the first line is drawn: a skewed page is rendered whole at
        // its first line and reused for the rest.
        d->renderer->LieAskew(brelvin::sim::SkewOf(c, d->page + 1));
        if (const std::string code = brelvin::sim::CodeTextOf(c, d->page + 1); !code.empty()) {
            d->renderer->BearCode(code);
        }
        d->renderer_page = d->page;
        d->Trace("ReadPage %d", d->page + 1);
    }
    const int32_t line_bytes =
        brelvin::drivers::DeliveredLineBytes(d->pixels_per_line, d->parameters->color);
    if (size < line_bytes) {
        return SCANDRV_RESULT_FAILED;
    }
    if (d->line < d->lines) {
        d->renderer->RenderLine(d->line, d->parameters->color, buffer);
    } else {
        // Below the device's own area (a request longer than the glass):
        // white.
        d->renderer->RenderLine(-1, d->parameters->color, buffer);
    }
    ++d->line;
    if (delivered != nullptr) {
        *delivered = line_bytes;
    }
    return 0;
}

int32_t SimDrv_SetScanParameterAdj(void* handle, void* /*block1*/, void* /*block2*/,
                                   void* /*block3*/, int32_t a, int32_t b, int32_t c, int32_t d) {
    SimDevice* device = Device(handle);
    if (device == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    device->Trace("SetScanParameterAdj %d %d %d %d", a, b, c, d);
    return 0;
}

// Ends the current page and answers its status; busy answers leave page and status where they are.
// With busy=2 and statuses 24/1 the answers run 13, 13, 24, 13, 13, 1.
int32_t SimDrv_GetNextPushStatus(void* handle) {
    SimDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    if (d->busy_left > 0) {
        --d->busy_left;
        d->Trace("GetNextPushStatus %d", SCANDRV_STATUS_BUSY);
        return SCANDRV_STATUS_BUSY;
    }
    d->busy_left = d->config.busy_count;
    const auto& statuses = d->config.statuses;
    const int32_t status = d->status_index < statuses.size() ? statuses[d->status_index] : 1;
    ++d->status_index;
    // The page moves on whatever the status says and however few lines were read; the next read
    // then builds a new renderer.
    ++d->page;
    d->line = 0;
    d->Trace("GetNextPushStatus %d", status);
    if (status == SCANDRV_STATUS_MANUAL_DUPLEX_WAIT && d->notify != nullptr) {
        const int32_t code = d->config.notify_code;
        if (d->config.notify_early) {
            d->notify(d->notify_context, code);
        } else {
            // Reusing the thread object means waiting for an earlier notification first, so this
            // can block for the rest of its delay.
            d->JoinNotifier();
            const auto delay = std::chrono::milliseconds(d->config.notify_ms);
            // The callback and its context are copied into the thread, but d is used through its
            // pointer, so the device must outlive the thread; Close sees to that.
            d->notifier =
                std::thread([d, proc = d->notify, context = d->notify_context, code, delay] {
                    std::unique_lock lock(d->notifier_mutex);
                    // wait_for returns the predicate's value: false when the delay ran out, and
                    // the notification is sent; true when closing was set, and it is dropped.
                    if (!d->notifier_stop.wait_for(lock, delay, [d] { return d->closing; })) {
                        lock.unlock();
                        proc(context, code);
                    }
                });
        }
    }
    return status;
}

int32_t SimDrv_GetCurScanLineNum(void* handle, int32_t* line) {
    SimDevice* d = Device(handle);
    if (d == nullptr || line == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    *line = d->line;
    return 0;
}

int32_t SimDrv_GetCurTransferSize(void* handle, int32_t* bytes) {
    SimDevice* d = Device(handle);
    if (d == nullptr || bytes == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    *bytes = 0;
    return 0;
}
// Waits out a pending notification, delay included, so the old callback is not called after this
// returns. A null proc turns notifications off.
int32_t SimDrv_SetCallBackFun(void* handle, ScanDrvNotifyProc proc, void* context) {
    SimDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->JoinNotifier();
    d->notify = proc;
    d->notify_context = context;
    d->Trace("SetCallBackFun");
    return 0;
}

}  // namespace

namespace brelvin::drivers {

// The entries are matched by position, so their order must follow BackendFunctions. The table is
// static, so the reference stays valid while the program runs.
const BackendFunctions& SimulatedBackend() {
    static constexpr BackendFunctions kFunctions{
        SimDrv_Open,
        SimDrv_Open_C,
        SimDrv_Close,
        SimDrv_SetScanParameter,
        SimDrv_GetScanParameter,
        SimDrv_StartScan,
        SimDrv_AbortScan,
        SimDrv_ReadScanData,
        SimDrv_SetScanParameterAdj,
        SimDrv_GetNextPushStatus,
        SimDrv_GetCurScanLineNum,
        SimDrv_GetCurTransferSize,
        SimDrv_SetCallBackFun,
        nullptr,  // the back-side rotation is the library's
        nullptr,  // rows only
    };
    return kFunctions;
}

}  // namespace brelvin::drivers
