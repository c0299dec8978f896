#include "scan/transfer_callback.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_ui.h"

namespace brelvin {
namespace {

class RecordingUi : public test::FakeUi {
  public:
    void ShowErrorMessage(const std::string& message) override { shown.push_back(message); }
    std::vector<std::string> shown;
};

TEST(TransferCallback, ErrorCodesMapToMessages) {
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {-55, 8021}, {-54, 8019}, {-51, 8016}, {3, 8018},  {6, 8023},  {7, 8024},
        {8, 8026},   {12, 8017},  {-1, 8017},  {-3, 8017}, {99, 8017}, {2, 0},
    };
    for (const auto& [code, id] : cases) {
        EXPECT_EQ(ErrorMessageStringId(code), id) << code;
    }
}

TEST(TransferCallback, ProgressErrorsShowOneMessageAndSilentCodesNone) {
    RecordingUi ui;
    CTransferCallbackEx callback;
    callback.SetUserInterface(&ui, nullptr);
    const struct {
        std::int32_t status;
        bool shown;
    } cases[] = {{-51, true}, {3, true},    {2, false},   {0, false},
                 {1, false},  {200, false}, {202, false}, {199, true}};
    for (const auto& c : cases) {
        ui.shown.clear();
        TransferData data;
        data.lMessage = TRANSFER_MSG_PROGRESS;
        data.lStatus = c.status;
        testing::internal::CaptureStderr();
        EXPECT_EQ(callback.TransferCallback(0, &data), c.status);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ui.shown.size(), c.shown ? 1u : 0u) << c.status;
        const bool reported = c.status != 0 && c.status != 1 && c.status < 200;
        EXPECT_EQ(log, reported ? "ErrorCode:" + std::to_string(c.status) + "\n" : "");
    }
    EXPECT_EQ(callback.TransferCallback(0, nullptr), -1);
}

}  // namespace
}  // namespace brelvin
