/*
 * Looks up the driver's entry points by exported name and fills the table, with the first required
 * name not found as the result, or an empty string when none is missing.
 */
#include "scan/driver_functions.h"

namespace brelvin {
namespace {

// The slot is written even when the lookup gives null. Only the first name is kept: with
// ScanDrv_Close and ScanDrv_StartScan both absent, `missing` says ScanDrv_Close.
template <typename Function>
bool Resolve(const platform::DynamicLibrary& library, const char* name, Function* slot,
             std::string* missing) {
    *slot = library.Function<Function>(name);
    if (*slot == nullptr && missing->empty()) {
        *missing = name;
    }
    return *slot != nullptr;
}

}  // namespace

std::string ResolveDriverFunctions(const platform::DynamicLibrary& library, DriverFunctions* f) {
    std::string missing;
    Resolve(library, "ScanDrv_Open", &f->open, &missing);
    Resolve(library, "ScanDrv_Open_C", &f->open_c, &missing);
    Resolve(library, "ScanDrv_Close", &f->close, &missing);
    Resolve(library, "ScanDrv_SetScanParameter", &f->set_scan_parameter, &missing);
    Resolve(library, "ScanDrv_GetScanParameter", &f->get_scan_parameter, &missing);
    Resolve(library, "ScanDrv_StartScan", &f->start_scan, &missing);
    Resolve(library, "ScanDrv_AbortScan", &f->abort_scan, &missing);
    Resolve(library, "ScanDrv_ReadScanData", &f->read_scan_data, &missing);
    Resolve(library, "ScanDrv_SetScanParameterAdj", &f->set_scan_parameter_adj, &missing);
    Resolve(library, "ScanDrv_GetNextPushStatus", &f->get_next_push_status, &missing);
    Resolve(library, "ScanDrv_GetCurScanLineNum", &f->get_cur_scan_line_num, &missing);
    Resolve(library, "ScanDrv_GetCurTransferSize", &f->get_cur_transfer_size, &missing);
    // Names missing from here on are not returned, so the result can be empty while these slots
    // are null; test them before a call.
    std::string optional;
    Resolve(library, "ScanDrv_SetCallBackFun", &f->set_call_back_fun, &optional);
    Resolve(library, "ScanDrv_SetBackRotation", &f->set_back_rotation, &optional);
    Resolve(library, "ScanDrv_GetPageFile", &f->get_page_file, &optional);
    return missing;
}

}  // namespace brelvin
