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

}  // namespace
}  // namespace brelvin
