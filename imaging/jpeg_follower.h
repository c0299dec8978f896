// A page's JPEG encoded while the device is still delivering the page.
//
// The page is cut into chunks of rows of MCUs (imaging/jpeg_strips.h); a
// worker thread (one for the job's pages, platform/worker_thread.h)
// encodes each chunk as soon as the chunk's rows have arrived, so the
// encoding runs on the second core while the scan thread reads. When the last row is in, Finish
// encodes what is left on both threads and joins the chunks: the stream is byte for byte what
// EncodeJpeg makes of the whole page.
//
// Threading: RowsArrived and Finish are called from one thread (the one
// that fills the rows); the rows of the image are written before they are
// announced and never again while this lives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/jpeg_strips.h"
#include "imaging/jpeg_writer.h"
#include "platform/worker_thread.h"

namespace brelvin {

class JpegRowFollower {
  public:
    // `source` encodes a picture whose first `image_rows` rows are the
    // image's (they arrive top first); the rest of the picture is white.
    JpegRowFollower(JpegStripSource source, std::int32_t image_rows);
    // An unfinished page is abandoned: the worker stops after its chunk
    // (this waits for it).
    ~JpegRowFollower();
    JpegRowFollower(const JpegRowFollower&) = delete;
    JpegRowFollower& operator=(const JpegRowFollower&) = delete;

    // Starts following on `worker`, which must outlive this; a follower
    // of an earlier page still at work there goes first. False when no
    // thread can be had (Finish then encodes the whole page).
    [[nodiscard]] bool Start(platform::WorkerThread& worker);

    // The image's first `rows` rows are filled.
    void RowsArrived(std::int32_t rows);

    // Every row is in: encodes what is left, on this thread and the
    // follower's, and hands the stream to `sink`. False when an encode or
    // the sink failed. Once only.
    [[nodiscard]] bool Finish(const JpegSink& sink);

  private:
    // Claims chunks and encodes them until none is left, or until rows it
    // needs will not come.
    void EncodeChunks();
    // Until the worker's part has returned (at once when it never started).
    void WaitForWorker();

    const JpegStripSource source_;
    const std::int32_t image_rows_;
    const std::int32_t chunk_mcu_rows_;
    const std::int32_t chunks_;
    // One slot per chunk, written only by the thread that claimed it and
    // read after both threads are done.
    std::vector<std::vector<JpegStrip>> encoded_;
    std::vector<char> chunk_ok_;
    std::atomic<std::int32_t> next_chunk_{0};

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::int32_t rows_arrived_ = 0;  // guarded by mutex_
    std::int32_t rows_awaited_ = 0;  // guarded by mutex_: what a waiting thread needs, or 0
    bool abandoned_ = false;         // guarded by mutex_
    bool worker_started_ = false;    // the owner's alone
    bool worker_done_ = false;       // guarded by mutex_
};

}  // namespace brelvin
