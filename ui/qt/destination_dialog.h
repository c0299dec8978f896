// The scanners window's editor of one destination: its name, with what the
// panels will show for it, its scan choices in words, and what becomes of
// its pages.
#pragma once

#include <QDialog>

#include "scan/scanners_port.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace brelvin {

class ResourceLibrary;

class DestinationDialog : public QDialog {
  public:
    // `destination` and `pages`: what it starts with (its paper by name);
    // `others`: the other destinations, whose codes may be the same.
    DestinationDialog(const ResourceLibrary& resources, ScannersServices& services,
                      const ScannersServices::Destination& destination,
                      const ScannersServices::PageChoices& pages,
                      const std::vector<ScannersServices::Destination>& others,
                      QWidget* parent = nullptr);

    // The choices as they stand, and their codes (empty when one names none).
    std::string name() const;
    std::string codes() const;
    ScannersServices::PageChoices pages() const;

    // Edits a device's button in place of a destination: the button's name
    // ("scan", "scan.2" for a knob's position) in place of the
    // destination's, no panel entry, and the device it is for, one of
    // `devices` or every device (`device` empty).
    void EditAsButton(const std::vector<ScannersServices::LocalScanner>& devices,
                      const std::string& device);
    // The device chosen: empty for every device.
    std::string device() const;

  private:
    QString Text(unsigned id) const;
    void ShowPanelEntry();
    QWidget* MakePageChoices(const ScannersServices::PageChoices& pages);
    // Which other destinations scan with the same codes, and so share the
    // pages' choices.
    void ShowSharing();
    void ShowWhichPathsApply();

    const ResourceLibrary& resources_;
    ScannersServices& services_;
    std::vector<ScannersServices::PaperChoice> papers_;
    QFormLayout* scan_form_ = nullptr;
    QComboBox* device_ = nullptr;  // a button's only
    QLineEdit* name_ = nullptr;
    QLabel* panel_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* colour_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* file_type_ = nullptr;
    QComboBox* source_ = nullptr;
    QCheckBox* one_file_ = nullptr;

    std::vector<ScannersServices::Destination> others_;
    QLineEdit* folder_ = nullptr;
    QLineEdit* names_ = nullptr;
    QComboBox* ocr_ = nullptr;
    QComboBox* split_ = nullptr;
    QLineEdit* code_prefix_ = nullptr;
    QComboBox* then_ = nullptr;
    QLineEdit* then_path_ = nullptr;
    QCheckBox* skip_blank_ = nullptr;
    QCheckBox* upright_ = nullptr;
    QCheckBox* straighten_ = nullptr;
    QCheckBox* compact_ = nullptr;
    QLabel* sharing_ = nullptr;
};

}  // namespace brelvin
