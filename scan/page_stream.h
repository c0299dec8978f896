// The memory stream that holds one page as a complete BMP file.
//
// Ownership: the transfer callback owns the one PageStream of a job and
// hands the runner a pointer to it for each page; the pointer stays valid
// until the callback is destroyed. Starting a new page (Reset) keeps the
// memory of the previous one, so a job allocates page memory once, not once
// per page: first-touching fresh memory costs more than encoding a page.
//
// Not thread-safe: the scan thread writes the page, and page output reads it
// on the same thread while it handles the end of the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/page_memory.h"

namespace brelvin {

class PageStream {
  public:
    PageStream() = default;
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    // Empties the stream; the memory stays for the next page.
    void Reset() {
        size_ = 0;
        position_ = 0;
        ForgetDeviceJpeg();
        rows_read_ = true;
    }

    // Makes room for `bytes` in all, so appends up to that size never move
    // the data. False when the memory cannot be had (the stream is unchanged).
    [[nodiscard]] bool Reserve(std::size_t bytes);

    // Moves the write position to the end of the data.
    bool SeekToEnd() {
        position_ = size_;
        return true;
    }

    // Writes at the position (normally the end), growing as needed. False
    // when memory runs out; then nothing is written.
    [[nodiscard]] bool Write(const void* data, std::size_t bytes);

    // The reserved room after the data, where rows can be read in place;
    // Commit then takes `bytes` of it into the stream without a copy.
    std::uint8_t* SpareRoom() { return buffer_.get() + size_; }
    std::size_t spare_bytes() const { return capacity_ - size_; }
    [[nodiscard]] bool Commit(std::size_t bytes);

    const std::uint8_t* data() const { return buffer_.get(); }
    // The page's bytes to change in place (a page turned upright).
    std::uint8_t* data() { return buffer_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    // The page as the device itself encoded it, when it sent a whole JPEG
    // of exactly this page (its size and colour), with the job's resolution
    // in its header (scan/device_page.h): page files and documents keep it
    // in place of encoding the rows again. Empty when there is none, and
    // forgotten as soon as anything changes the rows.
    std::span<const std::uint8_t> device_jpeg() const { return device_jpeg_; }
    struct DeviceJpegShape {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t components = 0;  // 1 grey, 3 colour
    };
    const DeviceJpegShape& device_jpeg_shape() const { return device_jpeg_shape_; }
    // Where the engine writes it (memory kept from page to page), and what
    // it holds.
    std::vector<std::uint8_t>& DeviceJpegRoom() { return device_jpeg_; }
    void SetDeviceJpegShape(DeviceJpegShape shape) { device_jpeg_shape_ = shape; }
    void ForgetDeviceJpeg() {
        device_jpeg_.clear();
        device_jpeg_shape_ = {};
    }
    // False when the engine did not read the rows, because nothing of the
    // job needed them: the stream then holds the page's header alone, and
    // the device's JPEG is the page.
    bool rows_read() const { return rows_read_; }
    void SetRowsNotRead() { rows_read_ = false; }

  private:
    platform::PageMemory buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
    std::vector<std::uint8_t> device_jpeg_;
    DeviceJpegShape device_jpeg_shape_;
    bool rows_read_ = true;
};

}  // namespace brelvin
