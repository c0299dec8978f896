#include "imaging/jpeg_follower.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/background_thread.h"

namespace brelvin {
namespace {

// About this many chunks a page: enough that the last one, encoded after
// the page's end, is short, and few enough that each chunk's own start of
// compression and its runs of alike rows stay worth having.
constexpr std::int32_t kChunksPerPage = 16;
constexpr std::int32_t kMinChunkMcuRows = 4;

std::int32_t ChunkMcuRows(const McuGrid& grid) {
    const std::int32_t mcu_rows = grid.McuRows();
    return std::max(kMinChunkMcuRows, (mcu_rows + kChunksPerPage - 1) / kChunksPerPage);
}

}  // namespace

JpegRowFollower::JpegRowFollower(JpegStripSource source, std::int32_t image_rows)
    : source_(std::move(source)),
      image_rows_(std::max<std::int32_t>(image_rows, 0)),
      chunk_mcu_rows_(ChunkMcuRows(source_.grid)),
      chunks_(std::max<std::int32_t>(
          (source_.grid.McuRows() + chunk_mcu_rows_ - 1) / chunk_mcu_rows_, 0)),
      encoded_(static_cast<std::size_t>(chunks_)),
      chunk_ok_(static_cast<std::size_t>(chunks_), 0) {}

JpegRowFollower::~JpegRowFollower() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    arrived_.notify_all();
    WaitForWorker();
}

bool JpegRowFollower::Start(platform::WorkerThread& worker) {
    worker_started_ = worker.Run([this] {
        // The page's rows come first: a scanner driver's reader thread
        // held up between two of its steps slows the page, and SANE's,
        // cancelled while held up inside free(), never ends.
        static_cast<void>(platform::RunOnlyOnIdleCores());
        try {
            EncodeChunks();
        } catch (...) {
            // Chunks it did not encode stay failed: the page fails.
        }
        // Told while the lock is held: once it is let go, the follower may
        // be gone, and nothing of it is touched here again.
        const std::lock_guard lock(mutex_);
        worker_done_ = true;
        arrived_.notify_all();
    });
    return worker_started_;
}

void JpegRowFollower::WaitForWorker() {
    if (!worker_started_) {
        return;
    }
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return worker_done_; });
}

void JpegRowFollower::RowsArrived(std::int32_t rows) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (rows <= rows_arrived_) {
            return;
        }
        rows_arrived_ = rows;
        // A block of rows arrives many times a chunk: the thread is woken
        // only once its chunk is complete.
        wake = rows_awaited_ > 0 && rows >= rows_awaited_;
    }
    if (wake) {
        arrived_.notify_all();
    }
}

void JpegRowFollower::EncodeChunks() {
    const McuGrid& grid = source_.grid;
    const std::int32_t mcu_rows = grid.McuRows();
    for (;;) {
        const std::int32_t chunk = next_chunk_.fetch_add(1);
        if (chunk >= chunks_) {
            return;
        }
        const std::int32_t first = chunk * chunk_mcu_rows_;
        const std::int32_t end = std::min(first + chunk_mcu_rows_, mcu_rows);
        // Rows below the image are white: they need nothing to arrive.
        const std::int32_t needed = std::min(end * grid.rows_per_mcu, image_rows_);
        {
            std::unique_lock lock(mutex_);
            rows_awaited_ = needed;
            arrived_.wait(lock, [&] { return abandoned_ || rows_arrived_ >= needed; });
            rows_awaited_ = 0;
            if (rows_arrived_ < needed) {
                return;  // abandoned: the chunk stays unencoded
            }
        }
        auto& strips = encoded_[static_cast<std::size_t>(chunk)];
        bool ok = false;
        try {
            ok = EncodeMcuRows(grid, source_.encode, source_.uniform, 1, first, end, &strips);
        } catch (const std::bad_alloc&) {
            ok = false;  // the chunk fails, and with it the page
        }
        chunk_ok_[static_cast<std::size_t>(chunk)] = ok ? 1 : 0;
    }
}

bool JpegRowFollower::Finish(const JpegSink& sink) {
    RowsArrived(image_rows_);
    EncodeChunks();
    WaitForWorker();
    std::vector<JpegStrip> strips;
    for (std::int32_t chunk = 0; chunk < chunks_; ++chunk) {
        const auto index = static_cast<std::size_t>(chunk);
        if (chunk_ok_[index] == 0) {
            return false;
        }
        for (JpegStrip& strip : encoded_[index]) {
            strips.push_back(std::move(strip));
        }
    }
    return JoinStrips(source_.grid, strips, sink);
}

}  // namespace brelvin
