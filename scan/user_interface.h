// The user-interface port: everything the program shows goes through this
// interface, so the core never depends on a toolkit. One implementation uses
// Qt windows, one the console when no display is reachable.
//
// Threading: the main thread is the GUI thread. Every call below may come
// from any thread and is carried out synchronously on the GUI thread: it
// returns when done. Events of a window (Cancel, close) are delivered on the
// GUI thread while the main thread runs RunUntil or a modal window.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brelvin {

class ResourceLibrary;
class ScannersServices;

// What a progress window reports.
class ProgressEvents {
  public:
    virtual ~ProgressEvents() = default;
    virtual void OnCancelCommand() = 0;  // the Cancel button
    virtual void OnCloseCommand() = 0;   // the close box, Alt+F4, Ctrl+C on the console
};

// One shown progress window (template 8002). Destroying it closes it; after
// that no event is delivered for it.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetProgressText(const std::string& text) = 0;  // control 8005
    virtual void SetBarPosition(int percent) = 0;               // control 8006, 0..100
    virtual void SetPageNumber(const std::string& text) = 0;    // control 8009
    virtual void SetCancelCaption(const std::string& text) = 0;
    virtual void SetCancelVisible(bool visible) = 0;
};

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // The error dialog: `message` with an OK button, titled by the resource
    // library's error title. Returns when the user has dismissed it.
    virtual void ShowErrorMessage(const std::string& message) = 0;

    // The settings dialog, run modally. Returns when it has closed; false
    // when it could not be shown at all. While it is open, a connection on
    // `raise_requests` (a listening socket, or -1) brings it to the front:
    // a second start of the program asks for that.
    virtual bool RunSettingsDialog(int raise_requests) = 0;

    // The scanners window (scan/scanners_port.h), run until the user closes
    // it. False when it cannot be shown (the console has none).
    virtual bool RunScannersWindow(ScannersServices& /*services*/) { return false; }

    // Creates and shows a progress window reporting to `events`; nullptr
    // when no window can be made (the job then runs without one).
    virtual std::unique_ptr<ProgressWindow> CreateProgressWindow(ProgressEvents* events) = 0;

    // Shows and hides the manual-duplex prompt (template 10449). The user
    // cannot close it; the caller waits for the device and then hides it.
    virtual void ShowDuplexPrompt() = 0;
    virtual void HideDuplexPrompt() = 0;

    // Main thread only: keeps the user interface responsive (window events,
    // Ctrl+C on the console) until `done` returns true.
    virtual void RunUntil(const std::function<bool()>& done) = 0;

    // Any thread: makes a running RunUntil check `done` again now rather
    // than at its next regular look (a wake with no RunUntil running makes
    // the next one look at once).
    virtual void Wake() {}
};

}  // namespace brelvin
