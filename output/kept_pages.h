// Pages that could not go where their job meant them to: each is kept in a
// private folder (or, for a document's page, as a JPG in the save folder),
// and the job's message names where, a few lines at most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brelvin {

class PageStream;
class ResourceLibrary;

// What a failed page ends its job with: the status, and the message that
// says what went wrong (0: the status's own).
struct PageFailure {
    std::int32_t status = 0;
    std::uint32_t message = 0;
};

class KeptPages {
  public:
    // Keeps the page in `stream` (the job's colour code `colour`) in a
    // private folder, and tells what went wrong from `status` and `error`
    // (an errno value when known, else 0).
    PageFailure KeepFailedPage(const PageStream* stream, std::int32_t status, int error,
                               std::int32_t colour);

    // A page kept at `path` by other means.
    void Add(std::string path) { paths_.push_back(std::move(path)); }

    bool empty() const { return paths_.empty(); }

    // The message lines that say where the kept pages are (empty when none).
    std::string Text(const ResourceLibrary* resources) const;

  private:
    // Writes the page into a private folder as PNG under a name of its own:
    // its path, or empty when no folder could take it.
    static std::string KeepUnsavedPage(const PageStream* stream, std::int32_t colour);

    std::vector<std::string> paths_;
};

}  // namespace brelvin
