/*
 * Reads the finished package into memory and follows its own pointers: the end record gives the
 * directory, the directory lists the entries, and each entry leads to its local header. These
 * numbers come from the file under test, so each offset is compared with the file's bounds before
 * it is used for reading. The first mismatch ends the check with a message. Names, sizes and
 * positions are compared; the data is not unpacked.
 */
#include "ofd/zip_check.h"

#include "platform/file_system.h"
#include "platform/little_endian.h"

namespace brelvin {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// Does no range check: the caller must know that four bytes from `at` on lie within the file.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
    return platform::GetLittleEndian32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

std::uint16_t U16(const std::string& bytes, std::size_t at) {
    return platform::GetLittleEndian16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

bool Fail(std::string* problem, std::string text) {
    if (problem != nullptr) {
        *problem = std::move(text);
    }
    return false;
}

}  // namespace

bool CheckZipPackage(const std::string& path, const std::vector<ZipEntryRecord>& entries,
                     std::string* problem) {
    std::string bytes;
    if (!platform::ReadWholeFile(path, &bytes)) {
        return Fail(problem, "cannot read the package");
    }
    // We write no archive comment: the directory's end is the last record.
    if (bytes.size() < kEndOfDirectorySize ||
        U32(bytes, bytes.size() - kEndOfDirectorySize) != kEndOfDirectory) {
        return Fail(problem, "no end of the central directory");
    }
    const std::size_t end = bytes.size() - kEndOfDirectorySize;
    const std::size_t count = U16(bytes, end + 10);
    const std::size_t directory_size = U32(bytes, end + 12);
    const std::size_t directory = U32(bytes, end + 16);
    // The count is a 16-bit field, so a list of more than 65535 entries can never match.
    if (count != entries.size()) {
        return Fail(problem, std::to_string(count) + " entries, " + std::to_string(entries.size()) +
                                 " added");
    }
    // The directory must fill the space up to its end record exactly. The offset is tested first,
    // since end - directory would wrap round if it lay past the end.
    if (directory > end || directory_size != end - directory) {
        return Fail(problem, "the central directory is not where its end says");
    }
    std::size_t at = directory;
    for (const ZipEntryRecord& expected : entries) {
        if (at + kCentralHeaderSize > end || U32(bytes, at) != kCentralHeader) {
            return Fail(problem, "the central directory ends before " + expected.name);
        }
        const std::uint64_t compressed = U32(bytes, at + 20);
        const std::uint64_t size = U32(bytes, at + 24);
        const std::size_t name_length = U16(bytes, at + 28);
        const std::size_t extra = U16(bytes, at + 30);
        const std::size_t comment = U16(bytes, at + 32);
        const std::size_t local = U32(bytes, at + 42);
        if (at + kCentralHeaderSize + name_length > end ||
            bytes.compare(at + kCentralHeaderSize, name_length, expected.name) != 0 ||
            name_length != expected.name.size()) {
            return Fail(problem, "entry " + expected.name + " is missing or out of order");
        }
        if (size != expected.size) {
            return Fail(problem, "entry " + expected.name + " holds " + std::to_string(size) +
                                     " bytes, " + std::to_string(expected.size) + " went in");
        }
        // The local header has its own name and extra lengths, which may differ from the
        // directory's, so both are read from it. With local 0, a 7-byte name, no extra field and
        // 300 compressed bytes, the data ends at 337, which must not pass the start of the
        // directory.
        if (local + kLocalHeaderSize > directory || U32(bytes, local) != kLocalHeader ||
            local + kLocalHeaderSize + U16(bytes, local + 26) + U16(bytes, local + 28) +
                    compressed >
                directory) {
            return Fail(problem, "entry " + expected.name + " has no whole local header and data");
        }
        at += kCentralHeaderSize + name_length + extra + comment;
    }
    return true;
}

}  // namespace brelvin
