/*
 * Runs one scan job at a time against a driver library and gathers what the tests look at. Prepare
 * fills the request; RunJob then loads the driver into a new runner, runs Scan on another thread
 * and joins it. The outcome sits in three places: the messages and pages kept by the callback, the
 * stderr lines of the job, and the device's trace file. Prepare has to come first, because it puts
 * the callback, the save folder and the trace option into the request.
 */
#include "engine_fixture.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "scan/manual_duplex.h"
#include "scan/page_stream.h"
#include "scan/scanner.h"

namespace brelvin::test {

std::string SimulatedDriverPath() {
    return PackageDir() + "/vorn.so";
}

std::string TestDriverPath(const std::string& name) {
    return std::string(BRELVIN_TEST_DRIVER_DIR) + "/" + name + ".so";
}

std::int32_t RecordingCallback::TransferCallback(std::int32_t reserved, TransferData* data) {
    {
        // The lock covers just the message list and is gone before on_end_of_stream runs, so that
        // hook may call Messages or Summary without blocking itself.
        std::lock_guard lock(mutex_);
        messages_.push_back({data->lMessage, data->lStatus});
    }
    if (data->lMessage == TRANSFER_MSG_END_OF_STREAM) {
        const PageStream* stream = CurrentPageStream();
        // Copied, because the stream's memory is used again for the next page.
        pages.emplace_back(reinterpret_cast<const char*>(stream->data()), stream->size());
        if (on_end_of_stream) {
            on_end_of_stream();
        }
        return 0;
    }
    return CTransferCallbackEx::TransferCallback(reserved, data);
}

std::string RecordingCallback::Summary() {
    std::lock_guard lock(mutex_);
    std::string out;
    // -2 marks that the last entry was a "p", -1 that nothing came yet. Messages 5, progress,
    // progress, 1 give "5 p 1"; a progress message with status 202 prints its number followed by
    // "(202)".
    std::int32_t last = -1;
    for (const auto& m : messages_) {
        // Successive progress reports without an error collapse into one "p".
        if (m.message == TRANSFER_MSG_PROGRESS && m.status == 0) {
            if (last != -2) {
                out += out.empty() ? "p" : " p";
            }
            last = -2;
            continue;
        }
        out += out.empty() ? "" : " ";
        out += std::to_string(m.message);
        if (m.status != 0) {
            out += "(" + std::to_string(m.status) + ")";
        }
        last = m.message;
    }
    return out;
}

EngineFixture::EngineFixture() {
    // The tests follow the engine by its diagnostic lines, which are written
    // only when asked for; the setting is read once, on the first line.
    ::setenv("BRELVIN_DEBUG", "1", 1);
    // The jobs' driver calls are followed in the simulated device's trace.
    ::setenv("BRELVIN_SIM_TRACE", "1", 1);
    EXPECT_TRUE(resources_.Load(PackageDir() + "/Sarnrcenus.so"));
    callback_.SetUserInterface(&ui_, &resources_);
    trace_path_ = dir_ / "trace.txt";
}

EngineFixture::~EngineFixture() {
    // Destroyed before the other members, since a job still running uses the callback, the user
    // interface and the request.
    runner_.reset();
}

void EngineFixture::Prepare(const std::string& device) {
    // "sim:pages=3" gets ",trace=..." appended, while "nosuch-device" without a colon gets
    // ":trace=...".
    const std::string path =
        device + (device.find(':') == std::string::npos ? ":" : ",") + "trace=" + trace_path_;
    // strncpy fills the rest of the field with zeros, so nothing stays of a longer path from an
    // earlier Prepare.
    std::strncpy(request_.szDevicePath, path.c_str(), sizeof request_.szDevicePath - 1);
    request_.bOpen = 1;
    request_.save_folder = dir_ / "scans";
    MakeDirs(request_.save_folder);
    request_.pCallback = &callback_;
    ScanParameters& p = request_.scanParams;
    p.nXRes = p.nYRes = 75;
    p.nColor = 1;
    p.nWidth = 9921;
    p.nHeight = 14031;
    p.nLevel = 127;
    p.nSource = 1;
    request_.bMultiPage = 1;
}

std::int32_t EngineFixture::RunJob(const std::string& driver) {
    // The runner of the previous job ends here, before the capture starts, so its last lines do
    // not mix with those of this job.
    runner_ = std::make_unique<CScanUtility>();
    testing::internal::CaptureStderr();
    // Some tests load a driver that is refused: the job then says so.
    static_cast<void>(
        runner_->m_scanner.LoadDriver(driver.empty() ? SimulatedDriverPath() : driver));
    callback_.SetProgressOptions("Test title",
                                 [this] { runner_->m_scanner.AbortScanFromOtherThread(); });
    std::thread job([this] { result_ = runner_->Scan(&request_); });
    job.join();
    lines_ = Lines(testing::internal::GetCapturedStderr());
    return result_;
}

bool EngineFixture::Logged(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

std::int32_t EngineFixture::NRet() const {
    // The first matching line counts: "nRet:-51" gives -51.
    for (const auto& line : lines_) {
        if (line.rfind("nRet:", 0) == 0) {
            return std::stoi(line.substr(5));
        }
    }
    ADD_FAILURE() << "no nRet line";
    return -9999;
}

std::vector<std::string> EngineFixture::Trace() const {
    return Lines(ReadFile(trace_path_));
}

}  // namespace brelvin::test
