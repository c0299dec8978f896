// The tables of one resource library, generated per language by rcgen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "brelvin_resources.h"

namespace brelvin::resources {

struct StringEntry {
    std::uint32_t id;
    const char* text;
};

struct ResourceTables {
    const char* language_code;
    int right_to_left;
    const StringEntry* strings;  // sorted by id
    std::size_t string_count;
    const BrelvinResDialog* dialogs;
    std::size_t dialog_count;
};

extern const ResourceTables kTables;

}  // namespace brelvin::resources
