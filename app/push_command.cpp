/*
 * Turns the panel's code digits into the byte record of a push command and decodes that record
 * into the scan request and job fields. The length from PushParamCommandLength governs both
 * building and printing, while the decoder reads the full eight bytes. Decoding goes byte by byte:
 * a bad header, resolution or colour ends it, whereas an unknown paper size, file type or source
 * falls back to a default and is logged.
 */
#include "app/push_command.h"

#include <cstdio>

#include "platform/debug_output.h"

namespace brelvin {

int PushParamCommandLength(const ModelFlags& flags) {
    return (flags.platform_c || flags.merro_a3) ? 8 : 7;
}

std::optional<PushCommand> PushCommandFromCodes(std::u16string_view codes, int length) {
    // The header byte is not among the codes, so a 7-byte command needs 6 characters and an 8-byte
    // one needs 7.
    if (codes.size() < static_cast<std::size_t>(length - 1)) {
        return std::nullopt;
    }
    // Zeroed first, so that byte 7 of a 7-byte command reads as 0. "220211" with length 7 gives
    // 86, 2, 2, 0, 2, 1, 1, 0.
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

// The fields are filled as the checks go along, so after a false return the request and job may be
// partly changed; a bad colour, for instance, comes after the resolution has been stored. The
// job's save_folder must be set before the call, since it is copied into the request.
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

    if (command[2] > kLastColourCode) {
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

    // The file type from byte 4 is not final: the multi-page mode of the C platform replaces it
    // with PDF below.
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
                // Code 5 is source 3 with several pages. Setting byte 6 makes the page-mode test
                // below choose multi-page, as byte 5 itself is not 1.
                params.nSource = 3;
                command[6] = 1;
                break;
            default:
                platform::DebugOutput("ScanSource error, default flatbed");
                params.nSource = 0;
                break;
        }
        // Source 1 means several pages whatever byte 6 says; for the other sources byte 6 decides.
        if (command[5] == 1 || command[6] == 1) {
            platform::DebugOutput("multi scan mode");
            request.bMultiPage = 1;
        } else {
            platform::DebugOutput("single scan mode");
            request.bMultiPage = 0;
        }
    }

    request.bBackRotation = (flags.merro_a3 && command[7] == 1) ? 1 : 0;
    job.multi_page = request.bMultiPage;

    params.nReserved1 = 0;
    params.nLevel = 127;
    request.pCallback = callback;
    request.save_folder = job.save_folder;
    // Paper sizes are in 1/1200 inch: a width of 2400 at 300 dpi gives 2400 * 300 / 1200 = 600
    // pixels. Multiplying before dividing keeps the rounding loss below one pixel.
    job.m_nImageWidth = params.nWidth * params.nXRes / 1200;
    job.m_nImageHeight = params.nHeight * params.nYRes / 1200;

    // This comes after multi_page was copied from the request, which would otherwise overwrite it.
    // The request's own bMultiPage is left as decoded.
    if (flags.kl7743 && params.nSource == 2) {
        platform::DebugOutput("g_bKL7743：m_MutilePage = 1");
        job.multi_page = 1;
    }

    job.m_nScanSource = params.nSource;
    job.m_nOddFileCount = 0;
    job.m_nEvenFileCount = 0;
    return true;
}

}  // namespace brelvin
