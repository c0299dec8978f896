// The still-image service library ("sti.so"): StiCreateInstance and the
// interface that reports the launch information and a device's values.
#include <algorithm>
#include <cstring>
#include <string>

#include "brelvin_sti.h"
#include "platform/exception_barrier.h"
#include "platform/file_system.h"
#include "sti_store.h"

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFail = -1;

// Made by StiCreateInstance and deleted by ReleaseService. It holds nothing but the function
// table, so the launch argument and the store are read anew at each call.
struct Service {
    BrelvinStiInterface api;  // first: the interface pointer is the object
};

// The device named by the program's "/StiDevice:<name>" argument.
std::string LaunchDevice() {
    // The kernel lists the whole process's arguments here, each ended by a NUL, so the library
    // finds the program's argument without being handed argc and argv. An unreadable file gives an
    // empty name, as does a missing argument.
    std::string cmdline;
    if (!brelvin::platform::ReadWholeFile("/proc/self/cmdline", &cmdline)) {
        return {};
    }
    std::size_t at = 0;
    while (at < cmdline.size()) {
        const std::size_t end = cmdline.find('\0', at);
        const std::string argument =
            cmdline.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (const auto device = brelvin::sti::DeviceFromArgument(argument)) {
            return *device;
        }
        at = end == std::string::npos ? cmdline.size() : end + 1;
    }
    return {};
}

int32_t GetLaunchInformation(BrelvinStiInterface*, char device_name[BRELVIN_STI_NAME_BYTES],
                             uint32_t* event_code, char event_name[BRELVIN_STI_NAME_BYTES]) {
    const std::string device = LaunchDevice();
    // The validity check also catches a missing launch argument, because an empty name is invalid.
    // The size check keeps room for the NUL that the memset supplies: at most 127 characters in
    // the 128 bytes.
    if (device_name == nullptr || !brelvin::sti::IsValidDeviceName(device) ||
        device.size() >= BRELVIN_STI_NAME_BYTES) {
        return kFail;
    }
    std::memset(device_name, 0, BRELVIN_STI_NAME_BYTES);
    std::memcpy(device_name, device.data(), device.size());
    if (event_code != nullptr) {
        *event_code = 0;
    }
    if (event_name != nullptr) {
        std::memset(event_name, 0, BRELVIN_STI_NAME_BYTES);
        std::strcpy(event_name, "Scan");
    }
    return kOk;
}

int32_t GetDeviceValue(BrelvinStiInterface*, const char* device_name, const char* value_name,
                       uint32_t* type, uint8_t* data, uint32_t* size) {
    if (device_name == nullptr || value_name == nullptr || size == nullptr) {
        return kFail;
    }
    const auto values = brelvin::sti::ReadDevice(device_name);
    if (!values) {
        *size = 0;
        return kFail;
    }
    std::string bytes;
    uint32_t value_type = 0;
    if (std::strcmp(value_name, "EventData") == 0) {
        bytes.assign(values->event_data.begin(), values->event_data.end());
        value_type = BRELVIN_STI_VALUE_BYTES;
    } else if (std::strcmp(value_name, "DevicePath") == 0) {
        // The NUL is part of the value and counts in its length: a path of 5 characters reports
        // size 6.
        bytes = values->device_path + '\0';
        value_type = BRELVIN_STI_VALUE_TEXT;
    } else {
        *size = 0;
        return kFail;
    }
    if (type != nullptr) {
        *type = value_type;
    }
    // The capacity must be saved before *size is overwritten with the full length. With 7 event
    // bytes and a capacity of 4, 4 bytes are copied, *size becomes 7 and the result is kFail. A
    // null data pointer copies nothing but still reports type and length.
    const uint32_t capacity = *size;
    *size = static_cast<uint32_t>(bytes.size());
    if (data != nullptr) {
        std::memcpy(data, bytes.data(), std::min<std::size_t>(capacity, bytes.size()));
    }
    return bytes.size() <= capacity ? kOk : kFail;
}

int32_t ReleaseService(BrelvinStiInterface* self) {
    // The cast back is valid because api is the first member of a standard-layout struct. The
    // pointer is dead afterwards, so an instance is released once.
    delete reinterpret_cast<Service*>(self);
    return 0;
}

// The interface's functions as the caller reaches them: nothing thrown
// gets out, the call fails instead.
int32_t GuardedLaunchInformation(BrelvinStiInterface* self,
                                 char device_name[BRELVIN_STI_NAME_BYTES], uint32_t* event_code,
                                 char event_name[BRELVIN_STI_NAME_BYTES]) {
    return brelvin::platform::CatchAll("GetSTILaunchInformation", kFail, [&] {
        return GetLaunchInformation(self, device_name, event_code, event_name);
    });
}

int32_t GuardedDeviceValue(BrelvinStiInterface* self, const char* device_name,
                           const char* value_name, uint32_t* type, uint8_t* data, uint32_t* size) {
    return brelvin::platform::CatchAll("GetDeviceValue", kFail, [&] {
        return GetDeviceValue(self, device_name, value_name, type, data, size);
    });
}

}  // namespace

// The version must match exactly; a newer or older one is refused. *service is written only on
// success, and the caller then owns the object until it calls Release.
extern "C" __attribute__((visibility("default"))) int32_t StiCreateInstance(
    void* /*instance*/, uint32_t version, BrelvinStiInterface** service, void* /*outer*/) {
    if (service == nullptr || version != BRELVIN_STI_VERSION) {
        return kFail;
    }
    return brelvin::platform::CatchAll("StiCreateInstance", kFail, [&] {
        auto* created = new Service{{GuardedLaunchInformation, GuardedDeviceValue, ReleaseService}};
        *service = &created->api;
        return kOk;
    });
}
