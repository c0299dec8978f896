// The QR code of the simulated device's coded sheets, made by ZXing-cpp in
// a module of the driver's own ("<driver>-code.so" beside it), so that the
// driver loads ZXing only for a coded sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brelvin::sim {

inline constexpr char kCodeModuleEntry[] = "BrelvinSimQrCode";
// The module's entry: writes the QR code of `text` as `size` x `size`
// modules (1 dark, 0 light, rows from the top) into `modules` when it
// holds `capacity` bytes. Returns `size`, or 0 when it cannot.
using QrCodeEntry = std::int32_t (*)(const char* text, std::uint8_t* modules,
                                     std::int32_t capacity);

struct QrCode {
    std::int32_t size = 0;              // modules a side
    std::vector<std::uint8_t> modules;  // size x size, 1 dark
};

// The code of `text`, or an empty one with the reason in `error`.
QrCode MakeQrCode(const std::string& text, std::string* error);

}  // namespace brelvin::sim
