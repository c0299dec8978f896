// A file's bytes mapped read-only into memory: reading a page-sized file
// this way neither copies it nor allocates a page-sized buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brelvin::platform {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole file; false when it cannot be opened or mapped. An
    // empty file maps to no bytes (data() is null, size() 0) and succeeds.
    [[nodiscard]] bool Open(const std::string& path);

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void Close();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace brelvin::platform
