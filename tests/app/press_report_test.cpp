// A press's report: the job writes it where the receiver's identifier says,
// and nothing else in the environment chooses the path; the files' names
// come back as they were, whatever they hold.
#include <gtest/gtest.h>

#include "app/press_report.h"

namespace brelvin {
namespace {

TEST(PressReport, OnlyHexIdentifiersNameAReportInTheRuntimeFolder) {
    EXPECT_EQ(PressReportPath("/run/user/7", "0a1b2c3d"), "/run/user/7/brelvin-press-0a1b2c3d");
    for (const char* identifier : {"", "../../home/ann/.bashrc", "0A1B", "0a1b/..", "x", "0a1b 2c",
                                   "0123456789abcdef0123456789abcdef0"}) {
        EXPECT_EQ(PressReportPath("/run/user/7", identifier), "") << identifier;
    }
    EXPECT_EQ(PressReportPath("", "0a1b"), "");
}

TEST(PressReport, WhatTheJobToldComesBackAsItWas) {
    PressReport report;
    report.pages = 12;
    report.files = {"/home/ann/Scans/a\ttab.pdf", "/home/ann/Scans/line\nbreak\\.pdf"};
    report.message = "Scanning failed\n\nThe pages are kept in:\n/tmp/x";
    report.cancelled = true;
    const auto back = ParsePressReport(FormatPressReport(report));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pages, 12u);
    EXPECT_EQ(back->files, report.files);
    EXPECT_EQ(back->message, report.message);
    EXPECT_TRUE(back->cancelled);

    for (const char* broken : {"pages\tmany\n", "no tab here\n", "file\tend\\\n", "file\t\\x\n"}) {
        EXPECT_FALSE(ParsePressReport(broken)) << broken;
    }
    EXPECT_TRUE(ParsePressReport("pages\t1\nlater\tfield\n"));  // unknown fields are skipped
}

}  // namespace
}  // namespace brelvin
