#include "output/page_policy.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "imaging/blank_page.h"
#include "imaging/bmp_image.h"
#include "imaging/turn_page.h"
#include "platform/debug_output.h"

namespace brelvin {

PageVerdict PagePolicy::Apply(PageStream* stream, const PageChoices& choices, std::size_t number,
                              const std::function<void()>& before_change) {
    PageVerdict verdict;
    const bool split_at_blank = choices.split.at == SplitChoice::At::kBlankSheet;
    const bool split_at_code = choices.split.at == SplitChoice::At::kCodedSheet;
    if (stream == nullptr || (!choices.skip_blank && !choices.upright && !choices.straighten &&
                              !split_at_blank && !split_at_code)) {
        return verdict;
    }
    std::string error;
    auto page = ParseBmp(stream->data(), stream->size(), &error);
    if (!page) {
        return verdict;  // a page that cannot be read goes on to fail as it would
    }
    if ((choices.skip_blank || split_at_blank) && IsBlankPage(*page)) {
        if (!choices.skip_blank) {
            verdict.mark.side = SideMark::kBlank;
            return verdict;
        }
        before_change();
        platform::DebugOutput("blank page left out: " + std::to_string(number));
        verdict.left_out = true;
        return verdict;
    }
    if (split_at_code && examination_.Ready()) {
        if (const auto code = examination_.Code(*page, choices.dpi);
            code && code->starts_with(choices.split.code_prefix)) {
            platform::DebugOutput("separator sheet: " + std::to_string(number));
            verdict.mark = {SideMark::kCoded, code->substr(choices.split.code_prefix.size())};
            return verdict;
        }
    }
    if (choices.upright) {
        verdict.turned_sideways = TurnUpright(*stream, *page, choices.dpi, number, before_change);
        if (verdict.turned_sideways) {
            page = ParseBmp(stream->data(), stream->size(), &error);
        }
    }
    if (choices.straighten && page) {
        Straighten(*stream, *page, choices.dpi, number, before_change);
    }
    return verdict;
}

void PagePolicy::Straighten(PageStream& stream, const BmpImage& page, std::int32_t dpi,
                            std::size_t number, const std::function<void()>& before_change) {
    if (!examination_.Ready()) {
        return;
    }
    const std::optional<double> skew = examination_.Skew(page, dpi);
    if (!skew) {
        return;
    }
    before_change();
    std::uint8_t* pixels = stream.data() + (page.pixels - stream.data());
    if (examination_.TurnBy(page, pixels, *skew)) {
        char degrees[32];
        std::snprintf(degrees, sizeof degrees, "%.2f", *skew);
        platform::DebugOutput("page straightened: " + std::to_string(number) + " by " + degrees +
                              " degrees");
    } else {
        platform::DebugOutput("page not straightened (short of memory): " + std::to_string(number));
    }
}

bool PagePolicy::TurnUpright(PageStream& stream, const BmpImage& page, std::int32_t dpi,
                             std::size_t number, const std::function<void()>& before_change) {
    if (!orientation_.Ready()) {
        return false;
    }
    const std::optional<std::int32_t> turn = orientation_.ClockwiseTurn(page, dpi);
    if (!turn || (*turn != 90 && *turn != 180 && *turn != 270)) {
        return false;
    }
    before_change();
    if (*turn == 180) {
        std::uint8_t* pixels = stream.data() + (page.pixels - stream.data());
        if (TurnPageRound(page, pixels)) {
            platform::DebugOutput("page turned upright: " + std::to_string(number));
        }
        return false;
    }
    // A page turned a quarter clockwise goes back the other way. The room
    // is had before the page as it came is let go, so that a page is never
    // lost to a short memory: it is then saved as it came.
    const std::vector<std::uint8_t> upright = TurnPageQuarter(page, stream.data(), *turn == 270);
    if (upright.empty() || !stream.Reserve(upright.size())) {
        return false;
    }
    stream.Reset();
    if (!stream.Write(upright.data(), upright.size())) {
        return false;
    }
    platform::DebugOutput("page turned upright: " + std::to_string(number));
    return true;
}

}  // namespace brelvin
