#include "ofd/ofd_writer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/temp_directory.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kZipCopyBuffer = 10485760;
constexpr std::size_t kMaxZipPathBytes = 259;
constexpr uLong kDosDirectoryAttribute = 0x10;

const std::string kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

std::string OfdXml(const std::string& document_id) {
    return kXmlDeclaration + "<ofd:OFD xmlns:ofd=\"" + kOfdNamespace +
           R"(" Version="1.0" DocType="OFD"><ofd:DocBody><ofd:DocInfo><ofd:DocID>)" + document_id +
           R"(</ofd:DocID><ofd:Creator>HarlowOFDCreator</ofd:Creator><ofd:CreatorVersion>1.0.9167</ofd:CreatorVersion></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>)";
}

std::string DocumentResXml() {
    return kXmlDeclaration + "<ofd:Res xmlns:ofd=\"" + kOfdNamespace +
           R"(" BaseLoc="Res"><ofd:MultiMedias><XXXXMultiMediaXXXX></ofd:MultiMedias></ofd:Res>)";
}

std::string DocumentXml() {
    return kXmlDeclaration + "<ofd:Document xmlns:ofd=\"" + kOfdNamespace +
           R"("><ofd:CommonData><XXXXMaxUnitIDXXXX><ofd:PageArea><ofd:PhysicalBox>0 0 WidthXXXX HeightXXXX</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages><XXXXPageIDXXXX></ofd:Pages></ofd:Document>)";
}

std::string ContentXml() {
    return kXmlDeclaration + "<ofd:Page xmlns:ofd=\"" + kOfdNamespace +
           R"("><ofd:Area><ofd:PhysicalBox>0 0 WidthXXXX HeightXXXX</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID="LayerIDXXXX" Type="Body"><ofd:ImageObject ID="ObjIDXXXX" CTM="WidthXXXX 0 0 HeightXXXX 0 0" Boundary="0 0 WidthXXXX HeightXXXX" ResourceIDXXXX/></ofd:Layer></ofd:Content></ofd:Page>)";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Writes the bytes exactly (no terminator, no newline).
bool WriteText(const std::string& path, const std::string& text) {
    return platform::WriteNewFile(path, [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
}

void CreateFolder(const std::string& path) {
    platform::CreateOneDirectory(path);
}

// The 8-bit form of a path for the zip library (UTF-8 here). Paths that do
// not fit its 259-byte buffers are refused rather than cut, which would name
// another file.
bool WideToAnsi(const std::string& text, std::string* out) {
    if (text.size() > kMaxZipPathBytes) {
        platform::DebugOutput("path too long for the zip library (" + std::to_string(text.size()) +
                              " bytes, at most 259): " + text);
        return false;
    }
    *out = text;
    return true;
}

// 32 hexadecimal digits from the system's random source: new for every
// document, as readers expect of DocID.
std::string NewDocumentId() {
    std::random_device random;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
        id += digits;
    }
    return id;
}

// Readers choose an image's decoder by its file name's extension.
std::string ResourceName(const std::string& file_name) {
    const std::string extension = ".jpg";
    const bool has_extension =
        file_name.size() > extension.size() &&
        std::equal(extension.rbegin(), extension.rend(), file_name.rbegin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    return has_extension ? file_name : file_name + extension;
}

// The time the entries carry, in the form of the zip's DOS date and time.
zip_fileinfo EntryInfo(const platform::LocalTime& now, bool folder) {
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(now.second);
    info.tmz_date.tm_min = static_cast<uInt>(now.minute);
    info.tmz_date.tm_hour = static_cast<uInt>(now.hour);
    info.tmz_date.tm_mday = static_cast<uInt>(now.day);
    info.tmz_date.tm_mon = static_cast<uInt>(now.month - 1);  // months since January
    info.tmz_date.tm_year = static_cast<uInt>(now.year);
    if (folder) {
        info.external_fa = kDosDirectoryAttribute;
    }
    return info;
}

// Lengths in the text objects: millimetres with three decimals.
std::string Millimetres(double mm) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, mm, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

// Characters of UTF-8 text: the bytes that do not continue one.
std::size_t CharacterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string OfdMillimetres(std::int32_t pixels, std::int32_t dpi) {
    const double dpi_float = static_cast<float>(dpi);
    const auto mm = static_cast<float>(static_cast<double>(pixels) / dpi_float * 25.4);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(mm),
                                      std::chars_format::fixed, 5);
    return std::string(buffer, result.ptr);
}

std::string GetFileNameFromPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

COfdWriter::COfdWriter(std::string zip_library) {
    // A library that does not load shows when a document is saved.
    static_cast<void>(LoadZipLibrary(zip_library, &minizip_, &zip_));
}

int COfdWriter::SaveAsOfd(const std::vector<std::string>& images,
                          const std::vector<std::int32_t>& widths,
                          const std::vector<std::int32_t>& heights, std::int32_t dpi,
                          const std::string& output_path, const platform::Publication& publication,
                          std::string* published, const std::vector<const RecognizedPage*>& texts) {
    if (!minizip_.IsLoaded() || !zip_.complete() || images.empty() ||
        widths.size() != images.size() || heights.size() != images.size() || dpi <= 0 ||
        (!texts.empty() && texts.size() != images.size())) {
        return 0;
    }
    page_texts_ = texts;
    page_texts_.resize(images.size(), nullptr);
    m_arrFileName.clear();
    m_arrFilePath.clear();
    m_entries.clear();
    for (const auto& image : images) {
        m_arrFilePath.push_back(image);
        m_arrFileName.push_back(ResourceName(GetFileNameFromPath(image)));
    }
    m_now = platform::CurrentLocalTime();
    m_nDpi = dpi;
    platform::DebugOutput("SaveAsOfd");
    platform::DebugOutput(output_path);

    const std::string name = GetFileNameFromPath(output_path);
    int result = CreateOfdXml(name);
    if (result != 0) {
        result = CreateDocumentXml(name + "/Doc_0");
    }
    if (result != 0) {
        result = CreateResFolder(name + "/Doc_0/Res");
    }
    if (result != 0) {
        result = CreatePagesFolder(name + "/Doc_0/Pages", widths, heights);
    }
    if (result != 0) {
        result = ZipFileToOfd(name);
    }
    // The package must hold what went into it before anyone sees it.
    const std::string package = m_strTempPath + name + ".ofd";
    std::string problem;
    if (result != 0 && !CheckZipPackage(package, m_entries, &problem)) {
        platform::DebugOutput("OFD package refused: " + problem);
        result = 0;
    }

    // Only a complete package reaches the output path, and it appears there
    // only once it is completely copied. The build folder is this
    // document's own and goes entirely.
    if (result != 0 && !platform::MoveToNewFile(package, output_path, publication, published)) {
        result = 0;
    }
    if (!m_strTempPath.empty()) {
        std::error_code ignored;
        fs::remove_all(m_strTempPath, ignored);
        m_strTempPath.clear();
    }
    return result;
}

int COfdWriter::CreateOfdXml(const std::string& name) {
    // A build folder of this document's own (mkdtemp): two jobs that end in
    // the same second never share one.
    std::string folder;
    std::string build;
    if (!platform::PrivateTempDirectory(&folder) ||
        !platform::CreateUniqueTempFolder(folder, "ofd-", &build)) {
        m_strTempPath.clear();
        return 0;
    }
    m_strTempPath = build + "/";
    const std::string root = m_strTempPath + name;
    CreateFolder(root);
    platform::DebugOutput(root);
    return WriteText(root + "/OFD.xml", OfdXml(NewDocumentId())) ? 1 : 0;
}

int COfdWriter::CreateDocumentXml(const std::string& doc_folder) {
    const std::string folder = m_strTempPath + doc_folder;
    m_nCurID = 1;
    CreateFolder(folder);
    std::string multimedia;
    for (const auto& file : m_arrFileName) {
        multimedia += "<ofd:MultiMedia ID=\"" + std::to_string(m_nCurID) +
                      "\" Type=\"Image\" Format=\"JPG\"><ofd:MediaFile>" + file +
                      "</ofd:MediaFile></ofd:MultiMedia>";
        ++m_nCurID;
    }
    std::string pages;
    const auto n = static_cast<std::int32_t>(m_arrFileName.size());
    for (std::int32_t i = 0; i < n; ++i) {
        pages += "<ofd:Page ID=\"" + std::to_string(m_nCurID) + "\" BaseLoc=\"Pages/Page_" +
                 std::to_string(i) + "/Content.xml\"/>";
        ++m_nCurID;
    }
    std::int32_t last_id = m_nCurID + 2 * n - 1;
    std::size_t words = 0;
    for (const RecognizedPage* text : page_texts_) {
        words += text != nullptr ? text->words.size() : 0;
    }
    text_font_id_ = words > 0 ? last_id + 1 : 0;
    next_text_id_ = text_font_id_ + 1;
    if (words > 0) {
        last_id += 1 + static_cast<std::int32_t>(words);
    }
    const std::string max_unit = "<ofd:MaxUnitID>" + std::to_string(last_id) + "</ofd:MaxUnitID>";

    std::string res = DocumentResXml();
    ReplaceAll(res, "<XXXXMultiMediaXXXX>", multimedia);
    if (text_font_id_ != 0) {
        // Any font the readers have: no glyph of it is drawn.
        ReplaceAll(res, "<ofd:MultiMedias>",
                   "<ofd:Fonts><ofd:Font ID=\"" + std::to_string(text_font_id_) +
                       "\" FontName=\"SimSun\" FamilyName=\"SimSun\"/></ofd:Fonts>"
                       "<ofd:MultiMedias>");
    }
    if (!WriteText(folder + "/DocumentRes.xml", res)) {
        platform::DebugOutput(folder + "/DocumentRes.xml");
        platform::DebugOutput("open false");
        return 0;
    }
    std::string document = DocumentXml();
    ReplaceAll(document, "<XXXXMaxUnitIDXXXX>", max_unit);
    ReplaceAll(document, "<XXXXPageIDXXXX>", pages);
    ReplaceAll(document, "WidthXXXX", "210");
    ReplaceAll(document, "HeightXXXX", "297");
    return WriteText(folder + "/Document.xml", document) ? 1 : 0;
}

int COfdWriter::CreateResFolder(const std::string& res_folder) {
    const std::string folder = m_strTempPath + res_folder;
    CreateFolder(folder);
    for (std::size_t i = 0; i < m_arrFilePath.size(); ++i) {
        const std::string target = folder + "/" + m_arrFileName[i];
        std::error_code error;
        fs::copy_file(m_arrFilePath[i], target, fs::copy_options::overwrite_existing, error);
        platform::DebugOutput("CreateResFolder");
        platform::DebugOutput(m_arrFilePath[i]);
        platform::DebugOutput(target);
        if (error) {
            return 0;  // a document without this page's image would be broken
        }
    }
    return 1;
}

int COfdWriter::CreatePagesFolder(const std::string& pages_folder,
                                  const std::vector<std::int32_t>& widths,
                                  const std::vector<std::int32_t>& heights) {
    CreateFolder(m_strTempPath + pages_folder);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // A page without its content part would make a broken document.
        if (CreatePageXml(pages_folder + "/Page_" + std::to_string(i), static_cast<int>(i),
                          OfdMillimetres(widths[i], m_nDpi),
                          OfdMillimetres(heights[i], m_nDpi)) == 0) {
            return 0;
        }
    }
    return 1;
}

int COfdWriter::CreatePageXml(const std::string& page_folder, int index,
                              const std::string& width_mm, const std::string& height_mm) {
    const std::string folder = m_strTempPath + page_folder;
    CreateFolder(folder);
    const std::string layer = std::to_string(m_nCurID++);
    const std::string object = std::to_string(m_nCurID++);
    std::string content = ContentXml();
    ReplaceAll(content, "ResourceIDXXXX", "ResourceID=\"" + std::to_string(index + 1) + "\"");
    ReplaceAll(content, "WidthXXXX", width_mm);
    ReplaceAll(content, "HeightXXXX", height_mm);
    ReplaceAll(content, "LayerIDXXXX", layer);
    ReplaceAll(content, "ObjIDXXXX", object);
    if (text_font_id_ != 0) {
        ReplaceAll(content, "</ofd:Layer>", TextObjects(index) + "</ofd:Layer>");
    }
    return WriteText(folder + "/Content.xml", content) ? 1 : 0;
}

std::string COfdWriter::TextObjects(int index) {
    const RecognizedPage* page = page_texts_[static_cast<std::size_t>(index)];
    if (page == nullptr) {
        return {};
    }
    const auto lines = LineExtents(*page);
    const double mm_per_pixel = 25.4 / m_nDpi;
    std::string objects;
    for (const RecognizedWord& word : page->words) {
        const LineExtent& line = lines.at(word.line);
        const std::int32_t id = next_text_id_++;  // counted in MaxUnitID: taken even when skipped
        const std::size_t characters = CharacterCount(word.text);
        const double width = (word.box.right - word.box.left) * mm_per_pixel;
        const double size = (line.bottom - line.top) * mm_per_pixel;
        if (characters == 0 || width <= 0 || size <= 0) {
            continue;
        }
        // The characters share the word's width; the baseline is the box's
        // bottom.
        const std::string advance = Millimetres(width / static_cast<double>(characters));
        objects +=
            "<ofd:TextObject ID=\"" + std::to_string(id) + "\" Boundary=\"" +
            Millimetres(word.box.left * mm_per_pixel) + " " + Millimetres(line.top * mm_per_pixel) +
            " " + Millimetres(width) + " " + Millimetres(size) + "\" Font=\"" +
            std::to_string(text_font_id_) + "\" Size=\"" + Millimetres(size) +
            "\" Fill=\"false\"><ofd:TextCode X=\"0\" Y=\"" + Millimetres(size) + "\"" +
            (characters > 1 ? " DeltaX=\"g " + std::to_string(characters - 1) + " " + advance + "\""
                            : std::string()) +
            ">" + platform::EscapeXml(word.text) + "</ofd:TextCode></ofd:TextObject>";
    }
    return objects;
}

int COfdWriter::ZipFileToOfd(const std::string& name) {
    platform::DebugOutput("ZipFileToOfd");
    const std::string root = m_strTempPath + name;
    std::string package;
    if (!WideToAnsi(root + ".ofd", &package)) {
        return 0;
    }
    zipFile archive = zip_.open(package.c_str(), 0);
    if (archive == nullptr) {
        platform::DebugOutput("zFile == NULL");
        platform::DebugOutput(package);
        return 0;
    }
    platform::DebugOutput(package);
    std::vector<std::pair<std::string, bool>> entries = {{"Doc_0/", false},
                                                         {"Doc_0/Document.xml", true},
                                                         {"Doc_0/DocumentRes.xml", true},
                                                         {"Doc_0/Pages/", false}};
    for (std::size_t i = 0; i < m_arrFilePath.size(); ++i) {
        const std::string page = "Doc_0/Pages/Page_" + std::to_string(i) + "/";
        entries.emplace_back(page, false);
        entries.emplace_back(page + "Content.xml", true);
    }
    entries.emplace_back("Doc_0/Res/", false);
    for (const auto& file : m_arrFileName) {
        entries.emplace_back("Doc_0/Res/" + file, true);
    }
    entries.emplace_back("OFD.xml", true);

    for (const auto& [entry, has_source] : entries) {
        if (AddFileToZip(archive, entry, has_source ? root + "/" + entry : std::string()) == 0) {
            zip_.close(archive, nullptr);
            return 0;
        }
    }
    // Closing writes the central directory: a package whose close failed is
    // not a package.
    return zip_.close(archive, nullptr) == ZIP_OK ? 1 : 0;
}

int COfdWriter::AddFileToZip(zipFile archive, const std::string& entry, const std::string& source) {
    platform::DebugOutput("AddFileToZip");
    platform::DebugOutput(entry);
    // A folder entry is stored as a folder: no data, no compression, the
    // directory attribute.
    const bool folder = source.empty();
    const zip_fileinfo info = EntryInfo(m_now, folder);
    std::string name;
    if (!WideToAnsi(entry, &name)) {
        return 0;
    }
    if (zip_.open_new_file(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                           folder ? 0 : Z_DEFLATED,
                           folder ? Z_NO_COMPRESSION : Z_DEFAULT_COMPRESSION) != ZIP_OK) {
        platform::DebugOutput("nErr != ZIP_OK");
        return 0;
    }
    bool ok = true;
    std::uint64_t added = 0;
    if (!source.empty()) {
        std::string path;
        std::FILE* in = WideToAnsi(source, &path) ? std::fopen(path.c_str(), "rb") : nullptr;
        if (in == nullptr) {
            platform::DebugOutput("NULL == srcfp");
            zip_.close_file(archive);
            return 0;
        }
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kZipCopyBuffer]);
        if (!buffer) {
            std::fclose(in);
            zip_.close_file(archive);
            return 0;
        }
        for (std::size_t n; ok && (n = std::fread(buffer.get(), 1, kZipCopyBuffer, in)) > 0;) {
            ok = zip_.write(archive, buffer.get(), static_cast<unsigned>(n)) == ZIP_OK;
            added += n;
        }
        ok = ok && std::ferror(in) == 0;  // a short entry is a broken package
        std::fclose(in);
    }
    ok = zip_.close_file(archive) == ZIP_OK && ok;
    platform::DebugOutput(source);
    m_entries.push_back({name, added});
    return ok ? 1 : 0;
}

}  // namespace brelvin
