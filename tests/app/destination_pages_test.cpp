// A destination's page choices in the scanners window: what the scans with
// its codes get, and the --settings words that make the window's choices
// theirs while every choice the same as for all scans keeps following them.
#include <gtest/gtest.h>

#include "app/destination_pages.h"

namespace brelvin {
namespace {

// Handed in as the folder for all scans. The sample's [Pages] names no Folder, so this one is the
// fallback.
constexpr const char* kSettingsFolder = "/home/ann/Scans";

// All scans: OCR in English; 220201: its own folder and split at codes.
DocumentChoicesFile SampleChoices() {
    return ParseDocumentChoicesFile(
        "[Pages]\nOcr=eng\n\n[Codes 220201]\nFolder=/home/ann/Invoices\nSplit=code:PATCHT\n");
}

TEST(DestinationPages, TheScansWithTheCodesGetTheirOwnElseThoseForAll) {
    // The answer is layered: folder and split come from the section for 220201, the text language
    // from [Pages], and name and then, which neither section sets, read as "off".
    const auto own = ReadPageChoices(SampleChoices(), kSettingsFolder, "220201");
    EXPECT_EQ(own.folder, "/home/ann/Invoices");
    EXPECT_EQ(own.split, "code:PATCHT");
    EXPECT_EQ(own.ocr, "eng");  // from [Pages]
    EXPECT_EQ(own.name, "off");
    EXPECT_EQ(own.then, "off");

    // No section names 120100, so the folder is the one passed in, split is "off", and only
    // Ocr=eng comes from the file.
    const auto general = ReadPageChoices(SampleChoices(), kSettingsFolder, "120100");
    EXPECT_EQ(general.folder, kSettingsFolder);
    EXPECT_EQ(general.split, "off");
    EXPECT_EQ(general.ocr, "eng");
}

// The chosen values are compared with what the file already gives these codes. An unchanged choice
// yields no words, and when nothing differs even --codes is left out, so the expected list is
// empty.
TEST(DestinationPages, OnlyWhatDiffersFromAllScansOrIsGivenBackIsWritten) {
    using Pages = ScannersServices::PageChoices;
    const DocumentChoicesFile file = SampleChoices();
    const Pages own = ReadPageChoices(file, kSettingsFolder, "220201");
    const Pages general = ReadPageChoices(file, kSettingsFolder, "120100");
    struct Case {
        const char* what;
        const char* codes;
        Pages chosen;
        std::vector<std::string> words;
    };
    // The pages are taken by value, so own and general stay as they were read and every case
    // starts from them.
    const auto with = [](Pages pages, auto change) {
        change(pages);
        return pages;
    };
    const Case cases[] = {
        {"nothing changed", "220201", own, {}},
        {"nothing changed, no own choices", "120100", general, {}},
        {"a choice of its own",
         "120100",
         with(general, [](Pages& p) { p.skip_blank = true; }),
         {"--codes", "120100", "--skip-blank", "yes"}},
        {"its own choice changed, the other kept",
         "220201",
         with(own, [](Pages& p) { p.split = "blank"; }),
         {"--codes", "220201", "--split", "blank"}},
        {"its own choices given back",
         "220201",
         with(own,
              [](Pages& p) {
                  // Both values now equal those for all scans, so the words say "default" instead
                  // of repeating them. Writing the folder's path would pin it, and 220201 would no
                  // longer follow a later change for all scans.
                  p.folder = kSettingsFolder;
                  p.split = "off";
              }),
         {"--codes", "220201", "--folder", "default", "--split", "default"}},
        {"a choice for all scans made again stays theirs",
         "120100",
         with(general, [](Pages& p) { p.ocr = "eng"; }),
         {}},
        {"hand-off, names and text",
         "120100",
         with(general,
              [](Pages& p) {
                  // The fields are set as then, name, ocr, but the words come out as --name,
                  // --ocr, --then: their order is fixed by the function, not by the order of the
                  // changes.
                  p.then = "consume:/srv/consume";
                  p.name = "{date} {first-line}";
                  p.ocr = "deu+eng";
              }),
         {"--codes", "120100", "--name", "{date} {first-line}", "--ocr", "deu+eng", "--then",
          "consume:/srv/consume"}},
    };
    for (const Case& c : cases) {
        // The vectors must match exactly, so a reordered or additional word fails as well as a
        // wrong one.
        EXPECT_EQ(PageChoiceWords(file, kSettingsFolder, c.codes, c.chosen), c.words) << c.what;
    }
}

}  // namespace
}  // namespace brelvin
