// CProgressDlg: the progress window of a job, shared by reference count.
//
// The transfer callback creates it, holds the only reference and closes it by
// releasing that reference. The scan thread updates it and asks Cancelled();
// the window's events (Cancel, close) arrive on the GUI thread and only touch
// atomics, plus the driver abort on two models.
//
//   created (count 0, window set up) -> counted (count 1, owned by the callback)
//     -> cancelled (optional; cancel_presses_ >= 1, window still open)
//     -> ended (last reference released: window closed, object freed)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/model_flags.h"
#include "scan/user_interface.h"

namespace brelvin {

class CManualDuplexDlg;
class ResourceLibrary;

// A COM-style interface id.
struct InterfaceId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    bool operator==(const InterfaceId&) const = default;
};

inline constexpr InterfaceId kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr std::int32_t kErrorPointer = static_cast<std::int32_t>(0x80004003u);
inline constexpr std::int32_t kErrorNoInterface = static_cast<std::int32_t>(0x80004002u);

struct ProgressContext {
    UserInterface* ui = nullptr;
    const ResourceLibrary* resources = nullptr;
    std::string title;                          // "Push UI Title" of the user's language
    std::function<void()> abort_scan;           // the models whose Cancel aborts at once
    ModelFlags flags;                           // the job's model
    bool document_job = false;                  // the job writes one PDF or OFD document
    CManualDuplexDlg* duplex_prompt = nullptr;  // closed by Cancel while it waits
};

class CProgressDlg : public ProgressEvents {
  public:
    // Shows the window (when the interface can make one). The caller adds
    // the first reference.
    explicit CProgressDlg(ProgressContext context);

    [[nodiscard]] std::int32_t QueryInterface(const InterfaceId& iid, void** out);
    std::int32_t AddRef();
    // At 0 the window is closed and the object deleted.
    std::int32_t Release();

    // Non-zero once the user has cancelled (the number of presses). Logs.
    [[nodiscard]] std::int32_t Cancelled();

    // Bar position and Cancel button visibility.
    void SetProgress(std::int32_t percent);
    void SetProgressText(const std::string& text);
    void ShowPageCount();

    std::int32_t m_nPageCount = 0;  // scan thread only

    // ProgressEvents, on the GUI thread.
    void OnCancelCommand() override;
    void OnCloseCommand() override;

    [[nodiscard]] bool HasWindow() const { return window_ != nullptr; }
    std::int32_t percent() const { return m_nPercent.load(); }

  private:
    ~CProgressDlg() override;

    ProgressContext context_;
    std::atomic<std::int32_t> m_cRef{0};
    // m_bCancelled: how many times Cancel was pressed.
    std::atomic<std::int32_t> cancel_presses_{0};
    std::atomic<std::int32_t> m_nPercent{0};
    std::unique_ptr<ProgressWindow> window_;
};

}  // namespace brelvin
