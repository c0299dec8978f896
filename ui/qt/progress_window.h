// The progress window (template 8002) and the ProgressWindow the engine
// talks to. The window lives on the GUI thread; every call of the engine
// (from the scan thread) is carried out there synchronously.
#pragma once

#include "ui/qt/gui_thread.h"

#include <memory>

#include "scan/user_interface.h"
#include "ui/qt/template_dialog.h"

namespace brelvin {

class QtProgressDialog : public TemplateDialog {
  public:
    QtProgressDialog(const ResourceLibrary& resources, ProgressEvents* events);

  protected:
    // The close box and Alt+F4 are the close command; Escape is Cancel.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    ProgressEvents* events_;
};

// Creates the window on the GUI thread, which `gui` hands the engine's
// calls to.
std::unique_ptr<ProgressWindow> CreateQtProgressWindow(const ResourceLibrary& resources,
                                                       ProgressEvents* events, qt::GuiThread& gui);

}  // namespace brelvin
