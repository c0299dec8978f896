// The languages the editor offers for text recognition: those whose data
// is installed, by code, without the orientation and equation data.
#include <gtest/gtest.h>

#include "ocr/text_languages.h"
#include "test_support.h"

namespace brelvin {
namespace {

TEST(TextLanguages, TheInstalledLanguagesAreTheDataFilesLanguages) {
    test::TempDir folder;
    for (const char* name :
         {"eng.traineddata", "osd.traineddata", "chi_sim.traineddata", "deu.traineddata",
          "equ.traineddata", "bad name.traineddata", ".traineddata", "notes.txt"}) {
        test::WriteFile(folder / name, "");
    }
    EXPECT_EQ(InstalledLanguages(folder.path()),
              (std::vector<std::string>{"chi_sim", "deu", "eng"}));
    EXPECT_TRUE(InstalledLanguages(folder / "missing").empty());
}

}  // namespace
}  // namespace brelvin
