// The scanners window's editor of one destination: its name, with what the
// panels will show for it, and its choices in words.
#pragma once

#include <QDialog>

#include "scan/scanners_port.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace brelvin {

class ResourceLibrary;

class DestinationDialog : public QDialog {
  public:
    // `destination` and `paper_code`: what it starts with.
    DestinationDialog(const ResourceLibrary& resources, ScannersServices& services,
                      const ScannersServices::Destination& destination, int paper_code,
                      QWidget* parent = nullptr);

    // The choices as they stand, and their codes (empty when one names none).
    std::string name() const;
    std::string codes() const;

  private:
    QString Text(unsigned id) const;
    void ShowPanelEntry();

    const ResourceLibrary& resources_;
    ScannersServices& services_;
    std::vector<ScannersServices::PaperChoice> papers_;
    QLineEdit* name_ = nullptr;
    QLabel* panel_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* colour_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* file_type_ = nullptr;
    QComboBox* source_ = nullptr;
    QCheckBox* one_file_ = nullptr;
};

}  // namespace brelvin
