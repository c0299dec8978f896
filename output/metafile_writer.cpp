#include "output/metafile_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/output_file.h"

namespace brelvin {
namespace {

constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::int32_t kReferenceDpi = 96;
constexpr std::int32_t kDeviceWidth = 1920;
constexpr std::int32_t kDeviceHeight = 1080;
constexpr std::int32_t kDeviceWidthMm = 508;
constexpr std::int32_t kDeviceHeightMm = 286;

// EMF record types.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrComment = 70;
constexpr std::uint32_t kEmrStretchDiBits = 81;

// EMF+ records carried in comments.
constexpr std::uint32_t kEmfPlusIdentifier = 0x2B464D45;  // "EMF+"
constexpr std::uint16_t kEmfPlusHeader = 0x4001;
constexpr std::uint16_t kEmfPlusEndOfFile = 0x4002;
constexpr std::uint16_t kEmfPlusGetDc = 0x4004;
constexpr std::uint32_t kEmfPlusVersion = 0xDBC01002;

// WMF record functions.
constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMetaSetMapMode = 0x0103;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaEscape = 0x0626;
constexpr std::uint16_t kMetaStretchDib = 0x0F43;
constexpr std::uint16_t kMfComment = 0x000F;
constexpr std::uint32_t kWmfCommentIdentifier = 0x43464D57;  // "WMFC"
constexpr std::uint16_t kMapModeAnisotropic = 8;
constexpr std::uint32_t kEmbeddedEmfChunk = 8192;

// A little-endian byte builder.
class Bytes {
  public:
    void U16(std::uint32_t v) {
        data_.push_back(static_cast<std::uint8_t>(v));
        data_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Append(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        data_.insert(data_.end(), b, b + n);
    }
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::size_t size() const { return data_.size(); }

  private:
    std::vector<std::uint8_t> data_;
};

// Writes to an open stream; the first failure sticks.
class StreamWriter {
  public:
    explicit StreamWriter(std::FILE* file) : file_(file) {}
    void Write(const void* p, std::size_t n) { ok_ = ok_ && std::fwrite(p, 1, n, file_) == n; }
    void Write(const Bytes& b) { Write(b.data().data(), b.size()); }
    bool ok() const { return ok_; }

  private:
    std::FILE* file_;
    bool ok_ = true;
};

// BITMAPINFOHEADER and palette of the page as a bottom-up DIB.
Bytes DibHeader(const BmpImage& page) {
    Bytes b;
    b.U32(40);
    b.I32(page.width);
    b.I32(page.height);
    b.U16(1);
    b.U16(page.bits_per_pixel);
    b.U32(0);
    b.U32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(page.row_bytes) *
                                     static_cast<std::uint64_t>(page.height)));
    b.I32(page.x_pixels_per_metre);
    b.I32(page.y_pixels_per_metre);
    b.U32(static_cast<std::uint32_t>(page.palette.size()));
    b.U32(0);
    for (const std::uint32_t entry : page.palette) {
        b.U32(entry & 0x00FFFFFF);  // blue, green, red, 0
    }
    return b;
}

void WriteRowsBottomUp(const BmpImage& page, StreamWriter& out) {
    for (std::int32_t y = page.height - 1; y >= 0; --y) {
        out.Write(page.Row(y), page.row_bytes);
    }
}

Bytes EmfPlusComment(std::initializer_list<std::uint16_t> records, bool with_header) {
    Bytes plus;
    if (with_header) {
        plus.U16(kEmfPlusHeader);
        plus.U16(1);  // dual: plain EMF records follow
        plus.U32(28);
        plus.U32(16);
        plus.U32(kEmfPlusVersion);
        plus.U32(1);  // the reference device is a display
        plus.U32(kReferenceDpi);
        plus.U32(kReferenceDpi);
    }
    for (const std::uint16_t type : records) {
        plus.U16(type);
        plus.U16(0);
        plus.U32(12);
        plus.U32(0);
    }
    Bytes record;
    record.U32(kEmrComment);
    record.U32(static_cast<std::uint32_t>(12 + 4 + plus.size()));
    record.U32(static_cast<std::uint32_t>(4 + plus.size()));
    record.U32(kEmfPlusIdentifier);
    record.Append(plus.data().data(), plus.size());
    return record;
}

bool FitsEmf(const BmpImage& page, std::uint64_t* total) {
    const std::uint64_t dib =
        40 + 4 * page.palette.size() +
        static_cast<std::uint64_t>(page.row_bytes) * static_cast<std::uint64_t>(page.height);
    *total = 108 + 56 + (80 + dib) + 28 + 20;  // header, comment, bitmap, comment, EOF
    return *total <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

int SaveEmfFile(const BmpImage& page, std::FILE* file) {
    std::uint64_t total = 0;
    if (!FitsEmf(page, &total)) {
        return -40;
    }
    const auto write = [&](std::FILE* stream) {
        StreamWriter out(stream);
        const Bytes dib_header = DibHeader(page);
        const std::uint32_t bits_size = static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(page.row_bytes) * static_cast<std::uint64_t>(page.height));
        const std::int32_t right = page.width - 1;
        const std::int32_t bottom = page.height - 1;

        Bytes header;
        header.U32(kEmrHeader);
        header.U32(108);
        header.I32(0);  // bounds, device units
        header.I32(0);
        header.I32(right);
        header.I32(bottom);
        header.I32(0);  // frame, 0.01 mm
        header.I32(0);
        header.I32(static_cast<std::int32_t>(static_cast<std::int64_t>(page.width) * 2540 /
                                             kReferenceDpi) -
                   1);
        header.I32(static_cast<std::int32_t>(static_cast<std::int64_t>(page.height) * 2540 /
                                             kReferenceDpi) -
                   1);
        header.U32(0x464D4520);  // " EMF"
        header.U32(0x00010000);
        header.U32(static_cast<std::uint32_t>(total));
        header.U32(5);  // records
        header.U16(1);  // handles (index 0 is reserved)
        header.U16(0);
        header.U32(0);  // no description
        header.U32(0);
        header.U32(0);  // no palette
        header.I32(kDeviceWidth);
        header.I32(kDeviceHeight);
        header.I32(kDeviceWidthMm);
        header.I32(kDeviceHeightMm);
        header.U32(0);  // no pixel format
        header.U32(0);
        header.U32(0);  // no OpenGL
        header.I32(kDeviceWidthMm * 1000);
        header.I32(kDeviceHeightMm * 1000);
        out.Write(header);

        // EMF+ readers play the plain records that follow GetDC.
        out.Write(EmfPlusComment({kEmfPlusGetDc}, true));

        Bytes stretch;
        stretch.U32(kEmrStretchDiBits);
        stretch.U32(static_cast<std::uint32_t>(80 + dib_header.size() + bits_size));
        stretch.I32(0);
        stretch.I32(0);
        stretch.I32(right);
        stretch.I32(bottom);
        stretch.I32(0);  // destination
        stretch.I32(0);
        stretch.I32(0);  // source
        stretch.I32(0);
        stretch.I32(page.width);
        stretch.I32(page.height);
        stretch.U32(80);
        stretch.U32(static_cast<std::uint32_t>(dib_header.size()));
        stretch.U32(static_cast<std::uint32_t>(80 + dib_header.size()));
        stretch.U32(bits_size);
        stretch.U32(0);  // colours are RGB values
        stretch.U32(kSrcCopy);
        stretch.I32(page.width);
        stretch.I32(page.height);
        out.Write(stretch);
        out.Write(dib_header);
        WriteRowsBottomUp(page, out);

        out.Write(EmfPlusComment({kEmfPlusEndOfFile}, false));

        Bytes eof;
        eof.U32(kEmrEof);
        eof.U32(20);
        eof.U32(0);
        eof.U32(16);
        eof.U32(20);
        out.Write(eof);
        return out.ok();
    };
    return platform::WriteToStream(file, write) ? 0 : -1;
}

int SaveEmfFile(const BmpImage& page, const std::string& path) {
    int result = -1;
    const bool written = platform::WriteNewFile(path, [&](std::FILE* file) {
        result = SaveEmfFile(page, file);
        return result == 0;
    });
    return written ? 0 : (result != 0 ? result : -1);
}

int SaveWmfFile(const BmpImage& page, std::FILE* file, const std::string& temp_folder) {
    if (page.width > std::numeric_limits<std::int16_t>::max() ||
        page.height > std::numeric_limits<std::int16_t>::max()) {
        return -1;  // WMF coordinates are 16-bit
    }
    // Claimed with O_EXCL: two jobs of one user never share the file.
    std::string emf_path;
    for (int n = 0; emf_path.empty(); ++n) {
        const std::string candidate = temp_folder + "Tamsin" + std::to_string(n) + ".emf";
        const int error = platform::CreateNewFile(candidate);
        if (error == 0) {
            emf_path = candidate;
        } else if (error != EEXIST || n > 100000) {
            return -1;
        }
    }
    const int recorded = SaveEmfFile(page, emf_path);
    if (recorded != 0) {
        return recorded;
    }
    std::string emf;
    const bool read = platform::ReadWholeFile(emf_path, &emf);
    platform::RemoveFile(emf_path);
    if (!read) {
        return -1;
    }

    // The embedded EMF's words plus the checksum add up to zero.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < emf.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + (static_cast<std::uint8_t>(emf[i]) |
                                                (static_cast<std::uint8_t>(emf[i + 1]) << 8)));
    }
    const auto checksum = static_cast<std::uint16_t>(0u - sum);
    const auto total = static_cast<std::uint32_t>(emf.size());
    const std::uint32_t chunks = (total + kEmbeddedEmfChunk - 1) / kEmbeddedEmfChunk;

    const Bytes dib_header = DibHeader(page);
    const std::uint64_t dib_bytes = dib_header.size() + static_cast<std::uint64_t>(page.row_bytes) *
                                                            static_cast<std::uint64_t>(page.height);
    const std::uint64_t stretch_words = (28 + dib_bytes) / 2;
    const std::uint64_t comment_words_max = (44 + std::min(kEmbeddedEmfChunk, total)) / 2;
    std::uint64_t file_words = 9 + 3 + 4 + 5 + 5 + stretch_words;
    for (std::uint32_t offset = 0; offset < total; offset += kEmbeddedEmfChunk) {
        file_words += (44 + std::min(kEmbeddedEmfChunk, total - offset)) / 2;
    }
    if (file_words > std::numeric_limits<std::uint32_t>::max()) {
        return -40;
    }
    const auto write = [&](std::FILE* stream) {
        StreamWriter out(stream);
        Bytes header;
        header.U16(1);  // in memory / on disk alike
        header.U16(9);
        header.U16(0x0300);
        header.U32(static_cast<std::uint32_t>(file_words));
        header.U16(0);
        header.U32(static_cast<std::uint32_t>(std::max(stretch_words, comment_words_max)));
        header.U16(0);
        out.Write(header);

        for (std::uint32_t offset = 0; offset < total; offset += kEmbeddedEmfChunk) {
            const std::uint32_t chunk = std::min(kEmbeddedEmfChunk, total - offset);
            Bytes escape;
            escape.U32((44 + chunk) / 2);
            escape.U16(kMetaEscape);
            escape.U16(kMfComment);
            escape.U16(34 + chunk);
            escape.U32(kWmfCommentIdentifier);
            escape.U32(1);           // an enhanced metafile
            escape.U32(0x00010000);  // its version
            escape.U16(checksum);
            escape.U32(0);  // flags
            escape.U32(chunks);
            escape.U32(chunk);
            escape.U32(total - offset - chunk);
            escape.U32(total);
            escape.Append(emf.data() + offset, chunk);
            out.Write(escape);
        }

        Bytes setup;
        setup.U32(4);
        setup.U16(kMetaSetMapMode);
        setup.U16(kMapModeAnisotropic);
        setup.U32(5);
        setup.U16(kMetaSetWindowOrg);
        setup.U16(0);  // y
        setup.U16(0);  // x
        setup.U32(5);
        setup.U16(kMetaSetWindowExt);
        setup.U16(static_cast<std::uint32_t>(page.height));
        setup.U16(static_cast<std::uint32_t>(page.width));
        out.Write(setup);

        Bytes stretch;
        stretch.U32(static_cast<std::uint32_t>(stretch_words));
        stretch.U16(kMetaStretchDib);
        stretch.U32(kSrcCopy);
        stretch.U16(0);                                        // colours are RGB values
        stretch.U16(static_cast<std::uint32_t>(page.height));  // source height, width, y, x
        stretch.U16(static_cast<std::uint32_t>(page.width));
        stretch.U16(0);
        stretch.U16(0);
        stretch.U16(static_cast<std::uint32_t>(page.height));  // destination height, width, y, x
        stretch.U16(static_cast<std::uint32_t>(page.width));
        stretch.U16(0);
        stretch.U16(0);
        out.Write(stretch);
        out.Write(dib_header);
        WriteRowsBottomUp(page, out);

        Bytes eof;
        eof.U32(3);
        eof.U16(kMetaEof);
        out.Write(eof);
        return out.ok();
    };
    return platform::WriteToStream(file, write) ? 0 : -1;
}

}  // namespace brelvin
