// The document choices file: what the user chose comes back, and a file
// that says something else keeps the defaults (every choice off).
// Languages are checked where they are read: a list is only letters,
// digits and "_" joined by "+".
#include "config/document_choices.h"

#include <gtest/gtest.h>

#include <string>

namespace brelvin {
namespace {

TEST(DocumentChoices, WhatIsWrittenIsReadBackAndAnythingElseKeepsTheDefault) {
    for (const bool skip : {false, true}) {
        for (const bool upright : {false, true}) {
            for (const char* ocr : {"off", "auto", "eng", "deu+eng", "chi_sim"}) {
                DocumentChoices written;
                written.skip_blank = skip;
                written.upright = upright;
                written.ocr = ocr;
                const DocumentChoices read = ParseDocumentChoices(FormatDocumentChoices(written));
                EXPECT_EQ(read.skip_blank, skip);
                EXPECT_EQ(read.upright, upright);
                EXPECT_EQ(read.ocr, ocr);
            }
        }
    }
    const struct {
        const char* text;
        bool skip_blank;
        bool upright;
        const char* ocr;
    } cases[] = {
        {"", false, false, "off"},
        {"[pages]\r\nskipblank = YES\r\nUPRIGHT=Yes\r\nocr=fra\r\n", true, true,
         "fra"},                                                      // any case, CR LF
        {"[Pages]\nSkipBlank=1\nUpright=on\n", false, false, "off"},  // only yes and no
        {"[Other]\nSkipBlank=yes\nOcr=eng\n", false, false, "off"},
        {"\xEF\xBB\xBF[Pages]\nUpright=yes\n", false, true, "off"},  // a byte-order mark
        {"; [Pages]\n; SkipBlank=yes\n", false, false, "off"},
        // Only language lists: nothing that could name another file.
        {"[Pages]\nOcr=../../tmp/x\n", false, false, "off"},
        {"[Pages]\nOcr=eng;deu\n", false, false, "off"},
        {"[Pages]\nOcr=+eng\n", false, false, "off"},
        {"[Pages]\nOcr=\n", false, false, "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DocumentChoices read = ParseDocumentChoices(c.text);
        EXPECT_EQ(read.skip_blank, c.skip_blank);
        EXPECT_EQ(read.upright, c.upright);
        EXPECT_EQ(read.ocr, c.ocr);
    }
}

TEST(DocumentChoices, ASetOfPushCodesChoosesWhatItNamesAndFollowsTheRest) {
    const DocumentChoicesFile file = ParseDocumentChoicesFile(
        "[Pages]\nSkipBlank=yes\nUpright=no\nOcr=off\n"
        "[Codes 220211]\nOcr=deu+eng\nUpright=yes\n"
        "[codes 2202111]\nSkipBlank=no\n"  // seven digits, any case
        "[Codes 22021]\nOcr=eng\n"         // not a code set: left out
        "[Codes 22x211]\nOcr=eng\n"
        "[Codes 020411]\nOcr=../x\nUpright=maybe\n");  // nothing valid: all follow
    EXPECT_EQ(file.by_codes.size(), 3u);
    const struct {
        const char* codes;
        bool skip_blank;
        bool upright;
        const char* ocr;
    } cases[] = {
        {"220211", true, true, "deu+eng"}, {"2202111", false, false, "off"},
        {"020411", true, false, "off"},    {"220210", true, false, "off"},
        {"", true, false, "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        const DocumentChoices choices = file.For(c.codes);
        EXPECT_EQ(choices.skip_blank, c.skip_blank);
        EXPECT_EQ(choices.upright, c.upright);
        EXPECT_EQ(choices.ocr, c.ocr);
    }
    // Written and read back, each code set keeps only what it chose.
    const DocumentChoicesFile again = ParseDocumentChoicesFile(FormatDocumentChoicesFile(file));
    for (const auto& c : cases) {
        EXPECT_EQ(again.For(c.codes).ocr, c.ocr) << c.codes;
        EXPECT_EQ(again.For(c.codes).upright, c.upright) << c.codes;
        EXPECT_EQ(again.For(c.codes).skip_blank, c.skip_blank) << c.codes;
    }
    EXPECT_EQ(again.by_codes.at("220211").count("SkipBlank"), 0u);
}

// Each value the newer choices take, as written in the file, and what it
// is read as; a value they do not take keeps the default.
TEST(DocumentChoices, SplitStraightenAndNotifyTakeTheirWordsOnly) {
    const struct {
        const char* line;
        const char* split;
        bool straighten;
        NotifyChoice notify;
    } cases[] = {
        {"", "off", false, NotifyChoice::kBackground},
        {"Split=blank", "blank", false, NotifyChoice::kBackground},
        {"Split=CODE", "code", false, NotifyChoice::kBackground},
        {"Split=code:PATCHT", "code:PATCHT", false, NotifyChoice::kBackground},
        {"Split=code:", "off", false, NotifyChoice::kBackground},
        {"Split=sometimes", "off", false, NotifyChoice::kBackground},
        {"Straighten=yes", "off", true, NotifyChoice::kBackground},
        {"Straighten=3", "off", false, NotifyChoice::kBackground},
        {"Notify=yes", "off", false, NotifyChoice::kAlways},
        {"Notify=No", "off", false, NotifyChoice::kNever},
        {"Notify=loud", "off", false, NotifyChoice::kBackground},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const DocumentChoices read = ParseDocumentChoices(std::string("[Pages]\n") + c.line + "\n");
        EXPECT_EQ(ShowSplitChoice(read.split), c.split);
        EXPECT_EQ(read.straighten, c.straighten);
        EXPECT_EQ(read.notify, c.notify);
        // Written back, the file says the same; at their defaults it does
        // not name them.
        const std::string written = FormatDocumentChoices(read);
        EXPECT_EQ(ParseDocumentChoices(written).split, read.split);
        EXPECT_EQ(ParseDocumentChoices(written).notify, read.notify);
        if (std::string(c.split) == "off") {
            EXPECT_EQ(written.find("Split="), std::string::npos) << written;
        }
    }
}

}  // namespace
}  // namespace brelvin
