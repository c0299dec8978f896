#include "app/push_scan.h"

#include <cstring>
#include <string>

#include "app/brelvin_app.h"
#include "app/settings_files.h"
#include "config/document_choices.h"
#include "config/product_config.h"
#include "config/settings_file.h"
#include "ocr/text_languages.h"
#include "ocr/text_module.h"
#include "output/document_builders.h"
#include "output/file_naming.h"
#include "output/page_formats.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/module_path.h"
#include "platform/output_file.h"
#include "platform/temp_directory.h"
#include "platform/text_encoding.h"

namespace brelvin {

namespace {

// When the usual private temporary folder is taken by someone else, the
// user hears once which folder holds the job's temporary files instead.
void AnnounceTemporaryFolder() {
    std::string folder;
    std::string note;
    int error = 0;
    if (!platform::PrivateTempDirectory(&folder, &error, &note)) {
        platform::UserNote(std::string("Brelvin: no private temporary folder can be used (") +
                           std::strerror(error) + ")");
    } else if (!note.empty()) {
        platform::UserNote("Brelvin: " + note);
    }
}

// Loaded before the scan thread starts (ocr/text_module.h). Without it the
// pages are saved as they come, and the user hears why once.
void UseOrientationDetection(CPageOutput& job) {
    std::string why_not;
    const TextRecognition* library = LoadTextRecognition(platform::ModuleDirectory(), &why_not);
    if (library != nullptr) {
        OrientationDetection detection(library, &why_not);
        if (detection.Ready()) {
            job.UseOrientationDetection(std::move(detection));
            return;
        }
    }
    platform::UserNote("Brelvin: pages are not turned upright: " + why_not);
}

// With the user's choice of text recognition, a PDF or OFD job recognises
// its pages' words. Loaded before the scan thread starts; without it the
// documents are saved without text, and the user hears why once.
void UseTextRecognition(CPageOutput& job, const std::string& choice) {
    if (choice == kOcrOff || !HoldsManyPages(job.m_nFileType)) {
        return;
    }
    std::string languages = choice;
    std::string why_not;
    if (choice == kOcrAuto) {
        // Of the interface language and English, what is installed.
        languages.clear();
        const std::string folder = TessdataFolder();
        for (const std::string& code : LanguageCodes(AutoLanguages(GetLanguageCode()))) {
            if (LanguageInstalled(folder, code)) {
                languages += (languages.empty() ? "" : "+") + code;
            } else {
                platform::UserNote("Brelvin: the text recognition data for '" + code +
                                   "' is not installed (package " + LanguagePackage(code) + ")");
            }
        }
        if (languages.empty()) {
            return;
        }
    }
    const TextRecognition* library = LoadTextRecognition(platform::ModuleDirectory(), &why_not);
    if (library != nullptr) {
        TextRecognizer recognizer(library, languages, &why_not);
        if (recognizer.Ready()) {
            // A document's pages are read two at a time when the device is
            // faster than reading: one engine per core.
            std::vector<TextRecognizer> engines;
            if (job.multi_page != 0) {
                std::string unused;
                engines.push_back(recognizer.Another(&unused));
            }
            engines.push_back(std::move(recognizer));
            job.UseTextRecognition(std::move(engines));
            return;
        }
    }
    platform::UserNote("Brelvin: the document is saved without text: " + why_not);
}

// The command's codes as the digits they were given as ("220211"); empty
// when a code is not a digit.
std::string CodeSetOf(const PushCommand& command, int length) {
    std::string codes;
    for (int i = 1; i < length; ++i) {
        const std::uint8_t code = command[static_cast<std::size_t>(i)];
        if (code > 9) {
            return {};
        }
        codes += static_cast<char>('0' + code);
    }
    return codes;
}

}  // namespace

bool DecodePushCommand(std::string_view device_path, CBrelvinApp& app, PushCommand& command) {
    ScanRequest& request = app.m_scanRequest;
    CPageOutput& job = app.m_pageOutput;
    // The driver takes the path as 8-bit text in a 260-byte field; a longer
    // path would reach it cut short, naming some other device.
    if (device_path.size() >= kDevicePathBytes) {
        platform::DebugOutput("Device path too long: " + std::to_string(device_path.size()) +
                              " bytes, at most " + std::to_string(kDevicePathBytes - 1) +
                              "; no scan");
        return false;
    }
    std::memset(request.szDevicePath, 0, sizeof request.szDevicePath);
    std::memcpy(request.szDevicePath, device_path.data(), device_path.size());
    request.bOpen = 1;
    request.bReserved = 1;

    ZiviVuroSettings settings{job.m_bAutoOpenFile, job.m_bOpenFolder, {}};
    UpdateZiviVuroSettings(settings);
    job.m_bAutoOpenFile = settings.m_bAutoOpenFile;
    job.m_bOpenFolder = settings.m_bOpenFolder;
    job.save_folder = settings.save_folder;
    std::string choices_text;
    DocumentChoices choices;
    if (platform::ReadWholeFile(DocumentChoicesFilePath(), &choices_text)) {
        choices = ParseDocumentChoicesFile(choices_text)
                      .For(CodeSetOf(command, PushParamCommandLength(app.model_flags())));
        job.skip_blank_pages = choices.skip_blank;
        job.upright_pages = choices.upright;
    }
    if (job.upright_pages) {
        UseOrientationDetection(job);
    }

    if (!platform::IsDirectory(job.save_folder)) {
        platform::DebugOutput(job.save_folder);
        job.ShowErrorMessage(SCAN_RESULT_NO_FOLDER);
        return false;
    }

    request.flags = app.model_flags();
    if (!DecodePushCommandFields(command, app.model_flags(), &job, request, job)) {
        return false;
    }
    job.JobFieldsDecoded();
    UseTextRecognition(job, choices.ocr);
    // A job killed while writing leaves its hidden partial file (or an empty
    // naming probe) behind; the next job in the folder takes it away.
    if (const int removed = platform::RemoveAbandonedPartialFiles(job.save_folder) +
                            RemoveLeftoverProbeFiles(job.save_folder)) {
        platform::DebugOutput("removed " + std::to_string(removed) +
                              " partial file(s) of an ended job");
    }
    AnnounceTemporaryFolder();
    // Pages of a document job that was killed are only in the temporary
    // folder: they come to this job's folder as page files.
    if (const auto recovered = RecoverAbandonedPages(job); !recovered.empty()) {
        std::string text = "Brelvin: " + std::to_string(recovered.size()) +
                           " page(s) of an earlier job that was stopped before its document was "
                           "made are now in:";
        for (const KeptPage& page : recovered) {
            text += "\n  " + page.now + (page.now == page.was ? "" : "  (was " + page.was + ")");
        }
        platform::UserNote(text);
    }
    const bool started = app.m_scanUtility.StartScanThread(&request);
    if (started) {
        app.MarkJobStarted();
    }
    return started;
}

int RunPushParamScan(std::string_view device_path, CBrelvinApp& app, std::string_view codes) {
    const ModelFlags flags = app.model_flags();
    const int length = PushParamCommandLength(flags);
    if (length == 8) {
        platform::DebugOutput("nCmdLine = CMD_LINE_C");
    }
    const std::u16string code_units = platform::Utf8ToUtf16(codes);
    auto command = PushCommandFromCodes(code_units, length);
    if (!command) {
        platform::DebugOutput("Push CMD too short: " + std::to_string(code_units.size()) +
                              " code characters, " + std::to_string(length - 1) +
                              " needed; no scan");
        return 1;
    }
    platform::DebugOutput(FormatPushCommandHex(*command, length));

    app.LoadDriver();
    platform::DebugOutput(device_path);

    if (DecodePushCommand(device_path, app, *command)) {
        app.m_scanUtility.WaitForScanThread(app.user_interface());
        platform::DebugOutput("Exit application");
    }
    return 1;
}

}  // namespace brelvin
