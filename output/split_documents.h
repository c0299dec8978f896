// The documents of a job whose stack is split at separator sheets
// (--split): the stack's places put in reading order, cut at the separators
// (output/stack_split.h), and each part built as a document of its own,
// named on its own, with the code of the sheet before it for its name.
#pragma once

#include <cstdint>

#include "output/document_builders.h"
#include "output/job_fields.h"
#include "output/kept_pages.h"

namespace brelvin {

// Builds the documents of `job`'s temporary pages with `build` and removes
// the separator sheets' pages. The job's file list then holds the
// documents made, in order. A document that cannot be built keeps its pages
// as JPG page files (named in `kept`) and the others are still made: 0 when
// every document was made, -1 when one was not.
[[nodiscard]] std::int32_t BuildDocumentsOfStack(JobFields& job, std::int32_t odd_page_count,
                                                 DocumentBuilder build, KeptPages& kept);

}  // namespace brelvin
