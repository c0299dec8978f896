// A Qt dialog built from a dialog template of the resource library: each
// control at its position and size in dialog units, converted with the
// dialog font's metrics (a horizontal unit is a quarter of the average
// character width, a vertical unit an eighth of the font's height). Right-to-
// left languages get a mirrored layout.
#pragma once

#include <QDialog>
#include <QHash>

#include "config/resource_library.h"

namespace brelvin {

class TemplateDialog : public QDialog {
  public:
    // Builds the controls of template `id`. `owner_drawn` buttons become
    // CxSkinButton, static texts in `transparent_statics` CStaticTrans.
    TemplateDialog(const ResourceLibrary& resources, std::uint32_t id, QWidget* parent = nullptr);

    // False when the library lacks the template (the dialog is then empty
    // and must not be shown).
    bool has_template() const { return has_template_; }

    // The control with this id, or nullptr.
    QWidget* Control(int id) const { return controls_.value(id, nullptr); }
    template <typename T>
    T* ControlAs(int id) const {
        return dynamic_cast<T*>(Control(id));
    }

    const ResourceLibrary& resources() const { return resources_; }

    // Centres the window on the screen and brings it to the front.
    void CentreAndRaise();

    // Makes every text fit its control, keeping the template's layout: a
    // wrapped label that needs more lines than its rectangle holds grows
    // downwards, and what lies below it (and the dialog) moves down with it;
    // a button, check box or one-line label whose text is too wide gets a
    // smaller font, a step at a time. Runs when the dialog is shown, after
    // the texts are set; may run again after a text changes.
    void FitTexts();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const ResourceLibrary& resources_;
    bool has_template_ = false;
    QHash<int, QWidget*> controls_;
};

}  // namespace brelvin
