// A file that appears under its name only when it is complete: the bytes go
// to a hidden file in the same folder (".<name>.part-<pid>-<n>"), which is
// renamed over the target on Commit and removed otherwise. So a user looking
// at the folder never sees a half-written page or document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace brelvin::platform {

class OutputFile {
public:
    // Creates the hidden file next to `path`; is_open() tells whether that
    // worked (error() gives the errno value when not).
    explicit OutputFile(const std::string& path);
    ~OutputFile();  // removes the hidden file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    int error() const { return error_; }

    // The hidden file's path, for libraries that open files by name.
    const std::string& temp_path() const { return temp_path_; }
    std::FILE* stream() const { return file_; }

    // Appends bytes; the first failure sticks (ok() turns false).
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    bool ok() const { return ok_; }
    std::uint64_t bytes_written() const { return written_; }

    // Closes the stream only (for writers that reopen the file by name).
    bool CloseStream();

    // Flushes, closes and renames over the target. False (and nothing at
    // the target changed) when any step failed.
    bool Commit();

private:
    std::string path_;
    std::string temp_path_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool ok_ = true;
    bool committed_ = false;
    std::uint64_t written_ = 0;
};

// Creates `path` and lets `write` fill the open stream; the file is removed
// when opening, `write` or closing fails. For writers whose caller already
// chose a private name (OutputFile's hidden file, a temporary file), so that
// a failed writer never leaves a cut-down file. True when the file is whole.
bool WriteNewFile(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Removes the hidden files that OutputFile left in `folder` when its process
// was killed before it could clean up (their process no longer exists).
// Returns how many were removed.
int RemoveAbandonedPartialFiles(const std::string& folder);

}  // namespace brelvin::platform
