#include "wsd_job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "brelvin_scandrv.h"
#include "wsd/device_client.h"
#include "wsd/mtom.h"
#include "wsd/soap.h"
#include "wsd/xml.h"

namespace brelvin::drivers {
namespace {

// sane-airscan waits as long for a device that calibrates or warms up.
constexpr auto kWarmUpPause = std::chrono::seconds(1);
constexpr int kWarmUpAttempts = 30;

bool Lists(const std::vector<std::string>& list, const char* value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// What the device's state says of a refused job: a code, or 0 when it is
// only getting ready (worth asking again).
std::int32_t CodeFromState(const wsd::ScannerElements& elements, bool feeder,
                           std::int32_t otherwise) {
    for (const auto& reason : elements.reasons) {
        if (reason == "MediaJam" || reason == "MultipleFeedError") {
            return SCANDRV_RESULT_JAMMED;
        }
        if (reason == "CoverOpen" || reason == "InterlockOpen") {
            return SCANDRV_RESULT_COVER_OPEN;
        }
    }
    if (Lists(elements.reasons, "Calibrating") || Lists(elements.reasons, "LampWarming") ||
        elements.state == "Processing") {
        return 0;
    }
    if (feeder && elements.state == "Idle" && otherwise == SCANDRV_RESULT_NO_DEVICE) {
        return SCANDRV_RESULT_NO_PAPER;
    }
    return otherwise;
}

}  // namespace

struct WsdScanJob::Reply {
    std::optional<wsd::SoapMessage> soap;
    std::optional<wsd::MtomMessage> mtom;
};

WsdScanJob::WsdScanJob(wsd::WsdDevicePath path) : path_(std::move(path)) {}

WsdScanJob::~WsdScanJob() {
    Cancel();
}

void WsdScanJob::Note(const std::string& line) const {
    std::fprintf(stderr, "wsd: %s: %s\n", path_.service.c_str(), line.c_str());
}

bool WsdScanJob::started() const {
    std::lock_guard lock(job_mutex_);
    return job_.has_value();
}

std::int32_t WsdScanJob::Request(const std::string& body, bool image, Reply* reply) {
    wsd::HttpLimits limits{image ? wsd::kMaxMtomBytes : wsd::kMaxSoapBytes};
    limits.slow_reply = image;
    limits.cancel = &cancelled_;
    std::string error;
    auto http = wsd::Exchange(path_.service, body, limits, &error);
    if (!http) {
        if (cancelled_) {
            return SCANDRV_RESULT_CANCELLED;
        }
        std::fprintf(stderr, "wsd: %s\n", error.c_str());
        return SCANDRV_RESULT_NO_DEVICE;
    }
    // The reply's bytes move into the message: a page is held once.
    reply->mtom = wsd::ParseMtom(http->content_type, std::move(http->body), &error);
    if (!reply->mtom) {
        Note(error);
        return SCANDRV_RESULT_FAILED;
    }
    reply->soap = wsd::ParseSoap(reply->mtom->root, &error);
    if (!reply->soap) {
        Note(error);
        return SCANDRV_RESULT_FAILED;
    }
    return 0;
}

std::int32_t WsdScanJob::CodeFromFault(const std::string& subcode, bool creating) {
    if (subcode == "ClientErrorJobCancelled") {
        return SCANDRV_RESULT_CANCELLED;
    }
    const bool not_accepting =
        subcode == "ServerErrorNotAcceptingJobs" || subcode == "ServerErrorTemporaryError";
    const std::int32_t otherwise = not_accepting ? SCANDRV_RESULT_NO_DEVICE : SCANDRV_RESULT_FAILED;
    std::string error;
    const auto status = wsd::GetElements(path_.service, &error);
    if (!status) {
        return otherwise;
    }
    const std::int32_t code = CodeFromState(*status, feeder_ && not_accepting, otherwise);
    // Getting ready counts only for a job being created; a page that stops
    // coming while the device works is a failure.
    return code == 0 && !creating ? otherwise : code;
}

std::int32_t WsdScanJob::CreateJob() {
    const std::string request = wsd::BuildCreateScanJob(path_.service, ticket_.ticket);
    for (int attempt = 1;; ++attempt) {
        Reply reply;
        const std::int32_t sent = Request(request, false, &reply);
        if (sent != 0) {
            return sent;
        }
        if (!reply.soap->fault) {
            std::string error;
            auto job = wsd::ParseCreateScanJobResponse(reply.mtom->root, &error);
            if (!job) {
                Note("CreateScanJob: " + error);
                return SCANDRV_RESULT_FAILED;
            }
            std::lock_guard lock(job_mutex_);
            job_ = std::move(job);
            ended_ = false;
            return 0;
        }
        const std::string subcode = reply.soap->fault->subcode;
        Note("CreateScanJob: " + subcode + " " + reply.soap->fault->reason);
        if (subcode == "ClientErrorNoImagesAvailable") {
            return SCANDRV_RESULT_NO_PAPER;
        }
        const std::int32_t code = CodeFromFault(subcode, true);
        if (code != 0) {
            return code;
        }
        if (attempt >= kWarmUpAttempts) {
            Note("still getting ready after " + std::to_string(kWarmUpAttempts) + " s");
            return SCANDRV_RESULT_NO_DEVICE;
        }
        if (attempt == 1) {
            Note("the scanner is getting ready (calibrating, warming up or busy); waiting");
        }
        for (int slice = 0; slice < 10 && !cancelled_; ++slice) {
            std::this_thread::sleep_for(kWarmUpPause / 10);
        }
        if (cancelled_) {
            return SCANDRV_RESULT_CANCELLED;
        }
    }
}

std::int32_t WsdScanJob::Start(const JobRequest& request) {
    std::string error;
    elements_ = wsd::GetElements(path_.service, &error);
    if (!elements_) {
        Note("no description (" + error + "); asking for JPEG");
    }
    quirks_ = elements_ ? QuirksFor(*elements_) : DeviceQuirks{};
    ticket_ = FitTicket(request, elements_, quirks_);
    feeder_ = ticket_.ticket.input_source != "Platen";
    colour_pages_ = request.color == 2;
    if (const std::int32_t created = CreateJob(); created != 0) {
        return created;
    }
    const std::int32_t first = RetrievePage();
    return first == SCANDRV_RESULT_NO_MORE_PAGES ? SCANDRV_RESULT_NO_PAPER : first;
}

std::int32_t WsdScanJob::NextPage() {
    if (!feeder_) {
        std::lock_guard lock(job_mutex_);
        ended_ = true;
        return SCANDRV_RESULT_NO_MORE_PAGES;
    }
    return RetrievePage();
}

std::int32_t WsdScanJob::RetrievePage() {
    std::optional<wsd::ScanJob> job;
    {
        std::lock_guard lock(job_mutex_);
        job = job_;
    }
    if (!job) {
        return SCANDRV_RESULT_FAILED;
    }
    Reply reply;
    const std::int32_t sent = Request(wsd::BuildRetrieveImage(path_.service, *job), true, &reply);
    if (sent != 0) {
        return sent;
    }
    if (reply.soap->fault) {
        const std::string subcode = reply.soap->fault->subcode;
        // How devices say the feeder has no (more) sheets.
        const bool none_left = subcode == "ClientErrorNoImagesAvailable" ||
                               (subcode == "ClientErrorJobIdNotFound" && (pages_ > 0 || feeder_));
        if (none_left) {
            std::lock_guard lock(job_mutex_);
            ended_ = true;
            if (pages_ > 0) {
                return SCANDRV_RESULT_NO_MORE_PAGES;
            }
            return feeder_ ? SCANDRV_RESULT_NO_PAPER : SCANDRV_RESULT_FAILED;
        }
        Note("RetrieveImage: " + subcode + " " + reply.soap->fault->reason);
        return CodeFromFault(subcode, false);
    }
    const wsd::XmlElement include =
        reply.soap->content.Path({{wsd::Ns::kScan, "ScanData"}, {wsd::Ns::kXop, "Include"}});
    const wsd::MimePart* part = nullptr;
    if (const auto href = include.Attribute("href")) {
        part = wsd::FindAttachment(*reply.mtom, *href);
    }
    // Some devices attach the picture without naming it.
    if (part == nullptr && reply.mtom->attachments.size() == 1) {
        part = &reply.mtom->attachments.front();
    }
    if (part == nullptr) {
        Note("RetrieveImage: the reply holds no picture");
        return SCANDRV_RESULT_FAILED;
    }
    // The picture stays in its reply (moving the message keeps its views).
    const std::string_view picture = part->bytes;
    page_reply_ = std::move(reply.mtom);
    picture_ = picture;
    page_jpeg_ = {};
    page_jpeg_components_ = 0;
    page_decoded_ = false;
    ++pages_;
    if (IsJpeg(picture)) {
        std::string error;
        const auto header = ReadJpegHeader(picture, &error);
        if (!header) {
            Note("page " + std::to_string(pages_) + ": " + error);
            return SCANDRV_RESULT_FAILED;
        }
        page_width_ = header->width;
        page_height_ = header->height;
        page_jpeg_ = picture;
        page_jpeg_components_ = header->components;
        return 0;
    }
    // Other formats are decoded at once: their size is in the picture.
    if (const std::int32_t decoded = DecodePage(); decoded != 0) {
        return decoded;
    }
    page_width_ = page_.width;
    page_height_ = page_.height;
    return 0;
}

std::int32_t WsdScanJob::DecodePage() {
    if (page_decoded_) {
        return 0;
    }
    std::string error;
    if (!DecodeImageInto(picture_, colour_pages_, &page_, &error)) {
        Note("page " + std::to_string(pages_) + ": " + error);
        return SCANDRV_RESULT_FAILED;
    }
    page_decoded_ = true;
    return 0;
}

void WsdScanJob::Cancel() {
    cancelled_ = true;
    std::optional<wsd::ScanJob> job;
    {
        std::lock_guard lock(job_mutex_);
        if (!job_ || ended_) {
            return;
        }
        job = job_;
        ended_ = true;
    }
    wsd::HttpLimits limits{wsd::kMaxSoapBytes};
    limits.total = std::chrono::seconds(5);
    std::string error;
    static_cast<void>(
        wsd::Exchange(path_.service, wsd::BuildCancelJob(path_.service, *job), limits, &error));
}

}  // namespace brelvin::drivers
