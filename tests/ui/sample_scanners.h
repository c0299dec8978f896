// A receiver's state as the scanners window's tests and screenshots show
// it: one scanner served, one not reachable, a press scanned and one failed.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "scan/scanners_port.h"

namespace brelvin::test {

// A receiver serving one scanner and looking for another, with two presses.
inline constexpr const char* kServing = R"({"pid": 77, "started": "2027-01-04T08:00:00Z",
 "scanners": [
  {"spec": "192.0.2.7", "name": "Lobby MFP", "address": "192.0.2.7", "state": "served",
   "device_path": "wsd:http%3A%2F%2F192.0.2.7%2Fscan",
   "destinations": ["ann on desk: PDF", "ann on desk: Photo"],
   "last_renewal": "2027-01-04T08:00:00Z", "next_renewal": "2027-01-04T08:30:00Z"},
  {"spec": "192.0.2.9", "state": "not reachable", "problem": "192.0.2.9: no network scanner answered",
   "destinations": []}],
 "presses": [
  {"at": "2027-01-04T08:10:00Z", "scanner": "Lobby MFP", "destination": "PDF", "state": "scanned",
   "pages": 3, "files": ["/home/ann/Scans/a.pdf"]},
  {"at": "2027-01-04T08:12:00Z", "scanner": "Lobby MFP", "destination": "Photo", "state": "failed",
   "pages": 0, "message": "Paper jam. Remove the jammed paper and try again.\n\nmore"}]})";

class SampleScanners : public ScannersServices {
  public:
    ReceiverState LoadReceiverState() override { return receiver; }
    ServiceState LoadServiceState() override { return service; }
    std::string StartReceiver() override {
        ++starts;
        return refusal;
    }
    std::string StopReceiver() override {
        ++stops;
        return refusal;
    }
    std::vector<NetworkScanner> FindNetworkScanners() override {
        ++looks;
        return devices;
    }
    std::string SetUpScanner(const std::string& spec) override {
        set_up.push_back(spec);
        return refusal;
    }
    std::string RemoveScanner(const std::string& spec) override {
        removed.push_back(spec);
        return refusal;
    }
    std::vector<Destination> Destinations() override { return destinations; }
    std::string ScanNow(const Destination& destination, const std::string& device_path,
                        const std::string& scanner) override {
        scans.push_back(destination.name + " on " + scanner + " at " + device_path);
        return refusal;
    }
    std::vector<int> Resolutions() override { return {75, 150, 200, 300, 600}; }
    std::vector<PaperChoice> Papers() override { return {{0, "A4"}, {1, "A5"}, {20, "JIS B6"}}; }
    // Resolution, colour, paper, type, source and one file, readably.
    std::string CodesOf(const Destination& d, int paper_code) override {
        return std::to_string(d.dpi) + "/" + std::to_string(d.colour) + "/" +
               std::to_string(paper_code) + "/" + d.file_type + "/" + std::to_string(d.source) +
               "/" + (d.one_file ? "1" : "0");
    }
    PageChoices PageChoicesOf(const std::string& codes) override {
        const auto own = pages.find(codes);
        return own != pages.end() ? own->second : PageChoices{"/home/ann/Scans"};
    }
    std::vector<std::string> OcrLanguages() override { return {"deu", "eng"}; }
    std::string ChangeDestination(const std::string& old_name, const std::string& name,
                                  const std::string& codes, const PageChoices* chosen) override {
        changes.push_back(old_name + ">" + name + "=" + codes);
        if (chosen != nullptr) {
            pages[codes] = *chosen;
        }
        return refusal;
    }
    std::string CheckScanner(const std::string& spec) override {
        checked.push_back(spec);
        return "discovery: " + spec + " answered\nsubscription: refused (the device's answer)";
    }
    std::vector<LocalScanner> FindLocalScanners() override {
        ++local_looks;
        return local_scanners;
    }
    ButtonPathState LoadButtonPath() override { return button_path; }
    std::string TurnOnButtonReceiver() override {
        ++turned_on;
        button_path = {};
        return refusal;
    }
    std::vector<Button> Buttons() override { return buttons; }
    std::string ChangeButton(const std::string& old_device, const std::string& old_key,
                             const std::string& device, const std::string& key,
                             const std::string& codes, const PageChoices* chosen) override {
        button_changes.push_back(old_device + " " + old_key + ">" + device + " " + key + "=" +
                                 codes);
        if (chosen != nullptr) {
            pages[codes] = *chosen;
        }
        return refusal;
    }
    std::vector<LocalScanner> local_scanners = {
        {"fujitsu:fi-7160:10436", "FUJITSU fi-7160 (sheetfed scanner)"},
        {"epson2:libusb:001:004", "Epson PID 0x0131 (flatbed scanner)"}};
    std::atomic<int> local_looks{0};  // counted on the window's looking thread
    ButtonPathState button_path;
    int turned_on = 0;
    std::vector<Button> buttons = {
        {"fujitsu:fi-7160:10436",
         "scan.2",
         {"scan.2", "111211", 150, 1, "A5", "PDF", 1, true},
         true},
        {"", "scan", {"scan", "220100", 300, 2, "A4", "JPG", 0, false}, false},
        {"", "email", {"email", "120201", 150, 2, "A4", "PDF", 0, true}, false}};
    std::vector<std::string> button_changes;
    std::map<std::string, PageChoices> pages = {
        {"220201",
         {"/home/ann/Invoices", "{date} {first-line}", "deu+eng", true, false, "code:PATCHT",
          "consume:/srv/paperless/consume", true, true}}};
    std::vector<std::string> checked;
    std::string PanelEntry(const std::string& name) override { return "ann on desk: " + name; }
    std::vector<std::string> changes;
    std::vector<Destination> destinations = {
        {"PDF", "220201", 300, 2, "A4", "PDF", 1, true},
        {"Photo", "220100", 300, 2, "A4", "JPG", 0, false},
        {"Letters", "11D010", 150, 1, "JIS B6", "TIFF", 1, false}};
    std::vector<std::string> scans;
    ReceiverState receiver{kServing, true};
    std::vector<NetworkScanner> devices = {
        {"192.0.2.7", "Lobby MFP", "ACME Lobby 5", "192.0.2.7", true, true},
        {"192.0.2.8", "Office", "ACME Office 2", "192.0.2.8", true, false}};
    std::vector<std::string> set_up;
    std::vector<std::string> removed;
    std::atomic<int> looks{0};  // counted on the window's looking thread
    ServiceState service{true, true, true};
    std::string refusal;
    int starts = 0;
    int stops = 0;
};

}  // namespace brelvin::test
