// The name fields that come from a file's recognised text: its first line
// and the first date it names.
#pragma once

#include <string>
#include <vector>

#include "ocr/recognized_text.h"

namespace brelvin {

// The words of the first line of the first page that has any, joined by
// blanks (empty when no page has words).
std::string FirstLineOf(const std::vector<const RecognizedPage*>& pages);

// The first date the pages' words name, as YYYY-MM-DD: 2026-12-31,
// 31.12.2026, 31/12/2026, 31-12-2026 (day first, as most of the world
// writes it) and their two-digit years (26 is 2026). Empty when none does.
std::string FirstDateOf(const std::vector<const RecognizedPage*>& pages);

}  // namespace brelvin
