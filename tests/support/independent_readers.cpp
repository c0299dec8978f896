/*
 * Judges image, PDF and OFD files by running independent command-line readers on them and
 * collecting a Verdict for each. The entry points create a Readers object for the file; its Run
 * finds and spawns a tool and appends the verdict, and Decode also turns the tool's output into a
 * Raster. OFD packages are unpacked into the scratch folder as well, where regular expressions
 * check how their parts refer to each other. Code that needs the outcome of a run takes the last
 * verdict in the list, so it must do so before the next run.
 */
#include "independent_readers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "test_support.h"

extern char** environ;

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;  // the exit status; -1 when the tool could not run or died
    std::string out;
    std::string err;
};

// The first of `names` found on PATH, as a full path; empty when none is.
std::string FindTool(const std::vector<std::string>& names) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::vector<std::string> folders;
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH means the current folder.
        folders.push_back(dir.empty() ? "." : dir);
    }
    // Names are the outer loop, so the order of `names` decides first: an earlier name in the last
    // folder beats a later name in the first one.
    for (const auto& name : names) {
        for (const auto& dir : folders) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return {};
}

// Runs `argv` (argv[0] a full path) with standard output and error in files.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& scratch) {
    // Output goes to files rather than pipes, so a tool that writes a lot to both streams cannot
    // block waiting for a reader. The files are truncated by each run, so both are read back
    // before returning.
    ToolRun run;
    const std::string out = scratch + "/tool.out";
    const std::string err = scratch + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that tries to read standard input gets end of file at once instead of hanging the
    // test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& a : argv) {
        // posix_spawn wants non-const pointers; they point into `argv`, which outlives the call.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // Unlike posix_spawnp this does not search PATH, which is why argv[0] has to be a full path.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "could not be started";
        return run;
    }
    int status = 0;
    // waitpid also fails when a signal interrupts it, so the wait is repeated until the child has
    // been collected.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A tool killed by a signal has no exit status and is reported as -1, the same as one that
    // never started.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// Cuts the text to 400 bytes and joins its lines with blanks, so that a tool's output fits in a
// one-line problem.
std::string FirstLines(const std::string& text) {
    std::string shown = text.substr(0, 400);
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    return shown;
}

// Runs a reader; a verdict with a problem when it is missing, fails or
// complains on standard error (where `quiet_means_ok`).
class Readers {
  public:
    explicit Readers(const std::string& path) : path_(path) {}

    // `args` follow the tool's path; the argument "{}" stands for the file
    // judged, and "{out}" within an argument for the path of a scratch file
    // (tools that add their own extension append it to that path).
    ToolRun Run(const std::string& reader, const std::vector<std::string>& tool_names,
                std::vector<std::string> args, bool quiet_means_ok = false) {
        // Every path through Run appends exactly one verdict, also when the tool is missing;
        // Decode and ReadPdfText count on finding it at the back of the list.
        Verdict verdict{reader, {}, std::nullopt};
        ToolRun run;
        const std::string tool = FindTool(tool_names);
        if (tool.empty()) {
            verdict.problem = "not installed (" + tool_names[0] + ")";
            verdicts_.push_back(verdict);
            return run;
        }
        // "{}" is replaced only when it is the whole argument, while "{out}" may stand inside one:
        // "ppm:{out}.ppm" becomes "ppm:", the scratch folder and "/out.ppm".
        for (auto& a : args) {
            if (a == "{}") {
                a = path_;
            } else if (const auto at = a.find("{out}"); at != std::string::npos) {
                a.replace(at, 5, scratch_ / "out");
            }
        }
        args.insert(args.begin(), tool);
        run = RunTool(args, scratch_.path());
        // A failing exit status takes precedence over complaints. The message quotes standard
        // error, or standard output for tools that report their findings there.
        if (run.status != 0) {
            verdict.problem = "exit status " + std::to_string(run.status) + ": " +
                              FirstLines(run.err.empty() ? run.out : run.err);
        } else if (quiet_means_ok && !run.err.empty()) {
            verdict.problem = "complained: " + FirstLines(run.err);
        }
        verdicts_.push_back(verdict);
        return run;
    }

    // A reader that writes the decoded pixels as PNM to standard output
    // (`written` empty) or to the scratch file `written` ("out" and the
    // extension the tool gives it).
    void Decode(const std::string& reader, const std::vector<std::string>& tool_names,
                const std::vector<std::string>& args, const std::string& written = "") {
        if (!written.empty()) {
            // Without this, a tool that exits with 0 but writes nothing would be credited with the
            // image of the reader before it, as several readers share one output name.
            fs::remove(scratch_ / written);  // an earlier reader's image
        }
        const ToolRun run = Run(reader, tool_names, args);
        // A reference into the list, so the image and problem set below land in the verdict Run
        // has just added. It stays valid because nothing is appended before the function returns.
        Verdict& verdict = verdicts_.back();
        if (!verdict.problem.empty()) {
            return;
        }
        verdict.image = ParsePnm(written.empty() ? run.out : ReadFile(scratch_ / written));
        // Also reached when the tool succeeded but printed something ParsePnm does not accept.
        if (!verdict.image) {
            verdict.problem = "wrote no image";
        }
    }

    const TempDir& dir() const { return scratch_; }
    std::vector<Verdict>& verdicts() { return verdicts_; }

  private:
    std::string path_;
    TempDir scratch_;
    std::vector<Verdict> verdicts_;
};

// Tried in this order, so the first name wins where both are installed.
const std::vector<std::string> kImageMagick = {"convert-im6.q16", "convert"};

// The extension with its dot, in lower case: "scan.JPG" gives ".jpg". The lambda takes unsigned
// char because std::tolower is undefined for negative values.
std::string Extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// ---- OFD ----

std::string Attribute(const std::string& element, const std::string& name) {
    // The blank demanded before the name keeps "ID" from matching inside "ResourceID". A missing
    // attribute and an empty one both give an empty string, and entities in the value are left as
    // they are.
    std::smatch m;
    const std::regex attribute("\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(element, m, attribute) ? m[1].str() : std::string();
}

// Every start tag of `element` (ofd: prefix) in `xml`, whole.
std::vector<std::string> Elements(const std::string& xml, const std::string& element) {
    std::vector<std::string> found;
    // After the name only a blank, "/" or ">" may follow, so "Page" does not match "<ofd:Pages>".
    // The match ends at the first ">", so it holds the attributes but no content.
    const std::regex tag("<ofd:" + element + "(\\s[^>]*)?/?>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator();
         ++it) {
        found.push_back(it->str());
    }
    return found;
}

// The texts of every <ofd:element>text</ofd:element>.
std::vector<std::string> Texts(const std::string& xml, const std::string& element) {
    std::vector<std::string> found;
    // Matches only elements whose start tag has no attributes and whose content has no child
    // elements.
    const std::regex text("<ofd:" + element + ">([^<]*)</ofd:" + element + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), text); it != std::sregex_iterator();
         ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

// What ReadZipListing makes of a listing: the entry names in their listed order, and the faults it
// found in their dates and folder marks.
struct ZipListing {
    std::vector<std::string> problems;
    std::vector<std::string> names;
};

// zipinfo's long listing with decimal times:
//   drwx---  2.0 fat  0 bx  0 stor 20261216.190501 Doc_0/
ZipListing ReadZipListing(const std::string& listing) {
    ZipListing result;
    // For the sample line above, the groups are 1 "drwx---", 2 the size "0", 3 the method "stor",
    // 4 to 6 the date "2026", "12", "16", 7 to 9 the time "19", "05", "01", and 10 the name
    // "Doc_0/".
    const std::regex line(
        R"(^(\S+)\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\d+\s+(\S+)\s+(\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)(\d\d)\s+(.+)$)");
    for (const auto& text : Lines(listing)) {
        std::smatch m;
        // zipinfo's header and totals do not have the shape of an entry and are passed over.
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        const std::string name = m[10].str();
        result.names.push_back(name);
        const int year = std::stoi(m[4].str());
        const int month = std::stoi(m[5].str());
        const int day = std::stoi(m[6].str());
        // Zip's DOS timestamps count from 1980, and an all-zero date field decodes to month 0 and
        // day 0, which this reports. Days are compared with 31 whatever the month.
        if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31 ||
            std::stoi(m[7].str()) > 23 || std::stoi(m[8].str()) > 59) {
            result.problems.push_back(name + " carries the invalid date " + m[4].str() + "-" +
                                      m[5].str() + "-" + m[6].str());
        }
        // A trailing "/" in the name is what makes an entry a folder; the attributes, method and
        // size must then agree with it.
        const bool folder = !name.empty() && name.back() == '/';
        const bool marked_folder = m[1].str()[0] == 'd';
        if (folder && (!marked_folder || m[3].str() != "stor" || m[2].str() != "0")) {
            result.problems.push_back(name + " is not stored as a folder (" + m[1].str() + " " +
                                      m[3].str() + ")");
        }
        if (!folder && marked_folder) {
            result.problems.push_back(name + " is marked as a folder");
        }
    }
    return result;
}

// Joins a location inside the package to the folder of the part that names
// it; absolute locations start at the package's root.
std::string Resolve(const std::string& base_folder, const std::string& loc) {
    // With base "Doc_0", "Res/a.jpg" gives "Doc_0/Res/a.jpg" while "/Res/a.jpg" gives "Res/a.jpg".
    // The result is relative to the package's root, without a leading slash.
    if (!loc.empty() && loc[0] == '/') {
        return loc.substr(1);
    }
    return base_folder.empty() ? loc : base_folder + "/" + loc;
}

// "Doc_0/Document.xml" gives "Doc_0"; an entry at the root, such as "OFD.xml", gives an empty
// string, which Resolve takes as the root.
std::string FolderOf(const std::string& entry) {
    const auto slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash);
}

// Follows the references of an unpacked package from OFD.xml to the document, its resources and
// its pages. Broken rules are appended to `problems`, and the walk goes on where it can, so one
// call reports several. Each page's image is decoded through `readers`, which adds its verdicts
// there directly. `root` must already hold the unpacked files.
void CheckOfdDocument(Readers& readers, const std::string& root,
                      std::vector<std::string>* problems) {
    const auto read = [&](const std::string& entry) { return ReadFile(root + "/" + entry); };
    const auto exists = [&](const std::string& entry) {
        return fs::is_regular_file(root + "/" + entry);
    };

    const std::string ofd = read("OFD.xml");
    const auto doc_ids = Texts(ofd, "DocID");
    if (doc_ids.size() != 1 || !std::regex_match(doc_ids[0], std::regex("[0-9A-Fa-f]{32}"))) {
        problems->push_back("OFD.xml: DocID is not 32 hexadecimal digits");
    }
    const auto roots = Texts(ofd, "DocRoot");
    // Everything below hangs on the document part, so this is the one fault that ends the check.
    // Only the first DocRoot is followed.
    if (roots.empty() || !exists(Resolve("", roots[0]))) {
        problems->push_back("OFD.xml: DocRoot names no part of the package");
        return;
    }
    const std::string document_entry = Resolve("", roots[0]);
    const std::string doc_folder = FolderOf(document_entry);
    const std::string document = read(document_entry);

    // One set serves the whole document: media, fonts, pages, layers, text and image objects share
    // a single number space, so a font and a page with the same ID are reported.
    std::set<std::uint64_t> ids;
    std::uint64_t largest_id = 0;
    const auto take_id = [&](const std::string& where, const std::string& element) {
        const std::string id = Attribute(element, "ID");
        if (id.empty()) {
            problems->push_back(where + ": an element without ID");
            return;
        }
        // Compared as numbers, so "7" and "07" count as the same ID.
        const std::uint64_t value = std::stoull(id);
        if (!ids.insert(value).second) {
            problems->push_back(where + ": ID " + id + " is used twice");
        }
        largest_id = std::max(largest_id, value);
    };

    // Resources: MultiMedia ID -> its file, which must be there and named
    // for its decoder.
    std::map<std::string, std::string> media;
    for (const auto& res_loc : Texts(document, "DocumentRes")) {
        const std::string res_entry = Resolve(doc_folder, res_loc);
        if (!exists(res_entry)) {
            problems->push_back("Document.xml: DocumentRes " + res_loc + " is missing");
            continue;
        }
        const std::string res = read(res_entry);
        const auto res_elements = Elements(res, "Res");
        // BaseLoc is relative to the resource part's own folder. Without one, the base is that
        // folder with a trailing slash, and the doubled slash this later puts into paths does no
        // harm to file lookups.
        const std::string base = Resolve(
            FolderOf(res_entry), res_elements.empty() ? "" : Attribute(res_elements[0], "BaseLoc"));
        // Expects MediaFile to be the first child of MultiMedia. The match includes the start tag,
        // from which the ID is read.
        const std::regex multimedia(
            R"(<ofd:MultiMedia\s[^>]*>\s*<ofd:MediaFile>([^<]*)</ofd:MediaFile>)");
        for (auto it = std::sregex_iterator(res.begin(), res.end(), multimedia);
             it != std::sregex_iterator(); ++it) {
            const std::string element = it->str();
            take_id(res_entry, element);
            const std::string file = (*it)[1].str();
            const std::string entry = Resolve(base, file);
            if (!exists(entry)) {
                problems->push_back(res_entry + ": MediaFile " + file + " is not in the package");
            }
            const std::string ext = Extension(file);
            if (ext != ".jpg" && ext != ".jpeg") {
                problems->push_back(res_entry + ": MediaFile " + file +
                                    " has no extension for its decoder");
            }
            // Recorded even after a problem above, so that a page using this ID is still resolved
            // and its decoding gives a verdict of its own.
            media[Attribute(element, "ID")] = entry;
        }
    }

    // Fonts: every text object names one of them.
    std::set<std::string> fonts;
    // A missing resource part was already reported in the loop above. All fonts must be known
    // before the first page is checked.
    for (const auto& res_loc : Texts(document, "DocumentRes")) {
        const std::string res_entry = Resolve(doc_folder, res_loc);
        for (const auto& font : Elements(read(res_entry), "Font")) {
            take_id(res_entry, font);
            fonts.insert(Attribute(font, "ID"));
        }
    }

    int page_number = 0;
    for (const auto& page : Elements(document, "Page")) {
        // Counted before the checks that can skip a page, so the number in a message is the page's
        // position in the document.
        ++page_number;
        take_id("Document.xml", page);
        const std::string page_entry = Resolve(doc_folder, Attribute(page, "BaseLoc"));
        if (!exists(page_entry)) {
            problems->push_back("Document.xml: page " + std::to_string(page_number) +
                                " names a missing part");
            continue;
        }
        const std::string content = read(page_entry);
        for (const auto& layer : Elements(content, "Layer")) {
            take_id(page_entry, layer);
        }
        for (const auto& text : Elements(content, "TextObject")) {
            take_id(page_entry, text);
            if (fonts.count(Attribute(text, "Font")) == 0) {
                problems->push_back(page_entry + ": a TextObject's Font names no font");
            }
        }
        const auto images = Elements(content, "ImageObject");
        for (const auto& image : images) {
            take_id(page_entry, image);
        }
        // A page without exactly one image is not decoded, because there would be no single
        // picture to compare.
        if (images.size() != 1) {
            problems->push_back(page_entry + ": not one image");
            continue;
        }
        const auto resource = media.find(Attribute(images[0], "ResourceID"));
        if (resource == media.end()) {
            problems->push_back(page_entry + ": ResourceID names no MultiMedia");
            continue;
        }
        // The image's path is spelled out because "{}" would stand for the package itself.
        readers.Decode("page " + std::to_string(page_number) + " (djpeg)", {"djpeg"},
                       {"-pnm", root + "/" + resource->second});
    }
    if (page_number == 0) {
        problems->push_back("Document.xml: no pages");
    }
    // Must come after the pages, when the largest ID is known. With 12 as the largest, a MaxUnitID
    // of 12 passes and 11 is reported. A document that has none, or several, gets the same
    // message.
    const auto max_unit = Texts(document, "MaxUnitID");
    if (max_unit.size() != 1 || std::stoull(max_unit[0]) < largest_id) {
        problems->push_back("Document.xml: MaxUnitID is below the largest ID " +
                            std::to_string(largest_id));
    }
}

}  // namespace

// Reads binary PNM, that is P4 bitmaps, P5 grey and P6 colour, into a Raster that holds three
// bytes a pixel whatever the source. Other formats, a malformed header, a maximum other than 255
// and truncated samples give no value. Bytes after the last row are ignored.
std::optional<Raster> ParsePnm(const std::string& bytes) {
    std::size_t at = 0;
    // Gives the next header word, skipping blanks and comments that run from "#" to the end of the
    // line. At the end of the data it gives an empty string, on which std::stoi throws, so a short
    // header ends in the catch below.
    const auto token = [&]() {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            }
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') {
                    ++at;
                }
                continue;
            }
            break;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        }
        return bytes.substr(start, at - start);
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") {
        return std::nullopt;
    }
    Raster r;
    // P4 has no maximum in its header, so this default lets it pass the check below.
    int levels = 255;
    try {
        r.width = std::stoi(token());
        r.height = std::stoi(token());
        if (magic != "P4") {
            levels = std::stoi(token());
        }
    } catch (...) {
        return std::nullopt;  // a reader that printed something else
    }
    if (levels != 255) {
        return std::nullopt;
    }
    // Exactly one byte is skipped, since a first sample may itself have the value of a blank or a
    // newline.
    ++at;  // the one blank before the samples
    const auto w = static_cast<std::size_t>(r.width);
    const auto h = static_cast<std::size_t>(r.height);
    // P4 packs eight pixels to a byte and pads each row to a whole byte: a width of 10 takes (10 +
    // 7) / 8 = 2 bytes, against 10 for P5 and 30 for P6.
    const std::size_t row_bytes = magic == "P4" ? (w + 7) / 8 : magic == "P5" ? w : 3 * w;
    // The signs are tested first, as a negative size would have become a huge unsigned one in the
    // casts above.
    if (r.width <= 0 || r.height <= 0 || bytes.size() < at + row_bytes * h) {
        return std::nullopt;
    }
    r.rgb.resize(w * h * 3);
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = in + y * row_bytes;
        std::uint8_t* out = r.rgb.data() + y * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            if (magic == "P6") {
                std::copy(row + 3 * x, row + 3 * x + 3, out + 3 * x);
                continue;
            }
            // In P4 the leftmost pixel is the highest bit and a set bit is black: pixel 10 is in
            // byte 1, shifted right by 7 - 2 = 5, and a 1 there becomes 0.
            const std::uint8_t grey =
                magic == "P5"
                    ? row[x]
                    : (((static_cast<unsigned>(row[x / 8]) >> (7 - x % 8)) & 1u) ? 0 : 255);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
        }
    }
    return r;
}

// Writes one grey byte a pixel, row by row without padding: a 3 by 2 image is the header "P5", "3
// 2", "255" and six bytes. ParsePnm reads the same form.
std::string ToPgm(const Raster& image) {
    std::string pgm =
        "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            pgm += static_cast<char>(image.Grey(x, y));
        }
    }
    return pgm;
}

// One line for each verdict with a problem; an empty result means that no reader objected.
std::string Problems(const std::vector<Verdict>& verdicts) {
    std::string text;
    for (const auto& v : verdicts) {
        if (!v.problem.empty()) {
            text += v.reader + ": " + v.problem + "\n";
        }
    }
    return text;
}

// Picks the readers by the file's extension. Those called through Decode leave an image in their
// verdict for comparing pixels, while those called through Run only tell whether they accepted the
// file.
std::vector<Verdict> JudgeImage(const std::string& path) {
    Readers readers(path);
    const std::string ext = Extension(path);
    // ImageMagick's "[0]" reads the first image only; "ppm:" decodes to RGB.
    const auto imagemagick = [&] {
        // The path is joined here because Run replaces "{}" only as a whole argument, not with
        // "[0]" behind it.
        readers.Decode("ImageMagick", kImageMagick, {path + "[0]", "-depth", "8", "ppm:{out}.ppm"},
                       "out.ppm");
    };
    const auto gdk_pixbuf = [&] {
        readers.Run("gdk-pixbuf", {"gdk-pixbuf-pixdata"}, {"{}", "{out}.pixdata"});
    };
    if (ext == ".png") {
        readers.Run("pngcheck", {"pngcheck"}, {"-q", "{}"});
        readers.Run("pngfix", {"pngfix"}, {"--quiet", "{}"});
        readers.Decode("netpbm", {"pngtopnm"}, {"{}"});
        imagemagick();
        gdk_pixbuf();
    } else if (ext == ".jpg" || ext == ".jpeg") {
        readers.Decode("djpeg", {"djpeg"}, {"-pnm", "{}"});
        imagemagick();
        gdk_pixbuf();
    } else if (ext == ".bmp") {
        readers.Decode("netpbm", {"bmptopnm"}, {"{}"});
        imagemagick();
        gdk_pixbuf();
    } else if (ext == ".gif") {
        readers.Decode("netpbm", {"giftopnm"}, {"{}"});
        imagemagick();
        gdk_pixbuf();
    } else if (ext == ".tif" || ext == ".tiff") {
        // libtiff's tools can print warnings and still exit with 0, so for these two anything on
        // standard error counts as a problem.
        readers.Run("tiffinfo", {"tiffinfo"}, {"-D", "{}"}, true);
        readers.Run("tiff2pdf", {"tiff2pdf"}, {"-o", "{out}.pdf", "{}"}, true);
        readers.Decode("netpbm", {"tifftopnm"}, {"-quiet", "{}"});
        imagemagick();
    } else {
        // An unknown extension gives a problem rather than an empty list, which Problems would
        // turn into a pass.
        readers.verdicts().push_back({"judge", "no readers for " + ext, std::nullopt});
    }
    return readers.verdicts();
}

// Checks the structure with qpdf, then renders one page, counted from 1, in grey with three
// separate engines at the same resolution, so the images can be compared.
std::vector<Verdict> JudgePdf(const std::string& path, int page, int dpi) {
    Readers readers(path);
    const std::string p = std::to_string(page);
    const std::string r = std::to_string(dpi);
    // qpdf exits with a status other than 0 for warnings as well as errors, so both become
    // problems.
    readers.Run("qpdf", {"qpdf"}, {"--check", "{}"});
    // pdftoppm adds ".pgm" itself.
    readers.Decode("poppler", {"pdftoppm"},
                   {"-r", r, "-gray", "-singlefile", "-f", p, "-l", p, "{}", "{out}"}, "out.pgm");
    // Given the full name with ".pgm", unlike pdftoppm; all three renderers thus end in the same
    // "out.pgm", which Decode removes before each run.
    readers.Decode("mupdf", {"mutool"},
                   {"draw", "-q", "-r", r, "-c", "gray", "-o", "{out}.pgm", "{}", p}, "out.pgm");
    readers.Decode("Ghostscript", {"gs"},
                   {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r" + r,
                    "-dFirstPage=" + p, "-dLastPage=" + p, "-sOutputFile={out}.pgm", "{}"},
                   "out.pgm");
    return readers.verdicts();
}

namespace {

std::string UnescapeXml(std::string text) {
    // "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
    // first would turn it into "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : kEntities) {
        // The search resumes behind the character just put in, so a decoded "&" does not start
        // another entity of the same kind.
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1)) {
            text.replace(at, std::strlen(entity), character);
        }
    }
    return text;
}

// Splits at blanks and line ends and fills in the text only, since the plain text output it is
// used on carries no positions.
std::vector<PdfWord> SplitWords(const std::string& text) {
    std::vector<PdfWord> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.push_back({word});
    }
    return words;
}

}  // namespace

// Extracts the text of one page with three readers and returns a verdict for each, in the order
// poppler, mupdf, Ghostscript. Only poppler's words carry boxes.
std::vector<PdfTextVerdict> ReadPdfText(const std::string& path, int page) {
    Readers readers(path);
    const std::string p = std::to_string(page);
    std::vector<PdfTextVerdict> verdicts;
    // Pairs the words with the last verdict, so it has to be called after its own reader's run and
    // before the next one.
    const auto add = [&](std::vector<PdfWord> words) {
        const Verdict& verdict = readers.verdicts().back();
        verdicts.push_back({verdict.reader, verdict.problem, std::move(words)});
    };

    const ToolRun poppler =
        readers.Run("poppler", {"pdftotext"}, {"-bbox", "-f", p, "-l", p, "{}", "-"});
    // What else it says is a complaint; of a page without text it says so.
    if (!poppler.err.empty() && poppler.err != "no word list\n" &&
        readers.verdicts().back().problem.empty()) {
        readers.verdicts().back().problem = "complained: " + FirstLines(poppler.err);
    }
    std::vector<PdfWord> boxed;
    static const std::regex kWord(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(poppler.out.begin(), poppler.out.end(), kWord);
         it != std::sregex_iterator(); ++it) {
        // Group 5 is the text and groups 1 to 4 are the box; the text comes first in PdfWord.
        boxed.push_back({UnescapeXml((*it)[5]), std::stod((*it)[1]), std::stod((*it)[2]),
                         std::stod((*it)[3]), std::stod((*it)[4])});
    }
    add(std::move(boxed));

    const ToolRun mupdf = readers.Run("mupdf", {"mutool"}, {"draw", "-q", "-F", "txt", "{}", p});
    add(SplitWords(mupdf.out));

    const ToolRun ghostscript =
        readers.Run("Ghostscript", {"gs"},
                    {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                     "-dFirstPage=" + p, "-dLastPage=" + p, "-sOutputFile=-", "{}"},
                    true);
    add(SplitWords(ghostscript.out));
    return verdicts;
}

// Reads the words of one page, counted from 1, straight from the package's XML. The unzip verdict
// is not passed on: a package that names no document and a page out of range both give an empty
// list.
std::vector<PdfWord> ReadOfdText(const std::string& path, int page) {
    Readers readers(path);
    const std::string root = readers.dir() / "package";
    MakeDirs(root);
    readers.Run("unzip", {"unzip"}, {"-q", "-o", "{}", "-d", root});
    const auto roots = Texts(ReadFile(root + "/OFD.xml"), "DocRoot");
    if (roots.empty()) {
        return {};
    }
    const std::string document_entry = Resolve("", roots[0]);
    const auto pages = Elements(ReadFile(root + "/" + document_entry), "Page");
    if (page < 1 || static_cast<std::size_t>(page) > pages.size()) {
        return {};
    }
    const std::string content =
        ReadFile(root + "/" +
                 Resolve(FolderOf(document_entry),
                         Attribute(pages[static_cast<std::size_t>(page) - 1], "BaseLoc")));
    std::vector<PdfWord> words;
    // Expects TextCode as the first child of the TextObject, and takes the whole text of one
    // object as one word.
    static const std::regex kText(
        R"re(<ofd:TextObject\s[^>]*Boundary="([-0-9.]+) ([-0-9.]+) ([0-9.]+) ([0-9.]+)"[^>]*>\s*<ofd:TextCode[^>]*>([^<]*)</ofd:TextCode>)re");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), kText);
         it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]);
        const double y = std::stod((*it)[2]);
        // Boundary holds a corner and a size, PdfWord two corners: "10 20 30 5" becomes 10, 20,
        // 40, 25.
        words.push_back(
            {UnescapeXml((*it)[5]), x, y, x + std::stod((*it)[3]), y + std::stod((*it)[4])});
    }
    return words;
}

// Tests the archive, reads its listing, unpacks it, validates its XML parts against the schema and
// then checks the references between them. Unpacking must precede the last two steps, which read
// the files from the scratch folder.
std::vector<Verdict> JudgeOfd(const std::string& path) {
    Readers readers(path);
    readers.Run("unzip -t", {"unzip"}, {"-t", "-q", "{}"});
    const ToolRun listing = readers.Run("zipinfo", {"zipinfo"}, {"-l", "-T", "{}"});
    const ZipListing entries = ReadZipListing(listing.out);
    std::vector<std::string> problems = entries.problems;

    const std::string root = readers.dir() / "package";
    MakeDirs(root);
    readers.Run("unzip", {"unzip"}, {"-q", "-o", "{}", "-d", root});
    const std::string schema = BRELVIN_OFD_SCHEMA;
    // The names come from zipinfo's listing, so each XML entry in it gets a verdict of its own,
    // labelled with its name.
    for (const auto& name : entries.names) {
        if (Extension(name) == ".xml") {
            readers.Run("xmllint " + name, {"xmllint"},
                        {"--noout", "--nonet", "--schema", schema, root + "/" + name});
        }
    }
    if (fs::is_regular_file(root + "/OFD.xml")) {
        CheckOfdDocument(readers, root, &problems);
    } else {
        problems.push_back("no OFD.xml");
    }
    // The rules found broken are added as verdicts after those of the tools, one for each problem;
    // a package that keeps them adds none.
    for (const auto& problem : problems) {
        readers.verdicts().push_back({"OFD rules", problem, std::nullopt});
    }
    return readers.verdicts();
}

}  // namespace brelvin::test
