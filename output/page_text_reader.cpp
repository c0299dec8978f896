/*
 * Passes pages from the job's thread to recognition workers through a queue guarded by one mutex
 * and one condition variable. Add starts the workers at the first usable page, waits for an empty
 * queue, then queues its copy; Work takes a page, recognises it with the mutex released and stores
 * the words under the page's key. TakeAll waits until nothing is queued or being read, and Read is
 * Add followed by TakeAll. The destructor raises stopping_ and joins the workers.
 */
#include "output/page_text_reader.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "imaging/grey_rows.h"
#include "platform/debug_output.h"
#include "platform/exception_barrier.h"

namespace brelvin {
namespace {

std::uint32_t PaddedRow(std::int32_t width) {
    // Rounds up to a multiple of 4: a width of 5 gives 8, and 8 stays 8.
    return (static_cast<std::uint32_t>(width) + 3u) & ~3u;
}

// An 8-bit top-down view of a grey copy, with a palette of greys.
BmpImage GreyView(const std::vector<std::uint8_t>& grey, std::int32_t width, std::int32_t height) {
    BmpImage view;
    view.width = width;
    view.height = height;
    view.bits_per_pixel = 8;
    view.row_bytes = PaddedRow(width);
    view.top_down = true;
    view.palette.resize(256);
    for (std::uint32_t level = 0; level < 256; ++level) {
        view.palette[level] = level * 0x010101u;
    }
    // The view borrows the samples, so the vector must outlive it and stay unchanged.
    view.pixels = grey.data();
    return view;
}

}  // namespace

PageTextReader::PageTextReader(std::vector<TextRecognizer> engines) {
    for (TextRecognizer& engine : engines) {
        if (engine.Ready()) {
            engines_.push_back(std::move(engine));
        }
    }
}

PageTextReader::~PageTextReader() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker between its test and its wait cannot miss the
        // wake-up.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void PageTextReader::StartWorkers() {
    for (const TextRecognizer& engine : engines_) {
        try {
            // The worker keeps a reference into engines_, which therefore must not grow or shrink
            // once workers run.
            workers_.emplace_back([this, &engine] { Work(engine); });
        } catch (const std::system_error&) {
            break;  // the workers there are read every page
        }
    }
}

void PageTextReader::Add(const std::string& key, const BmpImage& page, std::int32_t dpi) {
    if (!Ready() || page.width <= 0 || page.height <= 0) {
        return;
    }
    if (workers_.empty()) {
        StartWorkers();
        // Without a worker nothing would empty the queue, and later waits would never end.
        if (workers_.empty()) {
            return;
        }
    }
    {
        // One page may wait while the workers read theirs; the copy is made
        // only once there is room for it (only this thread adds).
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.empty(); });
    }
    QueuedPage queued{key, {}, page.width, page.height, dpi};
    const std::uint32_t row = PaddedRow(page.width);
    queued.grey.resize(static_cast<std::size_t>(row) * static_cast<std::size_t>(page.height));
    const GreyRows rows(page);
    for (std::int32_t y = 0; y < page.height; ++y) {
        rows.Row(y, 0, page.width, queued.grey.data() + static_cast<std::size_t>(y) * row);
    }
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(queued));
    }
    changed_.notify_all();
}

RecognizedPage PageTextReader::Read(const BmpImage& page, std::int32_t dpi) {
    Add("", page, dpi);
    auto read = TakeAll();
    const auto found = read.find("");
    return found != read.end() ? std::move(found->second) : RecognizedPage{};
}

std::map<std::string, RecognizedPage> PageTextReader::TakeAll() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: a page leaves it before its words are stored.
    changed_.wait(lock, [&] { return queue_.empty() && reading_ == 0; });
    return std::exchange(words_, {});
}

void PageTextReader::Work(const TextRecognizer& engine) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        QueuedPage page = std::move(queue_.front());
        queue_.pop_front();
        // Counted under the same lock as the removal, so TakeAll cannot see an empty queue and a
        // zero count while this page is in hand.
        ++reading_;
        lock.unlock();
        changed_.notify_all();  // room in the queue
        const BmpImage view = GreyView(page.grey, page.width, page.height);
        auto words = platform::CatchAll("text recognition", std::optional<RecognizedPage>(),
                                        [&] { return engine.Recognize(view, page.dpi); });
        if (!words) {
            platform::DebugOutput("text recognition failed");
        } else {
            platform::DebugOutput("words recognised: " + std::to_string(words->words.size()));
        }
        lock.lock();
        if (words && !words->words.empty()) {
            // A key used twice keeps the words stored last.
            words_[page.key] = std::move(*words);
        }
        --reading_;
        changed_.notify_all();
    }
}

}  // namespace brelvin
