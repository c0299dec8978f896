// What the user's page choices do to a finished page before it is saved,
// one step per choice, in this order:
//
//   page --blank, and blank pages are left out?--> left out
//     |
//     +--blank, and the stack is split at blank sheets?--> kept, marked blank
//     |
//     +--a separator's code, and the stack is split at codes?--> kept, marked
//     |
//     +--turned, and pages are turned upright?--> turned in its stream
//     |                                          (a quarter: as wide as it
//     |                                           was high)
//     +--askew, and pages are straightened?--> turned straight in its stream
//     v
//   kept
//
// Marked pages are kept so that the split, at the job's end, can tell a
// separator sheet (every side blank, or one side coded) from a sheet with
// one blank side.
//
// The page output asks it once a page; the page's own saving (page files
// or the document) comes after. Further steps of the page choices belong
// here, not in the saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "imaging/bmp_image.h"
#include "ocr/text_module.h"
#include "output/stack_split.h"
#include "scan/page_stream.h"

namespace brelvin {

struct PageChoices {
    bool skip_blank = false;
    bool upright = false;
    bool straighten = false;
    SplitChoice split;
    std::int32_t dpi = 0;
};

struct PageVerdict {
    bool left_out = false;         // blank: not saved
    bool turned_sideways = false;  // turned by a quarter: now landscape
    PageMark mark;                 // what the split reads off the page
};

class PagePolicy {
  public:
    // With the user's choice to turn pages upright: what tells which way up
    // a page is (set before the job's threads start).
    void UseOrientationDetection(OrientationDetection detection) {
        orientation_ = std::move(detection);
    }
    // With the user's choice to straighten pages or to split at coded
    // sheets: what finds a page's skew and codes (set before the job's
    // threads start).
    void UsePageExamination(PageExamination examination) { examination_ = examination; }

    // The verdict on the page in `stream`, the `number`-th of the job (for
    // the debug lines). `before_change` is called before the page's pixels
    // change or the page is left out, for whatever still reads them.
    PageVerdict Apply(PageStream* stream, const PageChoices& choices, std::size_t number,
                      const std::function<void()>& before_change);

  private:
    // Turns `page` (read from `stream`) upright in its stream: true for a
    // quarter turn.
    bool TurnUpright(PageStream& stream, const BmpImage& page, std::int32_t dpi, std::size_t number,
                     const std::function<void()>& before_change);

    // Turns `page` (read from `stream`) straight when it lies askew.
    void Straighten(PageStream& stream, const BmpImage& page, std::int32_t dpi, std::size_t number,
                    const std::function<void()>& before_change);

    OrientationDetection orientation_;
    PageExamination examination_;
};

}  // namespace brelvin
