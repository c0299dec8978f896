/*
 * The still-image event service stand-in: how a program started for a
 * device's scan event learns which device raised it and what the device
 * left in the event.
 *
 * The service library ("sti.so" in the package folder) exports
 * StiCreateInstance. The interface it returns reports the launch
 * information (the device named by the program's "/StiDevice:<name>"
 * argument) and the device's values from the service's store. Strings are
 * UTF-8. Results are 0 for success and negative for failure.
 */
#ifndef BRELVIN_STI_H
#define BRELVIN_STI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRELVIN_STI_VERSION 0x01000002u /* interface version 2, wide strings */
#define BRELVIN_STI_NAME_BYTES 128

/* Value types of GetDeviceValue. */
#define BRELVIN_STI_VALUE_TEXT 1  /* NUL-terminated UTF-8 */
#define BRELVIN_STI_VALUE_BYTES 3 /* a byte string */

typedef struct BrelvinStiInterface BrelvinStiInterface;

struct BrelvinStiInterface {
    /* The device that raised the event, and the event's code and name. */
    int32_t (*GetSTILaunchInformation)(BrelvinStiInterface* self,
                                       char device_name[BRELVIN_STI_NAME_BYTES],
                                       uint32_t* event_code,
                                       char event_name[BRELVIN_STI_NAME_BYTES]);
    /* A value of a device. On entry *size is the buffer's size; on return it
     * is the value's full length (also when the buffer was too small: then
     * only what fits is copied and the result is negative). */
    int32_t (*GetDeviceValue)(BrelvinStiInterface* self, const char* device_name,
                              const char* value_name, uint32_t* type, uint8_t* data,
                              uint32_t* size);
    int32_t (*Release)(BrelvinStiInterface* self);
};

typedef int32_t (*StiCreateInstanceFn)(void* instance, uint32_t version,
                                       BrelvinStiInterface** service, void* outer);

#ifdef __cplusplus
}
#endif

#endif /* BRELVIN_STI_H */
