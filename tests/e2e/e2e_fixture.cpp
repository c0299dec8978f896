#include "e2e_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "config/resource_library.h"
#include "config/settings_file.h"

namespace brelvin::test {

int ReadPageNumber(const std::string& pgm) {
    // "P5\n<w> <h>\n255\n" then the pixels.
    std::size_t at = 2;
    // Width, height and maximum value, in that order. The search starts at index 2 so that the 5
    // of "P5" is not taken for the width.
    std::vector<int> fields;
    while (fields.size() < 3) {
        at = pgm.find_first_of("0123456789", at);
        const std::size_t end = pgm.find_first_not_of("0123456789", at);
        fields.push_back(std::stoi(pgm.substr(at, end - at)));
        at = end;
    }
    const int w = fields[0];
    // After the third number, at is on the single whitespace byte that ends the header, so the
    // pixels start one byte later.
    const std::size_t pixels = at + 1;
    const auto dark = [&](double x, double y) {
        return static_cast<unsigned char>(
                   pgm[pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)]) < 128;
    };
    // Millimetres to pixels at 75 dpi; PdfPageNumbers has to render at the same resolution or the
    // samples miss the segments.
    const auto mm = [](double v) { return v * 75 / 25.4; };
    const double top = mm(12), h = mm(26), dw = mm(14), t = mm(3);
    // The digit is placed from the right edge: for a page 620 pixels wide, x1 is about 584.6 and
    // x0 about 543.2.
    const double x1 = w - mm(12), x0 = x1 - dw;
    // One sample in the middle of each stroke, in bit order: top, upper right, lower right,
    // bottom, lower left, upper left, middle.
    const bool seg[7] = {dark(x0 + dw / 2, top + t / 2),    dark(x1 - t / 2, top + h / 4),
                         dark(x1 - t / 2, top + 3 * h / 4), dark(x0 + dw / 2, top + h - t / 2),
                         dark(x0 + t / 2, top + 3 * h / 4), dark(x0 + t / 2, top + h / 4),
                         dark(x0 + dw / 2, top + h / 2)};
    int mask = 0;
    for (int i = 0; i < 7; ++i) {
        mask |= seg[i] ? (1 << i) : 0;
    }
    // Segment masks indexed by digit. A 2 lights bits 0, 1, 3, 4 and 6, which is 0x5B. The match
    // is exact, so one misread segment gives -1 or another digit.
    const int digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    for (int d = 0; d < 10; ++d) {
        if (digits[d] == mask) {
            return d;
        }
    }
    return -1;
}

std::string EnglishText(std::uint32_t id) {
    ResourceLibrary english;
    // Uses PackageDir(), not the fixture's package_dir_, so a relocated package does not change
    // where the expected texts come from. A failed load marks the test failed but lets it run on
    // with an empty string.
    if (!english.Load(PackageDir() + "/Sarnrcenus.so")) {
        ADD_FAILURE() << "the English resource library: " << english.LastErrorText();
        return {};
    }
    return english.String(id);
}

std::string Said(std::uint32_t id) {
    return "Brelvin: " + EnglishText(id);
}

bool Installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) {
    return WEXITSTATUS(std::system(command.c_str()));
}

E2eFixture::E2eFixture() : package_dir_(PackageDir()) {
    MakeDirs(home());
    MakeDirs(etc());
    MakeDirs(root_ / "run");
    MakeDirs(root_ / "tmp");
    MakeDirs(root_ / "bin");
    ::chmod((root_ / "run").c_str(), 0700);
    // Records every call; the program must never wait for it.
    WriteFile(root_ / "bin/xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + root_ / "xdg-open.log" + "\"\n");
    ::chmod((root_ / "bin/xdg-open").c_str(), 0755);

    env_ = {{"HOME", home()},
            {"XDG_CONFIG_DIRS", etc()},
            {"XDG_RUNTIME_DIR", root_ / "run"},
            {"TMPDIR", root_ / "tmp"},
            {"PATH", root_ / "bin" + ":/usr/local/bin:/usr/bin:/bin"},
            {"LANG", "en_US.UTF-8"},
            // Registration sets up the device's button in these places
            // (root's are the machine's: the tests must never reach them).
            {"BRELVIN_SCANBD_DIR", root_ / "scanbd"},
            {"BRELVIN_SYSTEMD_DIR", root_ / "systemd"},
            {"BRELVIN_SPOOL_DIR", root_ / "spool"},
            // The tests follow the program's steps by its diagnostic lines.
            {"BRELVIN_DEBUG", "1"}};
    // Sanitizer settings of the test run are handed on to the program; an unset variable stays
    // absent instead of becoming empty.
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed)) {
            env_[passed] = value;
        }
    }
}

double DeskewAngle(const std::string& file) {
    const std::string angle = file + ".angle";
    if (Shell("convert '" + file + "' -deskew 40% -format '%[deskew:angle]' info: > '" + angle +
              "'") != 0) {
        return std::nan("");
    }
    const std::string text = ReadFile(angle);
    std::filesystem::remove(angle);
    char* end = nullptr;
    const double degrees = std::strtod(text.c_str(), &end);
    return end != text.c_str() ? degrees : std::nan("");
}

std::vector<int> E2eFixture::PdfPageNumbers(const std::string& pdf, int pages) const {
    std::vector<int> numbers;
    for (int page = 1; page <= pages; ++page) {
        const std::string out = root_ / ("page" + std::to_string(page));
        // With -singlefile pdftoppm adds no page number to the output name, so the result is
        // exactly out + ".pgm". A failed page still adds -1, which keeps page n at index n - 1.
        const bool rendered =
            Shell("pdftoppm -r 75 -gray -singlefile -f " + std::to_string(page) + " -l " +
                  std::to_string(page) + " '" + pdf + "' '" + out + "'") == 0;
        numbers.push_back(rendered ? ReadPageNumber(ReadFile(out + ".pgm")) : -1);
    }
    return numbers;
}

std::vector<std::string> E2eFixture::ScanFiles(const std::string& extension) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scans())) {
        // The extension includes its dot, as in ".jpg". A partial file such as
        // ".img-1.jpg.part-1-0" has the extension ".part-1-0" and is not matched.
        if (entry.path().extension() == extension) {
            names.push_back(entry.path().string());
        }
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

RunResult E2eFixture::Run(const std::vector<std::string>& args) {
    return RunProgram(package_dir_ + "/" + program_name_, args, env_);
}

std::unique_ptr<RunningProgram> E2eFixture::Start(const std::vector<std::string>& args) {
    return std::make_unique<RunningProgram>(package_dir_ + "/" + program_name_, args, env_);
}

void E2eFixture::WriteProductIni(const std::string& text, const std::string& program_name) {
    // Drops the last 12 characters of the name: a 15-character name keeps its first 3, while
    // "brelvin", with 7, keeps none and gives ".ini".
    const std::size_t keep = program_name.size() > 12 ? program_name.size() - 12 : 0;
    WriteFile(etc() + "/" + program_name.substr(0, keep) + ".ini", text);
}

void E2eFixture::WriteSettings(std::int32_t open_file, std::int32_t open_folder,
                               const std::string& folder) {
    MakeDirs(home() + "/.config");
    WriteFile(home() + "/.config/zivivuro_settings.dat",
              EncodeSettingsRecord({open_file, open_folder, folder}));
}

void E2eFixture::UseRelocatedPackage(const std::string& prefix, const std::string& program_name) {
    namespace fs = std::filesystem;
    const std::string target = root_ / "package";
    MakeDirs(target);
    // Copies from PackageDir() even after an earlier relocation, so prefixes do not pile up.
    for (const auto& entry : fs::directory_iterator(PackageDir())) {
        const std::string name = entry.path().filename().string();
        if (name == "brelvin") {
            fs::copy_file(entry.path(), target + "/" + program_name,
                          fs::copy_options::overwrite_existing);
        } else if (name == "sti.so" || name == "brelvin-qt-ui.so" || name == "brelvin-network.so") {
            // The still-image service, the desktop interface and the network
            // scanners' commands are not among the package's prefixed files.
            fs::copy_file(entry.path(), target + "/" + name, fs::copy_options::overwrite_existing);
        } else if (name.size() > 3 && name.substr(name.size() - 3) == ".so") {
            fs::copy_file(entry.path(), target + "/" + prefix + name,
                          fs::copy_options::overwrite_existing);
        }
    }
    // Switched only after the copying; Run and Start build the program's path from these two
    // fields.
    package_dir_ = target;
    program_name_ = program_name;
}

std::vector<std::string> E2eFixture::Opened(std::size_t expected) const {
    for (int i = 0; i < 200; ++i) {
        const auto lines = Lines(ReadFile(root_ / "xdg-open.log"));
        if (lines.size() >= expected) {
            return lines;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Lines(ReadFile(root_ / "xdg-open.log"));
}

bool E2eFixture::OpenedNothing(const RunResult& r) {
    const auto lines = Lines(r.err);
    return std::none_of(lines.begin(), lines.end(),
                        [](const std::string& line) { return line.starts_with("xdg-open "); });
}

}  // namespace brelvin::test
