#include "app/push_command.h"

#include <cstdio>

#include "platform/debug_output.h"

namespace brelvin {
namespace {

struct PaperRow {
    std::uint8_t code;
    std::int32_t width;
    std::int32_t height;
    bool a3_only;
};

// Sizes in 1/1200 inch; the odd-looking values (12140 beside 12142, 10204
// beside 10200) are what the devices expect.
constexpr PaperRow kPaperSizes[] = {
    {0, 9921, 14031, false},    // A4
    {1, 6992, 9921, false},     // A5
    {2, 9921, 6992, false},     // A5 across (A3 model: as code 1)
    {3, 8598, 12142, false},    // JIS B5
    {4, 10205, 14031, false},   // full flatbed area
    {5, 10200, 13200, false},   // Letter
    {6, 4252, 2598, false},     // business card
    {7, 10200, 16800, false},   // Legal
    {8, 10200, 15590, false},   // 216 x 330 mm
    {9, 8315, 11811, false},    // ISO B5
    {10, 4961, 6992, false},    // A6
    {13, 14031, 19842, false},  // A3
    {14, 12756, 18426, false},  // 8K
    {15, 9212, 12756, false},   // 16K
    {16, 12756, 9212, false},   // 16K across
    {18, 9921, 14031, true},    // A4
    {20, 6047, 8598, false},    // JIS B6
    {21, 6616, 10204, false},   // 140 x 216 mm
    {22, 13180, 20408, false},  // 279 x 432 mm
    {23, 12140, 17196, false},  // JIS B4
    {24, 8598, 12142, true},    // JIS B5
    {25, 10200, 13200, true},   // Letter
};

constexpr PaperSize kFullArea = {10205, 14031, false};

}  // namespace

int PushParamCommandLength(const ModelFlags& flags) {
    return (flags.platform_c || flags.merro_a3) ? 8 : 7;
}

std::optional<PushCommand> PushCommandFromCodes(std::u16string_view codes, int length) {
    if (codes.size() < static_cast<std::size_t>(length - 1)) {
        return std::nullopt;
    }
    PushCommand command{};
    command[0] = kPushCommandHeader;
    for (std::size_t i = 1; i < static_cast<std::size_t>(length); ++i) {
        command[i] = static_cast<std::uint8_t>((codes[i - 1] - u'0') & 0xFF);
    }
    return command;
}

std::string FormatPushCommandHex(const PushCommand& command, int length) {
    std::string text;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%x ", command[i]);
        text += buffer;
    }
    return text;
}

PaperSize PaperSizeFromCode(std::uint8_t code, bool merro_a3) {
    if (code == 2 && merro_a3) {
        return {6992, 9921, true};
    }
    for (const auto& row : kPaperSizes) {
        if (row.code == code) {
            if (row.a3_only && !merro_a3) {
                return kFullArea;
            }
            return {row.width, row.height, true};
        }
    }
    return kFullArea;
}

std::optional<std::int32_t> ResolutionFromCode(std::uint8_t code) {
    constexpr std::int32_t kDpi[] = {75, 150, 300, 600, 200};
    if (code < std::size(kDpi)) {
        return kDpi[code];
    }
    return std::nullopt;
}

SaveType SaveTypeFromCode(std::uint8_t code, bool tevin) {
    switch (code) {
        case 0:
            return {kSaveTif, true};
        case 1:
            return {kSaveJpg, true};
        case 2:
            return {kSavePdf, true};
        case 3:
            return {tevin ? kSaveBmp : kSaveOfd, true};
        case 4:
            return {kSaveOfd, true};
        case 5:
            return {kSavePng, true};
        default:
            return {kSavePdf, false};
    }
}

bool DecodePushCommandFields(PushCommand& command, const ModelFlags& flags,
                             CTransferCallback* callback, ScanRequest& request, JobFields& job) {
    ScanParameters& params = request.scanParams;
    if (command[0] != kPushCommandHeader) {
        platform::DebugOutput("Push CMD Head error!");
        return false;
    }

    const auto dpi = ResolutionFromCode(command[1]);
    if (!dpi) {
        platform::DebugOutput("Scan Resolution error");
        return false;
    }
    params.nXRes = *dpi;
    params.nYRes = *dpi;
    job.m_nResolution = *dpi;

    if (command[2] > 2) {
        platform::DebugOutput("color error");
        return false;
    }
    params.nColor = command[2];
    job.m_nColorMode = command[2];

    const PaperSize paper = PaperSizeFromCode(command[3], flags.merro_a3);
    if (!paper.known) {
        platform::DebugOutput("scan size error, default full");
    }
    params.nWidth = paper.width;
    params.nHeight = paper.height;
    params.nLeft = 0;
    params.nTop = 0;

    const SaveType save = SaveTypeFromCode(command[4], flags.tevin);
    if (!save.known) {
        platform::DebugOutput("save type error, save default PDF");
    }
    job.m_nFileType = save.file_type;

    if (flags.platform_c) {
        // The C platform carries source and page mode in the mode byte.
        if (command[7] == 0) {
            platform::DebugOutput("C平台 single scan mode");
            request.bMultiPage = 0;
            params.nSource = 8;
        } else if (command[7] == 1) {
            platform::DebugOutput("C平台 multi scan mode");
            request.bMultiPage = 1;
            params.nSource = 4;
            job.m_nFileType = kSavePdf;
        }
    } else {
        switch (command[5]) {
            case 0:
            case 1:
            case 2:
            case 3:
                params.nSource = command[5];
                break;
            case 5:
                params.nSource = 3;
                command[6] = 1;
                break;
            default:
                platform::DebugOutput("ScanSource error, default flatbed");
                params.nSource = 0;
                break;
        }
        if (command[5] == 1 || command[6] == 1) {
            platform::DebugOutput("multi scan mode");
            request.bMultiPage = 1;
        } else {
            platform::DebugOutput("single scan mode");
            request.bMultiPage = 0;
        }
    }

    request.bBackRotation = (flags.merro_a3 && command[7] == 1) ? 1 : 0;
    job.m_MutilePage = request.bMultiPage;

    params.nReserved1 = 0;
    params.nLevel = 127;
    request.pCallback = callback;
    request.wszSavePath = job.m_szSavePath;
    job.m_nImageWidth = params.nWidth * params.nXRes / 1200;
    job.m_nImageHeight = params.nHeight * params.nYRes / 1200;

    if (flags.kl7743 && params.nSource == 2) {
        platform::DebugOutput("g_bKL7743：m_MutilePage = 1");
        job.m_MutilePage = 1;
    }

    job.m_nScanSource = params.nSource;
    job.m_nOddFileCount = 0;
    job.m_nEvenFileCount = 0;
    return true;
}

}  // namespace brelvin
