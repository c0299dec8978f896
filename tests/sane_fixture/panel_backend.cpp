// A SANE backend for tests ("brelvinpanel"), never installed: the device
// "brelvinpanel:panel0" (and "brelvinpanel:panel1" where the control file
// asks for two), with the usual scan options and, besides them, the
// sensors a multi-function device's panel reports (a scan button, a
// function knob, the panel's choices). What the sensors read and how many
// pages the feeder holds come from a control file that the test writes,
// read afresh on every look, so a test "presses" the button by rewriting it.
//
// SANE loads it through its dll backend: a private SANE_CONFIG_DIR whose
// dll.conf names "brelvinpanel", and LD_LIBRARY_PATH naming the folder that
// holds libsane-brelvinpanel.so.1.
//
// The control file is $BRELVIN_PANEL_CONTROL, lines of
//   sensor <name> bool|int|string <value>   one sensor (declared at open)
//   pages <n>                               pages in the feeder (default 1)
//   presses <name> <n>                      a button that the device latches:
//                                           the sensor <name> (a bool sensor of
//                                           its own line) reads 1 once for each
//                                           of the n presses not yet read, and 0
//                                           in between, as devices keep a press
//                                           until it is polled
//   page-delay-ms <n>                       each page starts this much later
//   blank-pages <n> <n>...                  these pages (from 1) come white: a
//                                           separator sheet
//   printed-pages <n> <n>...                these pages are a sheet of printed
//                                           lines (tests/support/printed_lines.h)
//   printed-skew <degrees>                  lying turned so on the glass
//   devices <n>                             2: panel1 is listed too (it reads
//                                           the same sensors)
// Anything else is ignored.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/printed_lines.h"

namespace {

struct Sensor {
    std::string name;
    SANE_Value_Type type = SANE_TYPE_BOOL;
    std::string value;
};

struct Control {
    std::vector<Sensor> sensors;
    std::vector<std::pair<std::string, int>> presses;
    int pages = 1;
    int page_delay_ms = 0;
    int devices = 1;
    std::vector<int> blank_pages;    // from 1
    std::vector<int> printed_pages;  // from 1
    double printed_skew = 0;
};

// The presses that each latched button has reported in this process, and
// whether its last read gave 1.
struct Latch {
    int reported = 0;
    bool down = false;
};
std::vector<std::pair<std::string, Latch>>& Latches() {
    static std::vector<std::pair<std::string, Latch>> latches;
    return latches;
}

Control ReadControl() {
    Control control;
    const char* path = std::getenv("BRELVIN_PANEL_CONTROL");
    std::ifstream in(path != nullptr ? path : "");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "pages") {
            words >> control.pages;
        } else if (word == "devices") {
            words >> control.devices;
        } else if (word == "page-delay-ms") {
            words >> control.page_delay_ms;
        } else if (word == "blank-pages" || word == "printed-pages") {
            auto& pages = word == "blank-pages" ? control.blank_pages : control.printed_pages;
            for (int page = 0; words >> page;) {
                pages.push_back(page);
            }
        } else if (word == "printed-skew") {
            words >> control.printed_skew;
        } else if (word == "presses") {
            std::pair<std::string, int> press;
            words >> press.first >> press.second;
            control.presses.push_back(press);
        } else if (word == "sensor") {
            Sensor sensor;
            std::string type;
            words >> sensor.name >> type;
            std::getline(words >> std::ws, sensor.value);
            sensor.type = type == "int"      ? SANE_TYPE_INT
                          : type == "string" ? SANE_TYPE_STRING
                                             : SANE_TYPE_BOOL;
            if (!sensor.name.empty()) {
                control.sensors.push_back(sensor);
            }
        }
    }
    return control;
}

constexpr SANE_Int kResolutions[] = {4, 75, 150, 300, 600};
constexpr SANE_String_Const kModes[] = {"Color", "Gray", "Lineart", nullptr};
constexpr SANE_String_Const kSources[] = {"Flatbed", "ADF", nullptr};
constexpr SANE_Range kWidthMm = {0, SANE_FIX(215.9), 0};
constexpr SANE_Range kHeightMm = {0, SANE_FIX(355.6), 0};
constexpr std::size_t kStringBytes = 64;

enum ScanOption { kCount, kResolution, kMode, kSource, kTlX, kTlY, kBrX, kBrY, kFirstSensor };

struct Device {
    std::vector<SANE_Option_Descriptor> options;
    std::vector<std::string> sensor_names;
    SANE_Int resolution = 75;
    std::string mode = "Gray";
    std::string source = "ADF";
    SANE_Fixed area[4] = {0, 0, SANE_FIX(210.0), SANE_FIX(297.0)};
    int pages_given = 0;
    bool blank_page = false;  // the page being read is a white sheet
    // The page being read is a sheet of printed lines.
    std::optional<brelvin::test::PrintedSheet> printed;
    bool scanning = false;
    SANE_Parameters frame{};
    std::size_t offset = 0;
    std::size_t total = 0;
};

const SANE_Device kDevice = {"panel0", "Brelvin", "Panel fixture", "multi-function peripheral"};
const SANE_Device kSecondDevice = {"panel1", "Brelvin", "Panel fixture",
                                   "multi-function peripheral"};
const SANE_Device* kOneDevice[] = {&kDevice, nullptr};
const SANE_Device* kTwoDevices[] = {&kDevice, &kSecondDevice, nullptr};

SANE_Option_Descriptor Option(const char* name, SANE_Value_Type type, SANE_Unit unit, SANE_Int size,
                              SANE_Int cap) {
    SANE_Option_Descriptor d{};
    d.name = name;
    d.title = name;
    d.desc = name;
    d.type = type;
    d.unit = unit;
    d.size = size;
    d.cap = cap;
    return d;
}

constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
constexpr SANE_Int kSensor = SANE_CAP_HARD_SELECT | SANE_CAP_SOFT_DETECT;

void Describe(Device& d) {
    d.options.clear();
    d.options.push_back(
        Option("", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Int), SANE_CAP_SOFT_DETECT));
    auto resolution = Option(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI,
                             sizeof(SANE_Int), kSettable);
    resolution.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    resolution.constraint.word_list = kResolutions;
    d.options.push_back(resolution);
    auto mode =
        Option(SANE_NAME_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE, kStringBytes, kSettable);
    mode.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    mode.constraint.string_list = kModes;
    d.options.push_back(mode);
    auto source =
        Option(SANE_NAME_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE, kStringBytes, kSettable);
    source.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    source.constraint.string_list = kSources;
    d.options.push_back(source);
    const char* corners[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                             SANE_NAME_SCAN_BR_Y};
    for (int i = 0; i < 4; ++i) {
        auto corner =
            Option(corners[i], SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word), kSettable);
        corner.constraint_type = SANE_CONSTRAINT_RANGE;
        corner.constraint.range = i % 2 == 0 ? &kWidthMm : &kHeightMm;
        d.options.push_back(corner);
    }
    d.sensor_names.clear();
    for (const Sensor& sensor : ReadControl().sensors) {
        d.sensor_names.push_back(sensor.name);
        const SANE_Int size = sensor.type == SANE_TYPE_STRING
                                  ? static_cast<SANE_Int>(kStringBytes)
                                  : static_cast<SANE_Int>(sizeof(SANE_Word));
        d.options.push_back(Option(nullptr, sensor.type, SANE_UNIT_NONE, size, kSensor));
    }
    // The names live as long as the device: point at them once all are in.
    for (std::size_t i = 0; i < d.sensor_names.size(); ++i) {
        auto& option = d.options[kFirstSensor + i];
        option.name = option.title = option.desc = d.sensor_names[i].c_str();
    }
}

SANE_Status ReadSensor(const Device& d, std::size_t index, void* value) {
    const Control control = ReadControl();
    const std::string& name = d.sensor_names[index];
    for (const auto& [button, presses] : control.presses) {
        if (button != name) {
            continue;
        }
        auto& latches = Latches();
        auto latch = std::find_if(latches.begin(), latches.end(),
                                  [&](const auto& entry) { return entry.first == name; });
        if (latch == latches.end()) {
            latches.push_back({name, {}});
            latch = latches.end() - 1;
        }
        Latch& state = latch->second;
        const bool press = !state.down && state.reported < presses;
        state.reported += press ? 1 : 0;
        state.down = press;
        *static_cast<SANE_Word*>(value) = press ? SANE_TRUE : SANE_FALSE;
        return SANE_STATUS_GOOD;
    }
    for (const Sensor& sensor : control.sensors) {
        if (sensor.name != name) {
            continue;
        }
        if (sensor.type == SANE_TYPE_STRING) {
            std::strncpy(static_cast<char*>(value), sensor.value.c_str(), kStringBytes - 1);
            static_cast<char*>(value)[kStringBytes - 1] = '\0';
        } else {
            *static_cast<SANE_Word*>(value) = std::atoi(sensor.value.c_str());
        }
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;  // gone from the control file
}

SANE_Byte PixelByte(const Device& d, std::size_t at) {
    if (d.blank_page) {
        return d.frame.depth == 1 ? 0x00 : 0xFF;  // SANE's line art: 1 is black
    }
    if (d.printed) {
        const std::size_t line = at / static_cast<std::size_t>(d.frame.bytes_per_line);
        const std::size_t column = at % static_cast<std::size_t>(d.frame.bytes_per_line);
        const double mm = 25.4 / d.resolution;
        const auto ink = [&](std::size_t x) {
            return d.printed->InkAt(static_cast<double>(x) * mm, static_cast<double>(line) * mm);
        };
        if (d.frame.depth == 1) {
            SANE_Byte bits = 0;
            for (std::size_t bit = 0; bit < 8; ++bit) {
                bits = static_cast<SANE_Byte>(bits | (ink(column * 8 + bit) ? 0x80U >> bit : 0U));
            }
            return bits;
        }
        const std::size_t x = d.frame.format == SANE_FRAME_RGB ? column / 3 : column;
        return ink(x) ? 20 : 250;
    }
    // A pattern that changes along the line and down the page.
    const std::size_t line = at / static_cast<std::size_t>(d.frame.bytes_per_line);
    const std::size_t column = at % static_cast<std::size_t>(d.frame.bytes_per_line);
    return static_cast<SANE_Byte>(
        (line * 3 + column * 7 + static_cast<std::size_t>(d.pages_given) * 40) & 0xFF);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_init(SANE_Int* version,
                                                                          SANE_Auth_Callback) {
    if (version != nullptr) {
        *version = SANE_VERSION_CODE(1, 0, 0);
    }
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_brelvinpanel_exit() {}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_get_devices(
    const SANE_Device*** list, SANE_Bool) {
    *list = ReadControl().devices >= 2 ? kTwoDevices : kOneDevice;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_open(SANE_String_Const name,
                                                                          SANE_Handle* handle) {
    if (name == nullptr || (name[0] != '\0' && std::strcmp(name, kDevice.name) != 0 &&
                            std::strcmp(name, kSecondDevice.name) != 0)) {
        return SANE_STATUS_INVAL;
    }
    auto* device = new Device;
    Describe(*device);
    *handle = device;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_brelvinpanel_close(SANE_Handle handle) {
    delete static_cast<Device*>(handle);
}

__attribute__((visibility("default"))) const SANE_Option_Descriptor*
sane_brelvinpanel_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    auto* d = static_cast<Device*>(handle);
    if (option < 0 || static_cast<std::size_t>(option) >= d->options.size()) {
        return nullptr;
    }
    return &d->options[static_cast<std::size_t>(option)];
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_control_option(
    SANE_Handle handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
    auto* d = static_cast<Device*>(handle);
    if (info != nullptr) {
        *info = 0;
    }
    if (option < 0 || static_cast<std::size_t>(option) >= d->options.size() || value == nullptr ||
        d->scanning) {
        return SANE_STATUS_INVAL;
    }
    if (option >= kFirstSensor) {
        return action == SANE_ACTION_GET_VALUE
                   ? ReadSensor(*d, static_cast<std::size_t>(option - kFirstSensor), value)
                   : SANE_STATUS_INVAL;
    }
    auto* word = static_cast<SANE_Word*>(value);
    auto* text = static_cast<char*>(value);
    const bool get = action == SANE_ACTION_GET_VALUE;
    if (!get && action != SANE_ACTION_SET_VALUE) {
        return SANE_STATUS_INVAL;
    }
    switch (option) {
        case kCount:
            if (!get) {
                return SANE_STATUS_INVAL;
            }
            *word = static_cast<SANE_Word>(d->options.size());
            return SANE_STATUS_GOOD;
        case kResolution:
            if (get) {
                *word = d->resolution;
            } else if (std::find(kResolutions + 1, kResolutions + 5, *word) != kResolutions + 5) {
                d->resolution = *word;
            } else {
                return SANE_STATUS_INVAL;
            }
            return SANE_STATUS_GOOD;
        case kMode:
        case kSource: {
            std::string& field = option == kMode ? d->mode : d->source;
            const SANE_String_Const* list = option == kMode ? kModes : kSources;
            if (get) {
                std::strncpy(text, field.c_str(), kStringBytes);
                return SANE_STATUS_GOOD;
            }
            for (; *list != nullptr; ++list) {
                if (std::strcmp(*list, text) == 0) {
                    field = text;
                    return SANE_STATUS_GOOD;
                }
            }
            return SANE_STATUS_INVAL;
        }
        default: {
            SANE_Fixed& corner = d->area[option - kTlX];
            if (get) {
                *word = corner;
            } else {
                const SANE_Range* range =
                    d->options[static_cast<std::size_t>(option)].constraint.range;
                corner = std::clamp(*word, range->min, range->max);
            }
            return SANE_STATUS_GOOD;
        }
    }
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_get_parameters(
    SANE_Handle handle, SANE_Parameters* params) {
    auto* d = static_cast<Device*>(handle);
    if (params == nullptr) {
        return SANE_STATUS_INVAL;
    }
    if (!d->scanning) {
        const double mm_w = SANE_UNFIX(d->area[2] - d->area[0]);
        const double mm_h = SANE_UNFIX(d->area[3] - d->area[1]);
        SANE_Parameters p{};
        p.pixels_per_line = std::max(1, static_cast<int>(mm_w / 25.4 * d->resolution));
        p.lines = std::max(1, static_cast<int>(mm_h / 25.4 * d->resolution));
        p.last_frame = SANE_TRUE;
        if (d->mode == "Color") {
            p.format = SANE_FRAME_RGB;
            p.depth = 8;
            p.bytes_per_line = p.pixels_per_line * 3;
        } else if (d->mode == "Gray") {
            p.format = SANE_FRAME_GRAY;
            p.depth = 8;
            p.bytes_per_line = p.pixels_per_line;
        } else {
            p.format = SANE_FRAME_GRAY;
            p.depth = 1;
            p.bytes_per_line = (p.pixels_per_line + 7) / 8;
        }
        d->frame = p;
    }
    *params = d->frame;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_start(SANE_Handle handle) {
    auto* d = static_cast<Device*>(handle);
    const Control control = ReadControl();
    if (control.page_delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(control.page_delay_ms));
    }
    if (d->pages_given >= control.pages) {
        return SANE_STATUS_NO_DOCS;
    }
    d->scanning = false;
    SANE_Parameters p{};
    sane_brelvinpanel_get_parameters(handle, &p);
    d->scanning = true;
    d->offset = 0;
    d->total = static_cast<std::size_t>(p.bytes_per_line) * static_cast<std::size_t>(p.lines);
    d->blank_page = std::find(control.blank_pages.begin(), control.blank_pages.end(),
                              d->pages_given + 1) != control.blank_pages.end();
    d->printed.reset();
    if (std::find(control.printed_pages.begin(), control.printed_pages.end(), d->pages_given + 1) !=
        control.printed_pages.end()) {
        d->printed = brelvin::test::PrintedSheet{d->frame.pixels_per_line * 25.4 / d->resolution,
                                                 d->frame.lines * 25.4 / d->resolution,
                                                 control.printed_skew};
    }
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_read(SANE_Handle handle,
                                                                          SANE_Byte* data,
                                                                          SANE_Int max_length,
                                                                          SANE_Int* length) {
    auto* d = static_cast<Device*>(handle);
    *length = 0;
    if (!d->scanning) {
        return SANE_STATUS_CANCELLED;
    }
    if (d->offset >= d->total) {
        d->scanning = false;
        ++d->pages_given;
        return SANE_STATUS_EOF;
    }
    const std::size_t n = std::min(d->total - d->offset, static_cast<std::size_t>(max_length));
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = PixelByte(*d, d->offset + i);
    }
    d->offset += n;
    *length = static_cast<SANE_Int>(n);
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_brelvinpanel_cancel(SANE_Handle handle) {
    auto* d = static_cast<Device*>(handle);
    d->scanning = false;
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_set_io_mode(SANE_Handle,
                                                                                 SANE_Bool) {
    return SANE_STATUS_UNSUPPORTED;
}

__attribute__((visibility("default"))) SANE_Status sane_brelvinpanel_get_select_fd(SANE_Handle,
                                                                                   SANE_Int*) {
    return SANE_STATUS_UNSUPPORTED;
}

}  // extern "C"
