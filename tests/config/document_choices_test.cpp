// The document choices file: what the user chose comes back, and a file
// that says something else keeps the defaults (every choice off).
#include "config/document_choices.h"

#include <gtest/gtest.h>

#include <string>

namespace brelvin {
namespace {

TEST(DocumentChoices, WhatIsWrittenIsReadBackAndAnythingElseKeepsTheDefault) {
    for (const bool skip : {false, true}) {
        for (const bool upright : {false, true}) {
            const DocumentChoices read =
                ParseDocumentChoices(FormatDocumentChoices({skip, upright}));
            EXPECT_EQ(read.skip_blank, skip);
            EXPECT_EQ(read.upright, upright);
        }
    }
    const struct {
        const char* text;
        bool skip_blank;
        bool upright;
    } cases[] = {
        {"", false, false},
        {"[pages]\r\nskipblank = YES\r\nUPRIGHT=Yes\r\n", true, true},  // any case, CR LF
        {"[Pages]\nSkipBlank=1\nUpright=on\n", false, false},           // only yes and no
        {"[Other]\nSkipBlank=yes\n", false, false},
        {"\xEF\xBB\xBF[Pages]\nUpright=yes\n", false, true},  // a byte-order mark
        {"; [Pages]\n; SkipBlank=yes\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DocumentChoices read = ParseDocumentChoices(c.text);
        EXPECT_EQ(read.skip_blank, c.skip_blank);
        EXPECT_EQ(read.upright, c.upright);
    }
}

}  // namespace
}  // namespace brelvin
