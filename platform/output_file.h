// A file that appears under its name only when it is complete and on disk.
//
// The bytes go to an unnamed file in the target's folder (O_TMPFILE), or,
// where the file system has none, to a hidden ".<name>.part-<pid>-<n>"
// created with O_EXCL|O_NOFOLLOW. Everything is written through the
// descriptor that created the file; its path is never opened again, so
// nobody who shares the folder can swap it for a link to a file of ours.
//
// Commit flushes the file to disk, gives it its name, and flushes the
// folder (a temporary file that only the program reads again may skip the
// flushes). The name is claimed atomically: a file that is already there is
// never replaced (unless the caller says the file is its own), and a name
// that is taken can be exchanged for another one at that moment. So two
// jobs that picked the same name in the same second both keep their file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brelvin::platform {

// How a finished file takes its name.
struct Publication {
    // Another name in the same folder when the chosen one is taken (called
    // once per clash); nullopt gives up.
    std::function<std::optional<std::string>()> next_name;
    // The file at the name may be replaced (one of the caller's own files,
    // or a file that is meant to be rewritten, such as a settings file).
    bool replace = false;
    // Whether the file and its name are flushed to disk before Commit
    // returns. Only files that the program alone reads again, and that
    // nobody misses after a power cut (a document job's temporary pages),
    // skip it: a killed process still leaves them whole.
    bool flush = true;
};

class OutputFile {
  public:
    // Creates the file in the folder of `path`; is_open() tells whether that
    // worked (error() gives the errno value when not).
    explicit OutputFile(const std::string& path);
    ~OutputFile();  // an uncommitted file disappears
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    int error() const { return error_; }

    // The stream and its descriptor, for writers and libraries that take one.
    std::FILE* stream() const { return file_; }
    int descriptor() const;

    // Appends bytes; the first failure sticks (ok() turns false).
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Appends `length` bytes of the file open at `source` from its current
    // position, copied by the kernel (no pass through this process where
    // the system allows). False, with ok() still true, when `source` ended
    // first; a failed write makes ok() false as Write does.
    [[nodiscard]] bool CopyFrom(int source, std::uint64_t length);
    // Marks the file as failed (a writer that used stream() reports here).
    void Fail(int error);
    bool ok() const { return ok_; }
    std::uint64_t bytes_written() const { return written_; }

    // Flushes to disk, names the file and flushes the folder. False (and
    // nothing published) when any step failed; error() is EEXIST when every
    // name offered was taken. path() is then the name the file took.
    [[nodiscard]] bool Commit(const Publication& publication = {});
    const std::string& path() const { return path_; }

  private:
    [[nodiscard]] bool Claim(const std::string& name, const Publication& publication);

    std::string path_;
    std::string folder_;       // ends in "/" (or empty: the working folder)
    std::string hidden_name_;  // the named fallback's hidden file, else empty
    int folder_fd_ = -1;
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool ok_ = true;
    bool committed_ = false;
    std::uint64_t written_ = 0;
};

// Flushes the file at `path` (never through a link) and its folder to
// disk; false when either could not be.
bool FlushToDisk(const std::string& path);

// Creates `path` as a new file (never through a link, never an existing
// file: O_EXCL|O_NOFOLLOW, or O_NOFOLLOW|O_TRUNC for a file the caller made
// with a unique name a moment ago) and lets `write` fill the stream; the
// file is removed when opening, `write` or closing fails. For writers whose
// caller chose a private name. True when the file is whole.
[[nodiscard]] bool WriteNewFile(const std::string& path,
                                const std::function<bool(std::FILE*)>& write);

// Runs `write` on `file` and flushes it; false when either failed. The
// stream forms of the page writers use it, so that each reports a full
// disk at the end of its own bytes.
[[nodiscard]] bool WriteToStream(std::FILE* file, const std::function<bool(std::FILE*)>& write);

// Copies the file at `from` to a new file published at `to` as OutputFile
// publishes (never replacing a file unless `publication` says so), then
// removes `from`. The name taken goes to `published`; false (and `from`
// left in place) on failure, with `error` (when given) set.
[[nodiscard]] bool MoveToNewFile(const std::string& from, const std::string& to,
                                 const Publication& publication, std::string* published,
                                 int* error = nullptr);

// Removes the hidden files that OutputFile left in `folder` when its process
// was killed before it could clean up (their process no longer exists).
// Returns how many were removed.
[[nodiscard]] int RemoveAbandonedPartialFiles(const std::string& folder);

}  // namespace brelvin::platform
