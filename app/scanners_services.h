// The program's answers to the scanners window (scan/scanners_port.h): the
// receiver's state file from the runtime folder, and its user service
// through systemctl --user.
#pragma once

#include <string>
#include <vector>

#include "app/network_module.h"
#include "button/button_codes.h"
#include "scan/scanners_port.h"

namespace brelvin {

// The user service that runs the receiver (packaging/).
inline constexpr const char* kReceiverUnit = "brelvin-network-scanners.service";

class ConfiguredScannersServices : public ScannersServices {
  public:
    ReceiverState LoadReceiverState() override;
    ServiceState LoadServiceState() override;
    std::string StartReceiver() override;
    std::string StopReceiver() override;
    std::vector<NetworkScanner> FindNetworkScanners() override;
    std::string SetUpScanner(const std::string& spec) override;
    std::string RemoveScanner(const std::string& spec) override;
    std::vector<Destination> Destinations() override;
    std::vector<int> Resolutions() override;
    std::vector<PaperChoice> Papers() override;
    std::string CodesOf(const Destination& destination, int paper_code) override;
    PageChoices PageChoicesOf(const std::string& codes) override;
    std::vector<std::string> OcrLanguages() override;
    std::string ChangeDestination(const std::string& old_name, const std::string& name,
                                  const std::string& codes, const PageChoices* pages) override;
    std::string CheckScanner(const std::string& spec) override;
    std::vector<LocalScanner> FindLocalScanners() override;
    ButtonPathState LoadButtonPath() override;
    std::string TurnOnButtonReceiver() override;
    std::vector<Button> Buttons() override;
    std::string ChangeButton(const std::string& old_device, const std::string& old_key,
                             const std::string& device, const std::string& key,
                             const std::string& codes, const PageChoices* pages) override;
    std::string PanelEntry(const std::string& name) override;
    std::string ScanNow(const Destination& destination, const std::string& device_path,
                        const std::string& scanner) override;

  private:
    // The scans started here that have not ended yet, reaped as the window
    // asks again (no zombie stays while the window is open).
    std::vector<int> scans_;
};

// A destination's codes read out for the window (the package's model as
// `flags` says).
ScannersServices::Destination ReadDestination(const std::string& name, const std::string& codes,
                                              const ModelFlags& flags);

// The list the window shows: each scanner that answered (set up when a spec
// names its address, or "auto" is set up), then each spec set up that named
// none of them.
std::vector<ScannersServices::NetworkScanner> ListNetworkScanners(
    const std::vector<std::string>& specs, const std::vector<NetworkDevice>& answered);

// The scanners of --list-devices' lines that may have buttons scanbd
// watches: SANE's, not the simulated device nor the network scanners.
std::vector<ScannersServices::LocalScanner> ParseLocalScanners(const std::string& listed);

// The buttons the window shows: each entry of `stored`, then the defaults
// of the buttons devices have where no entry for all devices replaces them.
std::vector<ScannersServices::Button> ListButtons(const button::ButtonCodes& stored,
                                                  const ModelFlags& flags);

// The --device and --button words of a button's change (ChangeButton).
std::vector<std::string> ButtonWords(const std::string& old_device, const std::string& old_key,
                                     const std::string& device, const std::string& key,
                                     const std::string& codes);

// The process a state file names ("pid": N), or 0.
long ReceiverPid(const std::string& json);

}  // namespace brelvin
