// Runs the packaged program as a user would: a private HOME, a private
// system configuration directory (XDG_CONFIG_DIRS), a private runtime and
// temporary folder, and a recording xdg-open first on PATH.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace brelvin::test {

// Reads the page number that the simulated device draws at the top right
// (seven-segment digits, one digit) from a 75-dpi greyscale rendering of a
// page in binary PGM form; -1 when no digit is recognised.
int ReadPageNumber(const std::string& pgm);

bool Installed(const char* tool);

// How far the picture in `file` lies askew, in degrees, as ImageMagick's
// own deskew measures it (NaN when it cannot).
double DeskewAngle(const std::string& file);

// Looks every 50 ms until `condition` holds: false when `limit` passed first.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The text of the message `id` (brelvin_resource_ids.h) in the package's
// English resource library; its wording is checked once, in tests/resources/.
std::string EnglishText(std::uint32_t id);
// What the console interface of an English session says on standard error
// for the message `id`: "Brelvin: " and its text.
std::string Said(std::uint32_t id);
int Shell(const std::string& command);

class E2eFixture : public testing::Test {
  protected:
    E2eFixture();

    // Runs <package>/brelvin with `args`.
    RunResult Run(const std::vector<std::string>& args);
    std::unique_ptr<RunningProgram> Start(const std::vector<std::string>& args);

    // Writes the ProductIni that the program named `program_name` reads.
    void WriteProductIni(const std::string& text, const std::string& program_name = "brelvin");

    // Writes the settings file for the default setting folders.
    void WriteSettings(std::int32_t open_file, std::int32_t open_folder, const std::string& folder);

    // A copy of the package whose libraries carry `prefix`; later runs use it.
    void UseRelocatedPackage(const std::string& prefix,
                             const std::string& program_name = "brelvin");

    std::string home() const { return root_ / "home"; }
    // The save folder the file-writing tests configure.
    std::string scans() const { return home() + "/Scans"; }
    // Full paths of the files in scans() with `extension`, sorted.
    std::vector<std::string> ScanFiles(const std::string& extension) const;
    // The page numbers the simulated device drew on pages 1 to `pages` of
    // `pdf`, as poppler renders them (ReadPageNumber; -1 for a page that
    // could not be rendered or read).
    std::vector<int> PdfPageNumbers(const std::string& pdf, int pages) const;
    std::string etc() const { return root_ / "etc"; }
    // What the recording xdg-open was given, one line a start, once it has
    // `expected` lines or after 2 s (it is started, not waited for).
    std::vector<std::string> Opened(std::size_t expected) const;
    // Whether the job `r` (with its debug lines) started no opener: it says
    // "xdg-open PATH" before it starts one.
    static bool OpenedNothing(const RunResult& r);

    TempDir root_;
    std::string package_dir_;
    std::string program_name_ = "brelvin";
    std::map<std::string, std::string> env_;
};

}  // namespace brelvin::test
