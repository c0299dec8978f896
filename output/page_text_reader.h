// Reads the words of a job's pages on worker threads of their own, one
// text recognition engine each, while the job goes on: the scan thread only
// hands over a grey copy of each page, and the device's next page arrives
// meanwhile. With two engines both cores read pages when the device is
// faster than recognition.
//
// Memory stays bounded whatever the job's length: a page waits for a worker
// only while no more than one other page waits, and a grey copy is a third
// of a colour page; Add waits when the queue is full. The words themselves
// (a few tens of kilobytes a page) are kept until taken.
//
// Threading: Add, Read and TakeAll are called from one thread (the job's).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bmp_image.h"
#include "ocr/recognized_text.h"
#include "ocr/text_module.h"

namespace brelvin {

class PageTextReader {
  public:
    PageTextReader() = default;  // reads nothing: Ready() is false
    // One worker per engine (engines that are not Ready are left out).
    explicit PageTextReader(std::vector<TextRecognizer> engines);
    // Stops the workers; pages still waiting are not read.
    ~PageTextReader();
    PageTextReader(const PageTextReader&) = delete;
    PageTextReader& operator=(const PageTextReader&) = delete;

    [[nodiscard]] bool Ready() const { return !engines_.empty(); }

    // Queues a grey copy of `page` (scanned at `dpi`) to be read under `key`.
    void Add(const std::string& key, const BmpImage& page, std::int32_t dpi);

    // Reads `page` now (on a worker) and waits for its words: for jobs that
    // save each page as it comes (nothing else is queued).
    RecognizedPage Read(const BmpImage& page, std::int32_t dpi);

    // Waits for every page added, and takes their words by key (pages whose
    // reading failed, or that hold no words, are left out).
    std::map<std::string, RecognizedPage> TakeAll();

  private:
    struct QueuedPage {
        std::string key;
        std::vector<std::uint8_t> grey;  // top row first, rows padded to 4 bytes
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t dpi = 0;
    };
    void Work(const TextRecognizer& engine);
    void StartWorkers();

    std::vector<TextRecognizer> engines_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedPage> queue_;
    std::size_t reading_ = 0;  // pages taken by a worker and not yet done
    bool stopping_ = false;
    std::map<std::string, RecognizedPage> words_;
};

}  // namespace brelvin
