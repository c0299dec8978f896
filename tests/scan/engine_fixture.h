// Runs scan jobs against the simulated driver with a recording callback and
// a fake user interface.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/model_flags.h"
#include "config/resource_library.h"
#include "fake_ui.h"
#include "scan/scan_request.h"
#include "scan/scan_utility.h"
#include "scan/transfer_callback.h"
#include "test_support.h"

namespace brelvin::test {

std::string SimulatedDriverPath();
std::string TestDriverPath(const std::string& name);

// Records every message and keeps every finished page, like the program's
// page output does (it answers the end of a page itself, so the progress
// window stays open for the next page).
class RecordingCallback : public CTransferCallbackEx {
  public:
    struct Message {
        std::int32_t message;
        std::int32_t status;
    };

    std::int32_t TransferCallback(std::int32_t reserved, TransferData* data) override;

    std::vector<Message> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The messages as a compact text: "5 0p 0p 1 5 ... 2" (p: progress).
    std::string Summary();

    std::vector<std::string> pages;          // each finished page's bytes
    std::function<void()> on_end_of_stream;  // runs on the scan thread

  private:
    std::mutex mutex_;
    std::vector<Message> messages_;
};

class EngineFixture : public testing::Test {
  protected:
    EngineFixture();
    ~EngineFixture() override;

    // A request for `device` (a "sim:..." path): grey A4 at 75 dpi unless
    // changed, saving into a fresh folder.
    void Prepare(const std::string& device);

    // Loads `driver` (default: the simulated one) and runs the job on a
    // thread of its own, waiting for it. Returns Scan's result.
    std::int32_t RunJob(const std::string& driver = "");

    // Presses Cancel (from the job's thread) at the first progress above 0 %.
    void CancelAtFirstProgress() {
        ui_.on_progress = [this, pressed = false](int percent) mutable {
            if (percent > 0 && !pressed) {
                pressed = true;
                ui_.PressCancel();
            }
        };
    }

    // Debug lines written during the last RunJob.
    const std::vector<std::string>& lines() const { return lines_; }
    bool Logged(const std::string& line) const;
    // The job's error code: the number of its "nRet:" line.
    std::int32_t NRet() const;
    std::vector<std::string> Trace() const;

    TempDir dir_;
    FakeUi ui_;
    ResourceLibrary resources_;
    RecordingCallback callback_;
    ScanRequest request_;
    std::unique_ptr<CScanUtility> runner_;
    std::string trace_path_;
    std::int32_t result_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace brelvin::test
