// One scan job on a network scanner's scan service, as explicit steps:
//
//            Start                           NextPage (feeder)
//   idle ----------> page 1 ------------------------------> page n ...
//     |   elements, quirks, ticket,                            |
//     |   CreateScanJob, the first page                        | no image left
//     |     ^                                                  v
//     |     | refused while the device calibrates, warms    done
//     |     | its lamp or is busy: asked again 1 s apart,
//     |     | for at most 30 s
//     |
//     +-- a fault or no reply at any step: failed, with a driver code
//   any step --Cancel (any thread)--> cancelled: CancelJob sent once
//
// Device answers -> driver code (the message Brelvin shows):
//   no reply, a device that stays busy or not accepting jobs   3 (cannot communicate)
//   MediaJam, MultipleFeedError                                6 (paper jam)
//   CoverOpen, InterlockOpen                                   7 (cover open)
//   an empty feeder: ClientErrorNoImagesAvailable, or on the
//     first page ClientErrorJobIdNotFound (RICOH Aficio MP
//     201) or ServerErrorNotAcceptingJobs while Idle (Canon
//     MF410 series; both on record in sane-airscan)          8 (no paper)
//   ClientErrorJobCancelled (cancelled on the panel)           2 (none)
//   anything else                                              12 (scanning failed)
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "wsd/device_path.h"
#include "wsd/mtom.h"
#include "wsd/scan_service.h"
#include "wsd_image.h"
#include "wsd_quirks.h"
#include "wsd_ticket.h"

namespace brelvin::drivers {

class WsdScanJob {
  public:
    explicit WsdScanJob(wsd::WsdDevicePath path);
    ~WsdScanJob();  // a job still open on the device is cancelled
    WsdScanJob(const WsdScanJob&) = delete;
    WsdScanJob& operator=(const WsdScanJob&) = delete;

    // Creates the job and fetches its first page: 0 or a driver code.
    std::int32_t Start(const JobRequest& request);
    // The next page into page(): 0, SCANDRV_RESULT_NO_MORE_PAGES, or a code.
    std::int32_t NextPage();
    // Ends the transfer under way and the device's job; from any thread.
    void Cancel();

    bool started() const;
    bool cancelled() const { return cancelled_.load(); }
    // The current page's size, known before its picture is decoded.
    int page_width() const { return page_width_; }
    int page_height() const { return page_height_; }
    // Decodes the current page into page() unless it is already: 0, or
    // SCANDRV_RESULT_FAILED for a picture that cannot be decoded. A JPEG
    // page is decoded only here, so a job that keeps the device's files
    // never decodes them.
    std::int32_t DecodePage();
    const Raster& page() const { return page_; }
    // The current page's JPEG as the device sent it (empty for a page in
    // another format), and its components as coded.
    std::string_view page_jpeg() const { return page_jpeg_; }
    int page_jpeg_components() const { return page_jpeg_components_; }
    int pages() const { return pages_; }
    const FittedTicket& ticket() const { return ticket_; }
    const DeviceQuirks& quirks() const { return quirks_; }

  private:
    struct Reply;
    std::int32_t Request(const std::string& body, bool image, Reply* reply);
    std::int32_t CreateJob();
    std::int32_t RetrievePage();
    std::int32_t CodeFromFault(const std::string& subcode, bool creating);
    void Note(const std::string& line) const;

    wsd::WsdDevicePath path_;
    std::optional<wsd::ScannerElements> elements_;
    DeviceQuirks quirks_;
    FittedTicket ticket_;
    bool feeder_ = false;
    bool colour_pages_ = false;  // pages decoded with three channels (the job is in colour)

    mutable std::mutex job_mutex_;  // job_ and ended_, for Cancel from another thread
    std::optional<wsd::ScanJob> job_;
    bool ended_ = false;  // the device has no more pages, or we cancelled
    std::atomic<bool> cancelled_{false};

    // The reply that holds the current page's picture, until the next page.
    std::optional<wsd::MtomMessage> page_reply_;
    std::string_view picture_;  // the current page's picture, in page_reply_
    std::string_view page_jpeg_;
    int page_jpeg_components_ = 0;
    int page_width_ = 0;
    int page_height_ = 0;
    bool page_decoded_ = false;
    Raster page_;
    int pages_ = 0;
};

}  // namespace brelvin::drivers
