/*
 * Drives the progress window with the messages a scan would send, using a fake user interface that
 * records windows and errors. The callback opens the window when a page starts, updates it on
 * progress and lets it go on an error or at the end of the transfer; its return value tells the
 * scan whether to go on. Two tests leave the callback out and work directly on the window's
 * reference count and on the manual duplex prompt.
 */
#include "scan/progress_dialog.h"

#include <gtest/gtest.h>

#include <thread>

#include "brelvin_resource_ids.h"
#include "config/model_flags.h"
#include "config/resource_library.h"
#include "fake_ui.h"
#include "scan/manual_duplex.h"
#include "scan/transfer_callback.h"
#include "test_support.h"

namespace brelvin {
namespace {

class ProgressDialog : public testing::Test {
  protected:
    ProgressDialog() {
        EXPECT_TRUE(resources_.Load(test::PackageDir() + "/Sarnrcenus.so"));
        callback_.SetUserInterface(&ui_, &resources_);
        callback_.SetProgressOptions("Scan", [this] { ++aborts_; });
    }

    // Plays the scan's part for one message. log_ holds only what this message wrote, and the
    // result is what the scan would act on: 0 to go on, otherwise a code.
    std::int32_t Send(std::int32_t message, std::int32_t percent = 0, std::int32_t status = 0) {
        TransferData data{message, percent, 0, status};
        testing::internal::CaptureStderr();
        const std::int32_t result = callback_.TransferCallback(0, &data);
        log_ = testing::internal::GetCapturedStderr();
        return result;
    }

    test::FakeUi ui_;
    ResourceLibrary resources_;
    CTransferCallbackEx callback_;
    int aborts_ = 0;
    std::string log_;
};

TEST_F(ProgressDialog, PagesProgressAndTheEnd) {
    Send(TRANSFER_MSG_PAGE_START);
    Send(TRANSFER_MSG_PROGRESS, 57);
    // A copy of the window's state, so it has to be fetched again after later messages.
    auto w = ui_.Windows().at(0);
    EXPECT_EQ(w.title, "Scan");
    EXPECT_EQ(w.page, "1");
    EXPECT_EQ(w.bar, 57);
    EXPECT_EQ(w.text, FormatProgressText(resources_.String(IDS_PROGRESS_TEXT), 57));
    EXPECT_EQ(w.cancel_caption, resources_.String(IDS_CANCEL));
    EXPECT_TRUE(w.cancel_visible);

    // At 100 % there is nothing left to cancel on this page, so the button goes; the next page
    // start brings it back and sets the bar to 0.
    Send(TRANSFER_MSG_PROGRESS, 100);
    EXPECT_FALSE(ui_.Windows().at(0).cancel_visible);
    Send(TRANSFER_MSG_PAGE_START);
    w = ui_.Windows().at(0);
    EXPECT_EQ(w.page, "2");
    EXPECT_EQ(w.bar, 0);
    EXPECT_TRUE(w.cancel_visible);

    Send(TRANSFER_MSG_END_OF_TRANSFER);
    EXPECT_NE(log_.find("Release Dialog 3"), std::string::npos);
    EXPECT_NE(log_.find("End Progress Dialog"), std::string::npos);
    EXPECT_FALSE(ui_.Windows().at(0).open);
    EXPECT_EQ(callback_.GetProgressDialog(), nullptr);
}

TEST_F(ProgressDialog, ProgressTextReplacesEveryZero) {
    EXPECT_EQ(FormatProgressText("Scanning... 0%", 57), "Scanning... 57%");
    EXPECT_EQ(FormatProgressText("0 of 0", 7), "7 of 7");
    EXPECT_EQ(FormatProgressText("Scanning", 7), "Scanning");
    // Zeros of the inserted number are not replaced in turn: 100 stays "100".
    EXPECT_EQ(FormatProgressText("%0", 100), "%100");
}

TEST_F(ProgressDialog, CancelTwiceStaysCancelled) {
    Send(TRANSFER_MSG_PAGE_START);
    ui_.PressCancel();
    ui_.PressCancel();
    EXPECT_EQ(ui_.Windows().at(0).cancel_caption, resources_.String(IDS_CANCELLING));
    testing::internal::CaptureStderr();
    // Returns the number of presses, so code that asks for cancellation must test for nonzero, not
    // for 1.
    EXPECT_EQ(callback_.GetProgressDialog()->Cancelled(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CProgressDlg::Cancelled(): m_bCancelled = 2\n");
    EXPECT_EQ(Send(TRANSFER_MSG_PROGRESS, 10), SCAN_RESULT_CANCELLED);
    EXPECT_EQ(aborts_, 0);  // only two models abort the device at once
}

TEST_F(ProgressDialog, CloseBoxCancelsOnlyBelowOneHundredPercent) {
    Send(TRANSFER_MSG_PAGE_START);
    Send(TRANSFER_MSG_PROGRESS, 100);
    ui_.PressClose();
    // The close at 100 % was dropped, not kept for later: the next page also starts and progresses
    // normally.
    EXPECT_EQ(Send(TRANSFER_MSG_PROGRESS, 100), 0);
    Send(TRANSFER_MSG_PAGE_START);
    Send(TRANSFER_MSG_PROGRESS, 57);
    ui_.PressClose();
    EXPECT_EQ(Send(TRANSFER_MSG_PROGRESS, 60), SCAN_RESULT_CANCELLED);
}

TEST_F(ProgressDialog, ModelsThatAbortAtOnceAndTheHiddenCancel) {
    callback_.SetJobModel(ModelFlags{.kl7743 = true}, false);
    Send(TRANSFER_MSG_PAGE_START);
    ui_.PressCancel();
    // The abort function ran during the button press itself, without waiting for the next message
    // of the scan.
    EXPECT_EQ(aborts_, 1);
    // Ends the first window, so the next page start opens another one, which is why back() is used
    // below.
    Send(TRANSFER_MSG_END_OF_TRANSFER);

    callback_.SetJobModel(ModelFlags{.merro_a3 = true}, true);
    Send(TRANSFER_MSG_PAGE_START);
    Send(TRANSFER_MSG_PROGRESS, 30);
    EXPECT_FALSE(ui_.Windows().back().cancel_visible);
    ui_.PressClose();  // the close box still cancels
    EXPECT_EQ(Send(TRANSFER_MSG_PROGRESS, 40), SCAN_RESULT_CANCELLED);
}

TEST_F(ProgressDialog, ErrorReportClosesTheWindowAndANewPageOpensANewOne) {
    Send(TRANSFER_MSG_PAGE_START);
    EXPECT_EQ(Send(TRANSFER_MSG_PROGRESS, 0, -51), -51);
    // The window is released before the error is reported, so the two are not open together.
    EXPECT_TRUE(test::ContainsInOrder(test::Lines(log_), {"Release Dialog 1", "ErrorCode:-51"}));
    EXPECT_EQ(ui_.Errors(), std::vector<std::string>{resources_.String(IDS_FOLDER_INVALID)});
    EXPECT_FALSE(ui_.Windows().at(0).open);

    Send(TRANSFER_MSG_PAGE_START);
    ASSERT_EQ(ui_.Windows().size(), 2u);
    // Page counting starts again with the new window.
    EXPECT_EQ(ui_.Windows().at(1).page, "1");

    EXPECT_EQ(Send(TRANSFER_MSG_PROGRESS, 0, 202), 202);  // silent, passed back
    EXPECT_EQ(ui_.Errors().size(), 1u);
    callback_.ShowErrorMessage(2);  // closes the window, shows nothing
    EXPECT_EQ(ui_.Errors().size(), 1u);
    EXPECT_FALSE(ui_.Windows().at(1).open);
}

TEST_F(ProgressDialog, UnknownMessagesOnlyCheckForCancel) {
    // These messages return the status unchanged and open no window.
    for (const std::int32_t message : {9, -1, 4, 3}) {
        EXPECT_EQ(Send(message, 0, 5), 5);
    }
    EXPECT_TRUE(ui_.Windows().empty());
}

// The window lives as long as its last holder: a release that leaves a
// holder keeps it open, the last one closes it.
TEST(ProgressDialogInterface, TheLastReleaseClosesTheWindow) {
    test::FakeUi ui;
    ProgressContext context;
    context.ui = &ui;
    // A new dialog has no holder yet, so the first AddRef returns 1. The last Release ends the
    // dialog, and the pointer must not be used after it.
    auto* dialog = new CProgressDlg(context);
    EXPECT_EQ(dialog->AddRef(), 1);
    EXPECT_EQ(dialog->AddRef(), 2);
    EXPECT_EQ(dialog->Release(), 1);
    EXPECT_TRUE(ui.Windows().at(0).open);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialog->Release(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "End Progress Dialog\n");
    EXPECT_FALSE(ui.Windows().at(0).open);
}

TEST(ManualDuplexPrompt, ClosesOnRequestFromAnyThreadAndRemembersAnEarlyOne) {
    test::FakeUi ui;
    CManualDuplexDlg prompt;
    // The early close request is used up by the first ShowModal; the second one does show the
    // prompt.
    prompt.PostClose();
    prompt.ShowModal(&ui);  // returns at once
    EXPECT_EQ(ui.prompts_shown, 0);

    std::thread device;
    // The hook runs while ShowModal is under way, so the close request comes from another thread
    // during the call.
    ui.on_prompt_shown = [&] { device = std::thread([&] { prompt.PostClose(); }); };
    prompt.ShowModal(&ui);
    device.join();
    EXPECT_EQ(ui.prompts_shown, 1);
    EXPECT_FALSE(ui.prompt_open);

    ui.on_prompt_shown = [&] { device = std::thread([&] { prompt.PostClose(); }); };
    prompt.ShowModal(&ui);  // the same prompt again
    // Joined before the test ends, as before the thread object was assigned again above:
    // destroying or overwriting a joinable std::thread ends the program.
    device.join();
    EXPECT_EQ(ui.prompts_shown, 2);
}

}  // namespace
}  // namespace brelvin
