// File name templates: each field filled, values made fit for a file name,
// and templates that could name something outside the folder refused.
#include "config/name_template.h"

#include <gtest/gtest.h>

namespace brelvin {
namespace {

NameFields Sample() {
    NameFields fields;
    fields.time = {2027, 1, 4, 9, 41, 7};
    fields.destination = "Invoices";
    fields.device = "Office MFP";
    fields.user = "anna";
    fields.pages = 3;
    fields.first_line = "ACME Ltd. Invoice 42";
    fields.text_date = "2026-12-31";
    fields.code = "INV-7";
    return fields;
}

TEST(NameTemplate, FieldsAreFilledAndMadeFitForAFileName) {
    const struct {
        const char* name_template;
        NameFields fields;
        int counter;
        const char* name;
    } cases[] = {
        {"{date} {first-line}", Sample(), 1, "2027-01-04 ACME Ltd. Invoice 42"},
        {"{date:%d.%m.%y}_{time}", Sample(), 1, "04.01.27_09-41-07"},
        {"{date:%A %j}", Sample(), 1, "Monday 004"},  // the weekday is worked out
        {"{destination}-{counter}", Sample(), 7, "Invoices-007"},
        {"{counter:5}", Sample(), 12, "00012"},
        {"{device} {user} {pages}p", Sample(), 1, "Office MFP anna 3p"},
        {"{text-date} {code}", Sample(), 1, "2026-12-31 INV-7"},
        // Without {counter}, a taken name is made free at its end.
        {"{destination}", Sample(), 3, "Invoices-3"},
        {"{{draft}} {pages}", Sample(), 1, "{draft} 3"},
        // Values never leave the folder or trouble a shared folder.
        {"{first-line}",
         [] {
             NameFields f = Sample();
             f.first_line = "../../etc/passwd: a*b?\"c\"<d>|e\\f";
             return f;
         }(),
         1, "_.._.._etc_passwd_ a_b__c__d__e_f"},
        {"{first-line}",
         [] {
             NameFields f = Sample();
             f.first_line = "..";
             return f;
         }(),
         1, "_.."},
        {"{date:%Y/%m}", Sample(), 1, "2027_01"},
        {"{first-line}",
         [] {
             NameFields f = Sample();
             f.first_line = "line\nbreak";
             return f;
         }(),
         1, "line_break"},
        // A field with nothing to fill is left out; nothing at all is "scan".
        {"{first-line}", NameFields{}, 1, "scan"},
        {"Scan {first-line}", NameFields{}, 1, "Scan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name_template);
        EXPECT_EQ(CheckNameTemplate(c.name_template), std::nullopt);
        EXPECT_EQ(FillNameTemplate(c.name_template, c.fields, c.counter), c.name);
    }
}

TEST(NameTemplate, LongTextIsCutWithinAFileNameAndOnACharacter) {
    NameFields fields = Sample();
    fields.destination = std::string(300, 'x');
    EXPECT_EQ(FillNameTemplate("{destination}", fields, 1).size(), kLongestTemplateName);
    fields.first_line = std::string(59, 'a') + "\xC3\xA9" + "tail";  // é across the cut
    EXPECT_EQ(FillNameTemplate("{first-line}", fields, 1), std::string(59, 'a'));
}

TEST(NameTemplate, TemplatesThatCannotBeUsedAreRefused) {
    const char* const refused[] = {
        "",          "   ",       "../{date}",   "sub/{date}",   "{date",
        "date}",     "{unknown}", "{counter:0}", "{counter:12}", "{user:x}",
        "{pages:2}", "{}",        "a\tb",        "{date}\n",
    };
    for (const char* name_template : refused) {
        EXPECT_NE(CheckNameTemplate(name_template), std::nullopt) << name_template;
    }
    EXPECT_NE(CheckNameTemplate(std::string(201, 'a')), std::nullopt);
    EXPECT_TRUE(NumbersItsFiles("{date}-{counter:2}"));
    EXPECT_FALSE(NumbersItsFiles("{date} {{counter}}"));
}

}  // namespace
}  // namespace brelvin
