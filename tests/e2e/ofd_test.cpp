// OFD jobs of the packaged program.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "e2e_fixture.h"

#include <jpeglib.h>  // after <cstdio>, which it needs

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

// A JPEG decoded to grey as a binary PGM.
std::string JpegToPgm(const std::string& jpeg) {
    jpeg_decompress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&codec, TRUE);
    codec.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&codec);
    std::string pgm = "P5\n" + std::to_string(codec.output_width) + " " +
                      std::to_string(codec.output_height) + "\n255\n";
    std::string row(codec.output_width, '\0');
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW p = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_read_scanlines(&codec, &p, 1);
        pgm += row;
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return pgm;
}

class OfdJobs : public E2eFixture {
protected:
    OfdJobs() {
        MakeDirs(scans());
        WriteSettings(0, 1, scans());
    }
    std::string Unzip(const std::string& ofd, const std::string& entry) {
        const std::string out = root_ / "entry.bin";
        Shell("unzip -p '" + ofd + "' '" + entry + "' > '" + out + "'");
        return ReadFile(out);
    }
};

TEST_F(OfdJobs, TwoPagesOfA4InOnePackage) {
    if (!Installed("unzip")) {
        GTEST_SKIP() << "unzip is not installed";
    }
    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=2", "220311"});  // 300 dpi colour A4
    const auto ofds = ScanFiles(".ofd");
    ASSERT_EQ(ofds.size(), 1u) << r.err;
    EXPECT_TRUE(ScanFiles(".jpg").empty());
    const std::string temp = root_ / ("tmp/brelvin-" + std::to_string(::getuid()));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"-------CreateOfdFromJpg------------start",
                                               "ZipFileToOfd",
                                               "-------CreateOfdFromJpg------------end",
                                               "Open Image\r"}));

    const std::string listing = root_ / "listing.txt";
    ASSERT_EQ(Shell("unzip -Z -v '" + ofds[0] + "' > '" + listing + "'"), 0);
    std::vector<std::string> names;
    int deflated = 0;
    for (const auto& line : Lines(ReadFile(listing))) {
        if (line.rfind("Central directory entry #", 0) == 0) {
            names.emplace_back();
        } else if (!names.empty() && names.back().empty() && line.find("---") == 0) {
            continue;
        } else if (!names.empty() && names.back().empty() && !line.empty() && line[0] == ' ' &&
                   line.find_first_not_of(' ') != std::string::npos) {
            names.back() = line.substr(line.find_first_not_of(' '));
        }
        deflated += line.find("compression method:") != std::string::npos &&
                            line.find("deflated") != std::string::npos
                        ? 1
                        : 0;
    }
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(deflated, 12);
    EXPECT_EQ(names[0], "Doc_0/");
    EXPECT_EQ(names[5], "Doc_0/Pages/Page_0/Content.xml");
    EXPECT_EQ(names[8], "Doc_0/Res/");
    EXPECT_EQ(names[11], "OFD.xml");

    const std::string content = Unzip(ofds[0], "Doc_0/Pages/Page_1/Content.xml");
    EXPECT_NE(content.find("0 0 209.97333 296.92599"), std::string::npos) << content;
    EXPECT_NE(content.find(R"(<ofd:Layer ID="7" Type="Body"><ofd:ImageObject ID="8")"),
              std::string::npos);
    if (Installed("xmllint")) {
        for (const char* part : {"OFD.xml", "Doc_0/Document.xml", "Doc_0/DocumentRes.xml",
                                 "Doc_0/Pages/Page_0/Content.xml"}) {
            const std::string file = root_ / "part.xml";
            WriteFile(file, Unzip(ofds[0], part));
            EXPECT_EQ(Shell("xmllint --noout '" + file + "' 2>/dev/null"), 0) << part;
        }
    }
    const std::string image = Unzip(ofds[0], names[9]);
    EXPECT_EQ(image.substr(0, 2), "\xFF\xD8");  // the page's JPEG bytes
}

TEST_F(OfdJobs, ManualTwoSidedPagesStayInScanOrder) {
    if (!Installed("unzip")) {
        GTEST_SKIP() << "unzip is not installed";
    }
    const RunResult r = Run({"-PUSH_PARAM", "sim:duplex=2,notify_ms=50", "010311"});
    const auto ofds = ScanFiles(".ofd");
    ASSERT_EQ(ofds.size(), 1u) << r.err;
    const std::string res = Unzip(ofds[0], "Doc_0/DocumentRes.xml");
    std::vector<int> order;
    for (auto at = res.find("<ofd:MediaFile>"); at != std::string::npos;
         at = res.find("<ofd:MediaFile>", at + 1)) {
        const auto start = at + 15;
        const std::string name = res.substr(start, res.find('<', start) - start);
        order.push_back(ReadPageNumber(JpegToPgm(Unzip(ofds[0], "Doc_0/Res/" + name))));
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace brelvin::test
