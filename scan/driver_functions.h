// The scanner driver library's entry points, resolved by name once when the
// library is loaded.
#pragma once

#include <string>

#include "brelvin_scandrv.h"
#include "platform/dynamic_library.h"

namespace brelvin {

struct DriverFunctions {
    ScanDrv_Open_Fn open = nullptr;
    ScanDrv_Open_Fn open_c = nullptr;  // the C platform's open
    ScanDrv_Close_Fn close = nullptr;
    ScanDrv_SetScanParameter_Fn set_scan_parameter = nullptr;
    ScanDrv_GetScanParameter_Fn get_scan_parameter = nullptr;
    ScanDrv_StartScan_Fn start_scan = nullptr;
    ScanDrv_AbortScan_Fn abort_scan = nullptr;
    ScanDrv_ReadScanData_Fn read_scan_data = nullptr;
    ScanDrv_SetScanParameterAdj_Fn set_scan_parameter_adj = nullptr;
    ScanDrv_GetNextPushStatus_Fn get_next_push_status = nullptr;
    ScanDrv_GetCurScanLineNum_Fn get_cur_scan_line_num = nullptr;
    ScanDrv_GetCurTransferSize_Fn get_cur_transfer_size = nullptr;
    // Optional: a driver without them sends no notifications and keeps the
    // back sides as they come.
    ScanDrv_SetCallBackFun_Fn set_call_back_fun = nullptr;
    ScanDrv_SetBackRotation_Fn set_back_rotation = nullptr;
};

// Resolves every entry point of `library`. Returns the name of the first
// required one that is missing (the table is then incomplete), or "" when
// all are there.
[[nodiscard]] std::string ResolveDriverFunctions(const platform::DynamicLibrary& library,
                                                 DriverFunctions* functions);

}  // namespace brelvin
