#include "app/push_scan.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/press_environment.h"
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
#include "platform/special_folders.h"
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

// With the user's choice to straighten pages or to split a document's
// stack at coded sheets: what finds skew and codes, loaded before the scan
// thread starts. Without it the pages are saved as they come, and the user
// hears why once.
void UsePageExamination(CPageOutput& job) {
    const bool split_at_codes = job.split.at == SplitChoice::At::kCodedSheet;
    if (!job.straighten_pages && !split_at_codes) {
        return;
    }
    std::string why_not;
    const TextRecognition* library = LoadTextRecognition(platform::ModuleDirectory(), &why_not);
    if (library != nullptr) {
        job.UsePageExamination(PageExamination(library));
        return;
    }
    platform::UserNote(std::string("Brelvin: pages are not ") +
                       (job.straighten_pages ? "straightened" : "split at coded sheets") + ": " +
                       why_not);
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

// The driver takes the path as 8-bit text in a 260-byte field; a longer
// path would reach it cut short, naming some other device.
bool CopyDevicePath(std::string_view device_path, ScanRequest& request) {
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
    return true;
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The settings file's folder and open choices, and the page choices of the
// command's set of codes; the orientation detection loaded when they ask.
DocumentChoices ReadUsersChoices(const PushCommand& command, PushJob& job) {
    CPageOutput& output = job.output;
    ZiviVuroSettings settings{output.m_bAutoOpenFile, output.m_bOpenFolder, {}};
    UpdateZiviVuroSettings(settings);
    output.m_bAutoOpenFile = settings.m_bAutoOpenFile;
    output.m_bOpenFolder = settings.m_bOpenFolder;
    output.save_folder = settings.save_folder;
    std::string choices_text;
    DocumentChoices choices;
    if (platform::ReadWholeFile(DocumentChoicesFilePath(), &choices_text)) {
        choices = ParseDocumentChoicesFile(choices_text)
                      .For(CodeSetOf(command, PushParamCommandLength(job.flags)));
        output.skip_blank_pages = choices.skip_blank;
        output.upright_pages = choices.upright;
        output.straighten_pages = choices.straighten;
        output.compact_pages = choices.compact;
        output.split = choices.split;
    }
    if (!choices.folder.empty()) {
        // A code set's own folder; made when missing, as it was when chosen.
        if (!platform::IsDirectory(choices.folder) &&
            !platform::CreateDirectoryTree(choices.folder)) {
            platform::DebugOutput("the folder " + choices.folder + " could not be made");
        }
        output.save_folder = choices.folder;
    }
    output.name_template = choices.name;
    output.hand_off = choices.then;
    output.notify = choices.notify;
    output.name_fields.user = platform::UserName();
    // A receiver says which destination or button was pressed, on which
    // device; a scan started here is known by its device path.
    output.name_fields.destination = EnvironmentText(kDestinationVariable);
    output.name_fields.device = EnvironmentText(kDeviceNameVariable);
    if (output.name_fields.device.empty()) {
        output.name_fields.device = job.request.szDevicePath;
    }
    if (output.upright_pages) {
        UseOrientationDetection(output);
    }
    return choices;
}

// What killed jobs left in the folder: hidden partial files and naming
// probes go, and a document job's pages come back as page files.
void TidyTheFolder(CPageOutput& output) {
    if (const int removed = platform::RemoveAbandonedPartialFiles(output.save_folder) +
                            RemoveLeftoverProbeFiles(output.save_folder)) {
        platform::DebugOutput("removed " + std::to_string(removed) +
                              " partial file(s) of an ended job");
    }
    AnnounceTemporaryFolder();
    if (const auto recovered = RecoverAbandonedPages(output); !recovered.empty()) {
        std::string text = "Brelvin: " + std::to_string(recovered.size()) +
                           " page(s) of an earlier job that was stopped before its document was "
                           "made are now in:";
        for (const KeptPage& page : recovered) {
            text += "\n  " + page.now + (page.now == page.was ? "" : "  (was " + page.was + ")");
        }
        platform::UserNote(text);
    }
}

}  // namespace

bool DecodePushCommand(std::string_view device_path, PushJob& job, PushCommand& command) {
    if (!CopyDevicePath(device_path, job.request)) {
        return false;
    }
    const DocumentChoices choices = ReadUsersChoices(command, job);
    if (!platform::IsDirectory(job.output.save_folder)) {
        platform::DebugOutput(job.output.save_folder);
        job.output.ShowErrorMessage(SCAN_RESULT_NO_FOLDER);
        return false;
    }
    job.request.flags = job.flags;
    if (!DecodePushCommandFields(command, job.flags, &job.output, job.request, job.output)) {
        return false;
    }
    // Only a document's stack is split; page files stay one a page.
    if (job.output.multi_page == 0 || !HoldsManyPages(job.output.m_nFileType)) {
        job.output.split = {};
    }
    job.output.JobFieldsDecoded();
    UsePageExamination(job.output);
    UseTextRecognition(job.output, choices.ocr);
    TidyTheFolder(job.output);
    return true;
}

std::optional<PushCommand> PushParamCommand(std::string_view codes, const ModelFlags& flags) {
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
        return std::nullopt;
    }
    platform::DebugOutput(FormatPushCommandHex(*command, length));
    return command;
}

}  // namespace brelvin
