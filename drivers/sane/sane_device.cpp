// The SANE backend of the package's default scanner driver: every scanner
// that SANE supports (USB, network, eSCL/AirScan, ...), named by its SANE
// device name, optionally followed by SANE options:
//
//   <sane device>[;<option>=<value>[;<option>@<page>=<value>]...]
//
// "option=value" is set when the device is opened (after Brelvin's own
// settings); "option@N=value" is set before page N is started.
//
// How the scan parameters map to SANE options (by name, as each backend
// offers them):
//
//   resolution   "resolution", the nearest value the backend allows
//   colour 2     "mode" Color (depth 8 where there is a "depth" option)
//   colour 1     "mode" Gray (depth 8)
//   colour 0     "mode" Lineart, Binary or Halftone; else Gray with depth 1;
//                else Gray, thresholded here
//   area         "tl-x", "tl-y", "br-x", "br-y" from 1/1200 inch to the
//                backend's unit (mm or pixels), clipped to its ranges
//   source 0, 8  "source" Flatbed (one page)
//   source 1, 4  "source" ADF / Automatic Document Feeder (until it is empty)
//   source 2, 3  a duplex feeder entry where there is one, else as source 1
//
// Lines are delivered as the driver interface wants them whatever SANE's
// read sizes: 1 bit with 0 = black (SANE line-art uses 1 = black), 8-bit
// grey, 24-bit RGB; 16-bit samples are reduced to 8. A page that ends early,
// or a hand scanner's unknown height, continues as white lines.
//
// SANE status -> driver code (the message Brelvin shows):
//   CANCELLED 2 (none), DEVICE_BUSY 3 and IO_ERROR 3 (cannot communicate),
//   JAMMED 6 (paper jam), COVER_OPEN 7 (cover open), NO_DOCS 8 (no paper),
//   anything else 12 (scanning failed). A device that cannot be opened: 3.
#include <dirent.h>
#include <malloc.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver_backends.h"
#include "line_packing.h"
#include "sane_device_path.h"

namespace brelvin::drivers {
namespace {

constexpr std::size_t kChunkBytes = 16 * 1024;

std::int32_t MapStatus(SANE_Status status) {
    switch (status) {
        case SANE_STATUS_GOOD:
            return 0;
        case SANE_STATUS_CANCELLED:
            return SCANDRV_RESULT_CANCELLED;
        case SANE_STATUS_DEVICE_BUSY:
        case SANE_STATUS_IO_ERROR:
            return SCANDRV_RESULT_NO_DEVICE;
        case SANE_STATUS_JAMMED:
            return SCANDRV_RESULT_JAMMED;
        case SANE_STATUS_COVER_OPEN:
            return SCANDRV_RESULT_COVER_OPEN;
        case SANE_STATUS_NO_DOCS:
            return SCANDRV_RESULT_NO_PAPER;
        default:
            return SCANDRV_RESULT_FAILED;
    }
}

// sane_init once while any device is open; sane_exit with the last one.
std::mutex g_sane_mutex;
int g_sane_users = 0;

// SANE's backends read the device in a thread of ours and end that thread
// with an asynchronous cancel (sanei_thread_kill) as soon as the frame has
// been read. A reader cancelled inside free() dies holding its malloc
// arena's lock, and the next thread to use the arena (often the reader
// itself, on its way out) waits for it forever. free() holds the lock for
// long only when it hands memory back to the system: the trim is a system
// call, on whose return the cancel is taken. With trimming off the lock is
// held for a few instructions. Fixing the trim threshold also fixes the
// mmap threshold, which is set where glibc's own adjustment takes it.
void KeepFreedMemoryForReuse() {
    constexpr int kNeverTrim = std::numeric_limits<int>::max();
    constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
    static_cast<void>(::mallopt(M_TRIM_THRESHOLD, kNeverTrim));
    static_cast<void>(::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock));
}

bool AcquireSane() {
    std::lock_guard lock(g_sane_mutex);
    if (g_sane_users == 0) {
        KeepFreedMemoryForReuse();
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
            return false;
        }
    }
    ++g_sane_users;
    return true;
}

void ReleaseSane() {
    std::lock_guard lock(g_sane_mutex);
    if (--g_sane_users == 0) {
        sane_exit();
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct SaneDevice {
    BackendKind kind = BackendKind::kSane;
    SANE_Handle handle = nullptr;
    std::vector<PathOption> options;

    ScanParameters parameters;  // as set last
    bool feeder = false;
    bool threshold = false;  // colour 0 through a grey mode

    std::int32_t reported_ppl = 0;
    SANE_Parameters frame{};
    bool frame_open = false;
    bool frame_ended = false;
    // Why the job's first frame did not start (an empty feeder, an open
    // cover): the engine ignores StartScan's result, so the first read says it.
    std::int32_t start_error = 0;
    int page = 1;
    std::int32_t line = 0;
    std::vector<std::uint8_t> sane_line;      // a line that straddles two reads
    const std::uint8_t* line_data = nullptr;  // the current line, in chunk or sane_line
    // Bytes read from SANE but not yet part of a line: reading in large
    // chunks keeps the backend's per-read cost off every line.
    std::vector<std::uint8_t> chunk;
    std::size_t chunk_used = 0;
    std::size_t chunk_filled = 0;
    // The frame's bytes as its parameters announce them (0: unknown, a hand
    // scanner), and those read so far.
    std::int64_t frame_bytes = 0;
    std::int64_t frame_bytes_read = 0;
    // The threads sane_start began in this process (a backend's reader), and
    // whether the read that can end the frame has waited for them.
    std::vector<std::string> reader_threads;
    bool last_read_waited = false;
    std::atomic<bool> aborted{false};
};

// Backends whose reader is a thread of SANE's (sanei_thread) cancel it
// asynchronously as soon as a read has the frame's last bytes, while it may
// still be freeing its buffer and ending: cancelled inside the C library, it
// leaves a lock held, and the next thread this process starts waits for
// ever (seen with SANE's test backend, one page end in about two thousand).
// Before the read that can end the frame, a reader thread that sane_start
// began is given the time to end by itself (it ends once it has written
// the frame's last bytes); backends without one never wait.
constexpr auto kLongestReaderWait = std::chrono::milliseconds(25);
constexpr auto kReaderLook = std::chrono::microseconds(10);

// This process's threads by id, as /proc lists them.
std::vector<std::string> ThreadIds() {
    std::vector<std::string> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.') {
                ids.emplace_back(entry->d_name);
            }
        }
        ::closedir(tasks);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void WaitForReaderThreads(const SaneDevice& d) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestReaderWait;
    const auto running = [&d] {
        return std::any_of(d.reader_threads.begin(), d.reader_threads.end(), [](const auto& id) {
            return ::access(("/proc/self/task/" + id).c_str(), F_OK) == 0;
        });
    };
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kReaderLook);
    }
}

// One sane_read into the chunk, with the wait above before the read that
// can take the frame's last bytes. The reads before it leave the last
// byte in the pipe: the reader can then write all it has and end, and the
// wait is short. A read that could take the last bytes while the reader
// still had more to write than the pipe holds would wait for a reader
// blocked on the pipe, for the whole bound.
SANE_Status ReadChunk(SaneDevice& d, SANE_Int* length) {
    auto ask = static_cast<std::int64_t>(d.chunk.size());
    if (d.frame_bytes > 0 && !d.reader_threads.empty()) {
        const std::int64_t left = d.frame_bytes - d.frame_bytes_read;
        if (left > 1) {
            ask = std::min(ask, left - 1);
        } else if (!d.last_read_waited) {
            d.last_read_waited = true;
            WaitForReaderThreads(d);
        }
    }
    const SANE_Status status =
        sane_read(d.handle, d.chunk.data(), static_cast<SANE_Int>(ask), length);
    if (status == SANE_STATUS_GOOD) {
        d.frame_bytes_read += std::max<SANE_Int>(*length, 0);
    }
    return status;
}

SaneDevice* Device(void* handle) {
    return static_cast<SaneDevice*>(handle);
}

int FindOption(SaneDevice& d, const char* name, const SANE_Option_Descriptor** out) {
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(d.handle, i);
        if (option == nullptr) {
            return -1;
        }
        if (option->name != nullptr && std::strcmp(option->name, name) == 0) {
            *out = option;
            return i;
        }
    }
}

bool Settable(const SANE_Option_Descriptor* o) {
    return SANE_OPTION_IS_ACTIVE(o->cap) && SANE_OPTION_IS_SETTABLE(o->cap);
}

// Sets a numeric option to the allowed value nearest `wanted` (in the
// option's unit).
bool SetNumber(SaneDevice& d, const char* name, double wanted) {
    const SANE_Option_Descriptor* o = nullptr;
    const int index = FindOption(d, name, &o);
    if (index < 0 || !Settable(o) || (o->type != SANE_TYPE_INT && o->type != SANE_TYPE_FIXED)) {
        return false;
    }
    const bool fixed = o->type == SANE_TYPE_FIXED;
    const auto to_double = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    double value = wanted;
    if (o->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range* r = o->constraint.range;
        value = std::clamp(value, to_double(r->min), to_double(r->max));
    } else if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = o->constraint.word_list;
        double best = to_double(list[1]);
        for (SANE_Word i = 1; i <= list[0]; ++i) {
            if (std::fabs(to_double(list[i]) - wanted) < std::fabs(best - wanted)) {
                best = to_double(list[i]);
            }
        }
        value = best;
    }
    SANE_Word word = fixed ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
    return sane_control_option(d.handle, index, SANE_ACTION_SET_VALUE, &word, nullptr) ==
           SANE_STATUS_GOOD;
}

std::vector<std::string> StringChoices(const SANE_Option_Descriptor* o) {
    std::vector<std::string> choices;
    if (o->type == SANE_TYPE_STRING && o->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const* s = o->constraint.string_list; *s != nullptr; ++s) {
            choices.emplace_back(*s);
        }
    }
    return choices;
}

bool SetString(SaneDevice& d, const char* name, const std::string& value) {
    const SANE_Option_Descriptor* o = nullptr;
    const int index = FindOption(d, name, &o);
    if (index < 0 || !Settable(o) || o->type != SANE_TYPE_STRING) {
        return false;
    }
    std::vector<char> buffer(
        std::max(static_cast<std::size_t>(std::max(o->size, 0)), value.size() + 1), '\0');
    std::memcpy(buffer.data(), value.data(), value.size());
    return sane_control_option(d.handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

// The first choice of a string option that contains one of `words`.
std::string Choose(SaneDevice& d, const char* name, std::initializer_list<const char*> words) {
    const SANE_Option_Descriptor* o = nullptr;
    if (FindOption(d, name, &o) < 0) {
        return {};
    }
    const auto choices = StringChoices(o);
    for (const char* word : words) {
        for (const auto& choice : choices) {
            if (Lower(choice).find(word) != std::string::npos) {
                return choice;
            }
        }
    }
    return {};
}

// Sets an option from text: numbers, yes/no, or a string.
void SetFromText(SaneDevice& d, const PathOption& option) {
    const SANE_Option_Descriptor* o = nullptr;
    const int index = FindOption(d, option.name.c_str(), &o);
    if (index < 0 || !Settable(o)) {
        return;
    }
    if (o->type == SANE_TYPE_BOOL) {
        SANE_Bool value = (option.value == "yes" || option.value == "1" || option.value == "true");
        sane_control_option(d.handle, index, SANE_ACTION_SET_VALUE, &value, nullptr);
    } else if (o->type == SANE_TYPE_INT || o->type == SANE_TYPE_FIXED) {
        // The device path's numbers are written with a dot in every locale.
        double number = 0;
        const char* end = option.value.data() + option.value.size();
        const auto [ptr, ec] = std::from_chars(option.value.data(), end, number);
        if (ec != std::errc() || ptr != end || option.value.empty()) {
            std::fprintf(stderr, "sane: option %s: not a number: %s\n", option.name.c_str(),
                         option.value.c_str());
            return;
        }
        SetNumber(d, option.name.c_str(), number);
    } else if (o->type == SANE_TYPE_STRING) {
        SetString(d, option.name.c_str(), option.value);
    }
}

void ApplyPathOptions(SaneDevice& d, int page) {
    for (const auto& option : d.options) {
        if (option.page == page) {
            SetFromText(d, option);
        }
    }
}

// The backend's unit for an area option: millimetres or pixels.
double AreaValue(SaneDevice& d, const char* name, std::int32_t twelve_hundredths,
                 std::int32_t dpi) {
    const SANE_Option_Descriptor* o = nullptr;
    if (FindOption(d, name, &o) >= 0 && o->unit == SANE_UNIT_PIXEL) {
        return twelve_hundredths * static_cast<double>(dpi) / 1200.0;
    }
    return twelve_hundredths * 25.4 / 1200.0;
}

std::int32_t StartFrame(SaneDevice& d) {
    ApplyPathOptions(d, d.page);
    const std::vector<std::string> before = ThreadIds();
    const SANE_Status status = sane_start(d.handle);
    if (status != SANE_STATUS_GOOD) {
        return MapStatus(status);
    }
    const std::vector<std::string> after = ThreadIds();
    d.reader_threads.clear();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(d.reader_threads));
    if (sane_get_parameters(d.handle, &d.frame) != SANE_STATUS_GOOD ||
        (d.frame.format != SANE_FRAME_GRAY && d.frame.format != SANE_FRAME_RGB) ||
        d.frame.bytes_per_line <= 0) {
        sane_cancel(d.handle);
        return SCANDRV_RESULT_FAILED;  // three-pass colour is not supported
    }
    d.sane_line.assign(static_cast<std::size_t>(d.frame.bytes_per_line), 0);
    d.chunk.resize(std::max<std::size_t>(kChunkBytes, d.sane_line.size()));
    d.chunk_used = d.chunk_filled = 0;
    d.frame_bytes = d.frame.lines > 0 ? static_cast<std::int64_t>(d.frame.lines) *
                                            static_cast<std::int64_t>(d.frame.bytes_per_line)
                                      : 0;
    d.frame_bytes_read = 0;
    d.last_read_waited = false;
    d.frame_open = true;
    d.frame_ended = false;
    d.line = 0;
    return 0;
}

// Reads what is left of the current frame, so the next one can start.
void DrainFrame(SaneDevice& d) {
    d.chunk_used = d.chunk_filled = 0;
    while (d.frame_open && !d.frame_ended) {
        SANE_Int length = 0;
        const SANE_Status status = ReadChunk(d, &length);
        if (status != SANE_STATUS_GOOD) {
            d.frame_ended = true;
        }
    }
}

// Points d.line_data at the next SANE line: 0, 1 when the frame has ended,
// or a code. A line wholly inside the chunk is used where it lies.
std::int32_t ReadSaneLine(SaneDevice& d) {
    const std::size_t line_bytes = d.sane_line.size();
    if (d.chunk_filled - d.chunk_used >= line_bytes) {
        d.line_data = d.chunk.data() + d.chunk_used;
        d.chunk_used += line_bytes;
        return 0;
    }
    d.line_data = d.sane_line.data();
    std::size_t filled = 0;
    while (filled < d.sane_line.size()) {
        if (d.chunk_used < d.chunk_filled) {
            const std::size_t take =
                std::min(d.sane_line.size() - filled, d.chunk_filled - d.chunk_used);
            std::memcpy(d.sane_line.data() + filled, d.chunk.data() + d.chunk_used, take);
            d.chunk_used += take;
            filled += take;
            continue;
        }
        SANE_Int length = 0;
        const SANE_Status status = ReadChunk(d, &length);
        d.chunk_used = 0;
        d.chunk_filled = status == SANE_STATUS_GOOD
                             ? static_cast<std::size_t>(std::max<SANE_Int>(length, 0))
                             : 0;
        if (status == SANE_STATUS_EOF) {
            d.frame_ended = true;
            if (filled == 0) {
                return 1;
            }
            // A partial last line ends in white (1 = black for line-art).
            std::fill(d.sane_line.begin() + static_cast<std::ptrdiff_t>(filled), d.sane_line.end(),
                      d.frame.depth == 1 ? 0x00 : 0xFF);
            return 0;
        }
        if (status != SANE_STATUS_GOOD) {
            return MapStatus(status);
        }
    }
    return 0;
}

// A sample of the SANE line as 8 bits: grey level of pixel x (or one colour
// channel c of an RGB frame).
std::uint8_t Sample(const SaneDevice& d, std::int32_t x, int channel) {
    const SANE_Parameters& f = d.frame;
    if (x >= f.pixels_per_line) {
        return 255;  // beyond the device's line: white
    }
    const std::size_t channels = f.format == SANE_FRAME_RGB ? 3 : 1;
    const std::size_t index = static_cast<std::size_t>(x) * channels +
                              (channels == 3 ? static_cast<std::size_t>(channel) : 0);
    switch (f.depth) {
        case 1:
            // SANE's line-art has 1 for black.
            return pixels::BitAt(d.line_data, index) ? 0 : 255;
        case 16: {
            std::uint16_t word = 0;
            std::memcpy(&word, d.line_data + 2 * index, 2);
            return static_cast<std::uint8_t>(word >> 8);
        }
        default:
            return d.line_data[index];
    }
}

std::uint8_t Grey(const SaneDevice& d, std::int32_t x) {
    if (d.frame.format != SANE_FRAME_RGB) {
        return Sample(d, x, 0);
    }
    return pixels::GreyLevel(Sample(d, x, 0), Sample(d, x, 1), Sample(d, x, 2));
}

void ConvertLine(const SaneDevice& d, bool white, unsigned char* out) {
    const std::int32_t w = d.reported_ppl;
    // Eight-bit lines in the requested layout (what colour and grey scans
    // deliver) are copied, which keeps up with fast devices.
    const bool same_layout =
        d.frame.depth == 8 && ((d.parameters.color == 2 && d.frame.format == SANE_FRAME_RGB) ||
                               (d.parameters.color == 1 && d.frame.format == SANE_FRAME_GRAY));
    if (same_layout) {
        const std::size_t channels = d.parameters.color == 2 ? 3 : 1;
        const std::size_t total = static_cast<std::size_t>(w) * channels;
        const std::size_t copied =
            white ? 0
                  : std::min(total, static_cast<std::size_t>(std::max(d.frame.pixels_per_line, 0)) *
                                        channels);
        if (copied > 0) {
            std::memcpy(out, d.line_data, copied);
        }
        std::memset(out + copied, 255, total - copied);
        return;
    }
    const bool rgb_frame = d.frame.format == SANE_FRAME_RGB;
    PackLine(
        d.parameters.color, w, white ? 0 : w,
        [&](std::int32_t x, std::uint8_t* rgb) {
            for (int c = 0; c < 3; ++c) {
                rgb[c] = rgb_frame ? Sample(d, x, c) : Grey(d, x);
            }
        },
        [&](std::int32_t x) { return Grey(d, x); }, out);
}

std::int32_t SaneDrv_Open(const char* device_path, void** handle) {
    if (device_path == nullptr || handle == nullptr || !AcquireSane()) {
        return SCANDRV_RESULT_NO_DEVICE;
    }
    const std::string path = device_path;
    const auto semicolon = path.find(';');
    const std::string name = path.substr(0, semicolon);
    auto device = new SaneDevice;
    if (semicolon != std::string::npos) {
        device->options = ParseDevicePathOptions(path.substr(semicolon + 1));
    }
    if (sane_open(name.c_str(), &device->handle) != SANE_STATUS_GOOD) {
        delete device;
        ReleaseSane();
        return SCANDRV_RESULT_NO_DEVICE;
    }
    *handle = device;
    return 0;
}

std::int32_t SaneDrv_Open_C(const char* device_path, void** handle) {
    return SaneDrv_Open(device_path, handle);
}

std::int32_t SaneDrv_Close(void* handle) {
    SaneDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    sane_cancel(d->handle);
    sane_close(d->handle);
    delete d;
    ReleaseSane();
    return 0;
}

std::int32_t SaneDrv_SetScanParameter(void* handle, std::int32_t x_dpi, std::int32_t y_dpi,
                                      std::int32_t color_mode, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom, std::int32_t level,
                                      std::int32_t source) {
    SaneDevice* d = Device(handle);
    const auto parameters =
        CheckedScanParameters(x_dpi, y_dpi, color_mode, left, top, right, bottom, level, source);
    if (d == nullptr || !parameters) {
        return SCANDRV_RESULT_FAILED;
    }
    d->parameters = *parameters;

    // Source first: it can change which other options a backend offers.
    const bool wants_feeder = source != 0 && source != 8;
    std::string chosen;
    if (wants_feeder && (source == 2 || source == 3)) {
        chosen = Choose(*d, SANE_NAME_SCAN_SOURCE, {"duplex"});
    }
    if (chosen.empty()) {
        chosen = wants_feeder ? Choose(*d, SANE_NAME_SCAN_SOURCE, {"adf", "feeder", "document"})
                              : Choose(*d, SANE_NAME_SCAN_SOURCE, {"flatbed", "platen"});
    }
    if (!chosen.empty()) {
        SetString(*d, SANE_NAME_SCAN_SOURCE, chosen);
    }
    d->feeder = wants_feeder && !chosen.empty();

    d->threshold = false;
    if (color_mode == 2) {
        SetString(*d, SANE_NAME_SCAN_MODE, Choose(*d, SANE_NAME_SCAN_MODE, {"color", "colour"}));
        SetNumber(*d, SANE_NAME_BIT_DEPTH, 8);
    } else if (color_mode == 1) {
        SetString(*d, SANE_NAME_SCAN_MODE, Choose(*d, SANE_NAME_SCAN_MODE, {"gray", "grey"}));
        SetNumber(*d, SANE_NAME_BIT_DEPTH, 8);
    } else {
        const std::string lineart =
            Choose(*d, SANE_NAME_SCAN_MODE, {"lineart", "binary", "halftone", "black"});
        if (!lineart.empty()) {
            SetString(*d, SANE_NAME_SCAN_MODE, lineart);
        } else {
            SetString(*d, SANE_NAME_SCAN_MODE, Choose(*d, SANE_NAME_SCAN_MODE, {"gray", "grey"}));
            if (!SetNumber(*d, SANE_NAME_BIT_DEPTH, 1)) {
                d->threshold = true;
            }
        }
    }
    SetNumber(*d, SANE_NAME_SCAN_RESOLUTION, x_dpi);
    SetNumber(*d, SANE_NAME_SCAN_TL_X, AreaValue(*d, SANE_NAME_SCAN_TL_X, left, x_dpi));
    SetNumber(*d, SANE_NAME_SCAN_TL_Y, AreaValue(*d, SANE_NAME_SCAN_TL_Y, top, y_dpi));
    SetNumber(*d, SANE_NAME_SCAN_BR_X, AreaValue(*d, SANE_NAME_SCAN_BR_X, right, x_dpi));
    SetNumber(*d, SANE_NAME_SCAN_BR_Y, AreaValue(*d, SANE_NAME_SCAN_BR_Y, bottom, y_dpi));
    ApplyPathOptions(*d, 0);
    return 0;
}

std::int32_t SaneDrv_GetScanParameter(void* handle, std::int32_t* pixels_per_line,
                                      std::int32_t* lines) {
    SaneDevice* d = Device(handle);
    if (d == nullptr || pixels_per_line == nullptr || lines == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    SANE_Parameters p{};
    const SANE_Status status = sane_get_parameters(d->handle, &p);
    if (status != SANE_STATUS_GOOD) {
        return MapStatus(status);
    }
    if (p.pixels_per_line <= 0) {
        return SCANDRV_RESULT_FAILED;
    }
    d->reported_ppl = p.pixels_per_line;
    *pixels_per_line = p.pixels_per_line;
    // A hand scanner does not know its height: the request's is used.
    *lines = p.lines > 0
                 ? p.lines
                 : static_cast<std::int32_t>(static_cast<std::int64_t>(d->parameters.height()) *
                                             d->parameters.y_dpi / 1200);
    return 0;
}

std::int32_t SaneDrv_StartScan(void* handle) {
    SaneDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->aborted = false;
    d->page = 1;
    d->start_error = StartFrame(*d);
    return d->start_error;
}

std::int32_t SaneDrv_AbortScan(void* handle) {
    SaneDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    d->aborted = true;
    sane_cancel(d->handle);  // allowed from any thread
    return 0;
}

std::int32_t SaneDrv_ReadScanData(void* handle, unsigned char* buffer, std::int32_t size,
                                  std::int32_t* delivered) {
    SaneDevice* d = Device(handle);
    if (d == nullptr || buffer == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    if (d->aborted) {
        return SCANDRV_RESULT_CANCELLED;
    }
    const std::int32_t line_bytes = DeliveredLineBytes(d->reported_ppl, d->parameters.color);
    if (d->start_error != 0) {
        return d->start_error;
    }
    if (size < line_bytes || !d->frame_open) {
        return SCANDRV_RESULT_FAILED;
    }
    bool white = d->frame_ended;
    if (!white) {
        const std::int32_t r = ReadSaneLine(*d);
        if (r == 1) {
            white = true;
        } else if (r != 0) {
            return d->aborted ? SCANDRV_RESULT_CANCELLED : r;
        }
    }
    ConvertLine(*d, white, buffer);
    ++d->line;
    if (delivered != nullptr) {
        *delivered = line_bytes;
    }
    return 0;
}

std::int32_t SaneDrv_GetNextPushStatus(void* handle) {
    SaneDevice* d = Device(handle);
    if (d == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    DrainFrame(*d);
    if (!d->feeder) {
        sane_cancel(d->handle);
        d->frame_open = false;
        return SCANDRV_RESULT_NO_MORE_PAGES;
    }
    ++d->page;
    const std::int32_t started = StartFrame(*d);
    if (started == 0) {
        return 0;
    }
    sane_cancel(d->handle);
    d->frame_open = false;
    return started == SCANDRV_RESULT_NO_PAPER ? SCANDRV_RESULT_NO_MORE_PAGES : started;
}

std::int32_t SaneDrv_GetCurScanLineNum(void* handle, std::int32_t* line) {
    SaneDevice* d = Device(handle);
    if (d == nullptr || line == nullptr) {
        return SCANDRV_RESULT_FAILED;
    }
    *line = d->line;
    return 0;
}

}  // namespace

std::int32_t ListSaneDevices(ScanDrvDeviceFound found, void* context) {
    if (!AcquireSane()) {
        return SCANDRV_RESULT_FAILED;
    }
    const SANE_Device** devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices != nullptr) {
        for (const SANE_Device** d = devices; *d != nullptr; ++d) {
            const auto field = [](const char* value) { return value != nullptr ? value : ""; };
            const std::string description = std::string(field((*d)->vendor)) + " " +
                                            field((*d)->model) + " (" + field((*d)->type) + ")";
            found(context, field((*d)->name), description.c_str());
        }
    }
    ReleaseSane();
    return 0;
}

const BackendFunctions& SaneBackend() {
    static constexpr BackendFunctions kFunctions{
        SaneDrv_Open,
        SaneDrv_Open_C,
        SaneDrv_Close,
        SaneDrv_SetScanParameter,
        SaneDrv_GetScanParameter,
        SaneDrv_StartScan,
        SaneDrv_AbortScan,
        SaneDrv_ReadScanData,
        NoAdjustment,
        SaneDrv_GetNextPushStatus,
        SaneDrv_GetCurScanLineNum,
        NoTransferSize,
        NoNotifications,
        nullptr,  // the back-side rotation is the library's
        nullptr,  // rows only
    };
    return kFunctions;
}

}  // namespace brelvin::drivers
