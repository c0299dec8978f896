/*
 * The C interface of a Brelvin scanner driver library, "<prefix>vorn.so".
 *
 * Every function returns a 32-bit signed result; 0 is success unless stated.
 * The device handle is opaque. A line as delivered by ScanDrv_ReadScanData:
 *   1 bit per pixel, leftmost pixel in the most significant bit, 0 = black;
 *   8-bit grey;
 *   24-bit colour as red, green, blue.
 * ScanDrv_ReadScanData delivers exactly one line per call. The notification
 * procedure may be called on any thread of the library's.
 *
 * Entry points 1 to 12 (ScanDrv_Open .. ScanDrv_GetCurTransferSize) are
 * required; ScanDrv_SetCallBackFun, ScanDrv_SetBackRotation,
 * ScanDrv_ListDevices and ScanDrv_GetPageFile are optional.
 */
#ifndef BRELVIN_SCANDRV_H
#define BRELVIN_SCANDRV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Values of ScanDrv_GetNextPushStatus after a page. */
#define SCANDRV_STATUS_NEXT_PAGE 0           /* another page follows */
#define SCANDRV_STATUS_BUSY 13               /* C platform: ask again after 500 ms */
#define SCANDRV_STATUS_MANUAL_DUPLEX_WAIT 24 /* front sides done: turn the stack over */

/* Results the driver libraries give, from any entry point: what the
   program shows for each is the driver's part of the message table. After a
   page, ScanDrv_GetNextPushStatus answers NO_MORE_PAGES (or NO_PAPER: the
   feeder ran empty) when the job is done, and one of the failures when the
   next sheet could not be taken (a jam as it starts, the device gone). */
#define SCANDRV_RESULT_NO_MORE_PAGES 1
#define SCANDRV_RESULT_CANCELLED 2 /* on the device's panel: no message */
#define SCANDRV_RESULT_NO_DEVICE 3
#define SCANDRV_RESULT_JAMMED 6
#define SCANDRV_RESULT_COVER_OPEN 7
#define SCANDRV_RESULT_NO_PAPER 8
#define SCANDRV_RESULT_FAILED 12

/* Notification codes passed to the notification procedure. */
#define SCANDRV_NOTIFY_START_MANUAL_DUPLEX_WAIT 7
#define SCANDRV_NOTIFY_END_MANUAL_DUPLEX_WAIT 8 /* continue with the back sides */
#define SCANDRV_NOTIFY_END_JOB 9
#define SCANDRV_NOTIFY_ABORT 11

/* Colour modes of ScanDrv_SetScanParameter. */
#define SCANDRV_COLOR_BW 0
#define SCANDRV_COLOR_GRAY 1
#define SCANDRV_COLOR_RGB 2

typedef int32_t (*ScanDrvNotifyProc)(void* context, int32_t code);

typedef int32_t (*ScanDrv_Open_Fn)(const char* device_path, void** handle);
typedef int32_t (*ScanDrv_Close_Fn)(void* handle);
typedef int32_t (*ScanDrv_SetScanParameter_Fn)(void* handle, int32_t x_dpi, int32_t y_dpi,
                                               int32_t color_mode, int32_t left, int32_t top,
                                               int32_t right, int32_t bottom, int32_t level,
                                               int32_t source);
typedef int32_t (*ScanDrv_GetScanParameter_Fn)(void* handle, int32_t* pixels_per_line,
                                               int32_t* lines);
typedef int32_t (*ScanDrv_StartScan_Fn)(void* handle);
typedef int32_t (*ScanDrv_AbortScan_Fn)(void* handle);
typedef int32_t (*ScanDrv_ReadScanData_Fn)(void* handle, unsigned char* buffer, int32_t size,
                                           int32_t* delivered);
typedef int32_t (*ScanDrv_SetScanParameterAdj_Fn)(void* handle, void* block1, void* block2,
                                                  void* block3, int32_t a, int32_t b, int32_t c,
                                                  int32_t d);
typedef int32_t (*ScanDrv_GetNextPushStatus_Fn)(void* handle);
typedef int32_t (*ScanDrv_GetCurScanLineNum_Fn)(void* handle, int32_t* line);
typedef int32_t (*ScanDrv_GetCurTransferSize_Fn)(void* handle, int32_t* bytes);
typedef int32_t (*ScanDrv_SetCallBackFun_Fn)(void* handle, ScanDrvNotifyProc proc, void* context);
typedef int32_t (*ScanDrv_SetBackRotation_Fn)(int32_t back_rotation);

/* Formats of ScanDrv_GetPageFile. */
#define SCANDRV_PAGE_FILE_JPEG 1

/* ScanDrv_GetPageFile: the page being scanned as the device itself encoded
   it, for a program that would rather keep that file than encode the rows
   again. Offered only when the file holds exactly the page the rows make:
   the size GetScanParameter reported, the asked resolution and colour
   (three components for colour, one for grey). Asked after StartScan for
   the first page and after each GetNextPushStatus that gives another; the
   program may then read the rows, or not read them at all (the library
   decodes the file only for a read). *bytes stays valid until the next
   GetNextPushStatus, AbortScan or Close. Returns 0 and sets *bytes, *size
   and *format (SCANDRV_PAGE_FILE_*), nonzero when the page has no such
   file. */
typedef int32_t (*ScanDrv_GetPageFile_Fn)(void* handle, const unsigned char** bytes, int32_t* size,
                                          int32_t* format);

/* ScanDrv_ListDevices: the devices the library can open, one call of
   `found` each, with the device path to open it by and a description (the
   vendor, model and kind); neither is NULL. Returns 0 when every kind of
   device could be looked for, nonzero when one could not (the default
   library: SANE could not be started); the devices found are reported
   either way. Needs no device, so it is not in the table below. */
typedef void (*ScanDrvDeviceFound)(void* context, const char* device_path, const char* description);
typedef int32_t (*ScanDrv_ListDevices_Fn)(ScanDrvDeviceFound found, void* context);

/* The entry points as one table: the program holds a driver library's
   entry points so once it has resolved them by name, and the default
   driver library's backends hand theirs to its exported entry points so.
   The last three are optional: a driver without them sends no
   notifications, keeps the back sides as they come and hands over rows
   only. */
typedef struct ScanDrvFunctions {
    ScanDrv_Open_Fn open;
    ScanDrv_Open_Fn open_c; /* the C platform's open */
    ScanDrv_Close_Fn close;
    ScanDrv_SetScanParameter_Fn set_scan_parameter;
    ScanDrv_GetScanParameter_Fn get_scan_parameter;
    ScanDrv_StartScan_Fn start_scan;
    ScanDrv_AbortScan_Fn abort_scan;
    ScanDrv_ReadScanData_Fn read_scan_data;
    ScanDrv_SetScanParameterAdj_Fn set_scan_parameter_adj;
    ScanDrv_GetNextPushStatus_Fn get_next_push_status;
    ScanDrv_GetCurScanLineNum_Fn get_cur_scan_line_num;
    ScanDrv_GetCurTransferSize_Fn get_cur_transfer_size;
    ScanDrv_SetCallBackFun_Fn set_call_back_fun;
    ScanDrv_SetBackRotation_Fn set_back_rotation;
    ScanDrv_GetPageFile_Fn get_page_file;
} ScanDrvFunctions;

#ifdef __cplusplus
}
#endif

#endif /* BRELVIN_SCANDRV_H */
