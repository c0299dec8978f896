#include "imaging/jpeg_strips.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "imaging/two_cores.h"

namespace brelvin {
namespace {

// Shorter runs of same-valued rows are encoded with their neighbours: a run
// costs one more compression to start.
constexpr std::int32_t kMinUniformRun = 2;
// Rows of MCUs a second thread must have to be worth starting.
constexpr std::int32_t kMinRowsPerWorker = 8;
// libjpeg's largest picture side.
constexpr std::int32_t kMaxJpegRows = 65500;

std::uint8_t At(const std::string& s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

// A strip's restart marker k (after its own MCU row k) carries k mod 8; in the
// page it follows MCU row first + k. Renumbers the markers in place.
void RenumberRestartMarkers(char* data, std::size_t size, std::int32_t first_mcu_row) {
    char* next = data;
    char* const end = data + size;
    // In entropy-coded data 0xFF is followed by a stuffed 0 or a marker.
    while (next + 1 < end) {
        next =
            static_cast<char*>(std::memchr(next, 0xFF, static_cast<std::size_t>(end - 1 - next)));
        if (next == nullptr) {
            break;
        }
        const auto marker = static_cast<std::uint8_t>(next[1]);
        if (marker >= 0xD0 && marker <= 0xD7) {
            next[1] = static_cast<char>(0xD0 + ((marker - 0xD0 + first_mcu_row) & 7));
        }
        next += 2;
    }
}

bool PutRestartMarker(std::int32_t after_mcu_row, const JpegSink& sink) {
    const char marker[2] = {static_cast<char>(0xFF), static_cast<char>(0xD0 + (after_mcu_row & 7))};
    return sink(marker, sizeof marker);
}

using Piece = JpegStrip;

Piece MakePiece(std::int32_t first, std::int32_t end, std::optional<std::uint32_t> value) {
    Piece piece;
    piece.first = first;
    piece.end = end;
    piece.value = value;
    return piece;
}

// Consecutive rows of MCUs in [first_row, end_row): runs of alike rows of
// one value, and the rest.
std::vector<Piece> SplitIntoPieces(std::int32_t first_row, std::int32_t mcu_rows,
                                   const UniformMcuRow& uniform) {
    std::vector<Piece> pieces;
    std::optional<std::uint32_t> value = uniform(first_row);
    for (std::int32_t row = first_row; row < mcu_rows;) {
        std::int32_t end = row + 1;
        std::optional<std::uint32_t> next;
        while (end < mcu_rows) {
            next = uniform(end);
            if (!value || next != value) {
                break;
            }
            ++end;
        }
        if (end == mcu_rows) {
            next.reset();
        }
        if (value && end - row >= kMinUniformRun) {
            pieces.push_back(MakePiece(row, end, value));
        } else if (!pieces.empty() && !pieces.back().value) {
            pieces.back().end = end;
        } else {
            pieces.push_back(MakePiece(row, end, std::nullopt));
        }
        row = end;
        value = next;
    }
    return pieces;
}

// Gives the second half of the rows to be encoded to worker 1, splitting the
// piece in which the half falls.
void ShareBetweenTwoWorkers(std::vector<Piece>* pieces) {
    std::int32_t to_encode = 0;
    for (const Piece& p : *pieces) {
        to_encode += p.value ? 0 : p.end - p.first;
    }
    if (to_encode < 2 * kMinRowsPerWorker) {
        return;
    }
    const std::int32_t half = to_encode / 2;
    std::int32_t seen = 0;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        if ((*pieces)[i].value) {
            continue;
        }
        const std::int32_t rows = (*pieces)[i].end - (*pieces)[i].first;
        if (seen >= half) {
            (*pieces)[i].worker = 1;
        } else if (seen + rows > half) {
            Piece second =
                MakePiece((*pieces)[i].first + (half - seen), (*pieces)[i].end, std::nullopt);
            second.worker = 1;
            (*pieces)[i].end = second.first;
            pieces->insert(pieces->begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
            ++i;
        }
        seen += rows;
    }
}

}  // namespace

std::optional<JpegStreamParts> FindJpegStreamParts(const std::string& jpeg) {
    const std::size_t size = jpeg.size();
    if (size < 6 || At(jpeg, 0) != 0xFF || At(jpeg, 1) != 0xD8 || At(jpeg, size - 2) != 0xFF ||
        At(jpeg, size - 1) != 0xD9) {
        return std::nullopt;
    }
    JpegStreamParts parts;
    bool have_frame = false;
    for (std::size_t pos = 2; pos + 4 <= size - 2;) {
        if (At(jpeg, pos) != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = At(jpeg, pos + 1);
        const std::size_t length =
            static_cast<std::size_t>(At(jpeg, pos + 2)) << 8 | At(jpeg, pos + 3);
        if (length < 2 || pos + 2 + length > size - 2) {
            return std::nullopt;
        }
        if (marker == 0xC0 || marker == 0xC1) {  // baseline or extended sequential frame
            if (length < 7) {
                return std::nullopt;
            }
            parts.height_at = pos + 5;
            have_frame = true;
        } else if (marker == 0xDA) {
            if (!have_frame) {
                return std::nullopt;
            }
            parts.entropy_begin = pos + 2 + length;
            parts.entropy_end = size - 2;
            return parts;
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

bool EncodeMcuRows(const McuGrid& grid, const StripEncoder& encode, const UniformMcuRow& uniform,
                   std::int32_t workers, std::int32_t first_mcu_row, std::int32_t end_mcu_row,
                   std::vector<JpegStrip>* strips) {
    if (grid.pixel_rows <= 0 || grid.pixel_rows > kMaxJpegRows || grid.rows_per_mcu <= 0 ||
        first_mcu_row < 0 || end_mcu_row > grid.McuRows() || first_mcu_row >= end_mcu_row) {
        return false;
    }
    std::vector<Piece> pieces = SplitIntoPieces(first_mcu_row, end_mcu_row, uniform);
    if (workers >= 2) {
        ShareBetweenTwoWorkers(&pieces);
    }
    const auto rows_of = [&grid](std::int32_t first_mcu, std::int32_t end_mcu) {
        return std::pair{first_mcu * grid.rows_per_mcu,
                         std::min(end_mcu * grid.rows_per_mcu, grid.pixel_rows)};
    };
    const auto run = [&](int worker) {
        for (Piece& p : pieces) {
            if (p.worker != worker) {
                continue;
            }
            // A run of one value is encoded as its first row of MCUs only.
            const auto [first, end] = rows_of(p.first, p.value ? p.first + 1 : p.end);
            try {
                p.ok = encode(first, end, &p.jpeg);
            } catch (const std::bad_alloc&) {
                p.ok = false;
            }
        }
    };
    // Runs of one value: each value is encoded where it first occurs; later
    // runs borrow those bytes (worker -1).
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (std::size_t j = 0; j < i && pieces[i].value; ++j) {
            if (pieces[j].value == pieces[i].value && pieces[j].worker != -1) {
                pieces[i].worker = -1;
                break;
            }
        }
    }
    if (std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.worker == 1; })) {
        RunSideBySide([&] { run(0); }, [&] { run(1); });
    } else {
        run(0);
    }
    if (std::any_of(pieces.begin(), pieces.end(),
                    [](const Piece& p) { return p.worker != -1 && !p.ok; })) {
        return false;
    }
    for (Piece& p : pieces) {
        strips->push_back(std::move(p));
    }
    return true;
}

bool JoinStrips(const McuGrid& grid, std::vector<JpegStrip>& pieces, const JpegSink& sink) {
    const std::int32_t mcu_rows = grid.McuRows();
    if (pieces.empty() || pieces.front().first != 0 || pieces.back().end != mcu_rows) {
        return false;
    }
    bool header_written = false;
    for (Piece& p : pieces) {
        Piece* source = &p;
        if (p.worker == -1) {
            // The run's bytes were encoded where its value first occurs.
            const auto found = std::find_if(pieces.begin(), pieces.end(), [&p](const Piece& q) {
                return q.value == p.value && q.worker != -1;
            });
            if (found == pieces.end()) {
                return false;
            }
            source = &*found;
        }
        if (!source->ok) {
            return false;
        }
        const std::optional<JpegStreamParts> parts = FindJpegStreamParts(source->jpeg);
        if (!parts) {
            return false;
        }
        if (!header_written) {
            std::string header = source->jpeg.substr(0, parts->entropy_begin);
            header[parts->height_at] = static_cast<char>(grid.pixel_rows >> 8);
            header[parts->height_at + 1] = static_cast<char>(grid.pixel_rows & 0xFF);
            if (!sink(header.data(), header.size())) {
                return false;
            }
            header_written = true;
        }
        const char* entropy = source->jpeg.data() + parts->entropy_begin;
        const std::size_t entropy_size = parts->entropy_end - parts->entropy_begin;
        if (p.value) {
            for (std::int32_t row = p.first; row < p.end; ++row) {
                if (!sink(entropy, entropy_size) ||
                    (row + 1 < mcu_rows && !PutRestartMarker(row, sink))) {
                    return false;
                }
            }
            continue;
        }
        RenumberRestartMarkers(p.jpeg.data() + parts->entropy_begin, entropy_size, p.first);
        if (!sink(entropy, entropy_size) ||
            (p.end < mcu_rows && !PutRestartMarker(p.end - 1, sink))) {
            return false;
        }
    }
    const char end_of_image[2] = {static_cast<char>(0xFF), static_cast<char>(0xD9)};
    return sink(end_of_image, sizeof end_of_image);
}

bool EncodeInStrips(const McuGrid& grid, const StripEncoder& encode, const UniformMcuRow& uniform,
                    std::int32_t workers, const JpegSink& sink) {
    std::vector<JpegStrip> strips;
    return EncodeMcuRows(grid, encode, uniform, workers, 0, grid.McuRows(), &strips) &&
           JoinStrips(grid, strips, sink);
}

}  // namespace brelvin
