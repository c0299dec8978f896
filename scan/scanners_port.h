// What the scanners window (UserInterface::RunScannersWindow) needs of the
// program: the network scanners' receiver as it says it stands, and its
// user service. The window lives in the desktop library; the program
// answers these.
#pragma once

#include <string>
#include <vector>

namespace brelvin {

class ScannersServices {
  public:
    virtual ~ScannersServices() = default;

    // The receiver's state file as it is (its format: app/receiver_status.h),
    // empty when there is none, and whether the process it names still runs
    // (a file whose process is gone was left by a receiver that was killed).
    struct ReceiverState {
        std::string json;
        bool running = false;
    };
    virtual ReceiverState LoadReceiverState() = 0;

    // The receiver's user service: whether it starts with the user's
    // sessions, and whether it runs.
    struct ServiceState {
        bool known = false;  // false: the service manager could not be asked
        bool enabled = false;
        bool active = false;
    };
    virtual ServiceState LoadServiceState() = 0;
    // Starts or stops it now (and from then on, at each login or not): ""
    // when done, else what the service manager said.
    virtual std::string StartReceiver() = 0;
    virtual std::string StopReceiver() = 0;

    // A network scanner that answered, or one set up that did not.
    struct NetworkScanner {
        std::string spec;  // what --network-scanner takes for it
        std::string name;
        std::string model;
        std::string address;
        bool answered = false;  // it answered just now
        bool set_up = false;    // the receiver serves it (by its address, or "auto")
    };
    // Those that answer on the network and those set up; takes a few
    // seconds (not for the window's own thread).
    virtual std::vector<NetworkScanner> FindNetworkScanners() = 0;
    // Sets a scanner up, or removes it, with the checks and the writes of
    // --settings: "" when done, else what --settings said.
    virtual std::string SetUpScanner(const std::string& spec) = 0;
    virtual std::string RemoveScanner(const std::string& spec) = 0;
    // Each step a scanner's panel needs, as --check-network-scanner walks
    // them, in its words; takes up to a minute (not for the window's own
    // thread).
    virtual std::string CheckScanner(const std::string& spec) = 0;

    // A destination of the network scanners' panels, its codes read out.
    struct Destination {
        std::string name;
        std::string codes;
        int dpi = 0;            // 0: a code that names none
        int colour = -1;        // 0 black and white, 1 grey, 2 colour
        std::string paper;      // as papers are named ("A4"), or in millimetres
        std::string file_type;  // "PDF", "JPG", ...
        int source = -1;        // 0 the glass, 1 the feeder, 2 both sides from the feeder
        bool one_file = false;  // every page in one file
    };
    virtual std::vector<Destination> Destinations() = 0;
    // The choices a destination can have, for the window's lists: the
    // resolutions (dpi) and the papers (code and name).
    struct PaperChoice {
        int code = 0;
        std::string name;
    };
    virtual std::vector<int> Resolutions() = 0;
    virtual std::vector<PaperChoice> Papers() = 0;
    // A destination's choices as codes (the file types: "TIFF", "JPG",
    // "PDF", "OFD", "PNG"); empty when one of them names no code.
    virtual std::string CodesOf(const Destination& destination, int paper_code) = 0;
    // What becomes of the pages of the scans with one set of codes, in the
    // words --settings takes for them (config/document_choices.h). Every
    // destination and button with those codes has these choices.
    struct PageChoices {
        std::string folder;        // absolute
        std::string name = "off";  // a name template, or "off": the img-... names
        std::string ocr = "off";   // "off", "auto" or language codes joined by "+"
        bool skip_blank = false;
        bool upright = false;
        std::string split = "off";  // "off", "blank", "code" or "code:PREFIX"
        std::string then = "off";   // "off", "consume:DIR" or "run:PROGRAM"
        bool straighten = false;
        bool compact = false;
        bool operator==(const PageChoices&) const = default;
    };
    // As the scans with `codes` get them now.
    virtual PageChoices PageChoicesOf(const std::string& codes) = 0;
    // The text recognition languages installed, by their codes ("deu").
    virtual std::vector<std::string> OcrLanguages() = 0;
    // Adds a destination (`old_name` empty), changes or renames one, or
    // removes one (`codes` empty), with the checks and the writes of
    // --settings, all or nothing: "" when done, else what it said. With
    // `pages`, they become the choices of the scans with `codes`.
    virtual std::string ChangeDestination(const std::string& old_name, const std::string& name,
                                          const std::string& codes, const PageChoices* pages) = 0;
    // What a panel shows for the destination `name`.
    virtual std::string PanelEntry(const std::string& name) = 0;
    // The scanners SANE finds on this computer (USB ones, mostly), whose
    // buttons scanbd can watch; takes seconds (not for the window's own
    // thread).
    struct LocalScanner {
        std::string device;  // SANE's name for it ("fujitsu:fi-7160:10436")
        std::string description;
    };
    virtual std::vector<LocalScanner> FindLocalScanners() = 0;
    // Whether a press of a device's button reaches this user's Brelvin, and
    // the first thing in the way.
    enum class ButtonPathProblem {
        kNone,
        kNoScanbd,       // scanbd, which watches the buttons, is not installed
        kNotSetUp,       // Brelvin's actions are not in scanbd (brelvin -INS)
        kNobody,         // nobody is registered to receive the presses
        kOtherUser,      // another user is
        kScanbdStopped,  // scanbd does not run
        kReceiverOff,    // the user's own receiver does not start for a press
    };
    struct ButtonPathState {
        ButtonPathProblem problem = ButtonPathProblem::kNone;
        std::string user;          // the user registered, if any
        std::string root_command;  // what fixes it, when only root can: shown, not run
    };
    virtual ButtonPathState LoadButtonPath() = 0;
    // The fix that is the user's own (kReceiverOff): "" when done, else
    // what the service manager said.
    virtual std::string TurnOnButtonReceiver() = 0;
    // A button (or a knob position of it) with the codes a press scans with.
    struct Button {
        std::string device;   // empty: every device
        std::string key;      // "scan", "scan.2"
        Destination scan;     // its codes read out, named by `key`
        bool set_up = false;  // false: the button's default codes
    };
    // Those set up, then the defaults of the buttons devices have.
    virtual std::vector<Button> Buttons() = 0;
    // Sets a button's codes for `device` ("" every device), or removes them
    // (`codes` empty); the entry at `old_device` and `old_key` goes when it
    // is another (`old_key` empty: there was none). With `pages` as for
    // ChangeDestination, in one --settings run: "" when done, else what it
    // said.
    virtual std::string ChangeButton(const std::string& old_device, const std::string& old_key,
                                     const std::string& device, const std::string& key,
                                     const std::string& codes, const PageChoices* pages) = 0;
    // Scans with `destination` on the scanner the receiver names by
    // `device_path` (named `scanner`), as a press on its panel would: ""
    // when the scan started, else why not.
    virtual std::string ScanNow(const Destination& destination, const std::string& device_path,
                                const std::string& scanner) = 0;
};

}  // namespace brelvin
