/*
 * Runs the worker on sample PDF pairs and checks what it publishes: one stamped result folder
 * under the output root, one flattened result PDF per pair (plus a strict one when the grain pass
 * is on), their permissions, and the final "complete" event's paths and page records. Helpers read
 * the published PDFs back with qpdf (`pages_of`, `expect_flat_pages`) and render the first page
 * through `pdftoppm` to check its pixel size from outside. `stamp_in` pulls the shared run stamp
 * out of folder and file names so names can be rebuilt and compared exactly. Each test uses the
 * `box` sandbox from `WorkerTest` for inputs, output root and scratch files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include "common/tokyo_clock.hpp"
#include "worker_process.hpp"

namespace fs = std::filesystem;
using tesmira::Json;
using namespace tesmira::worker_tests;

namespace {

// Adds nothing to `WorkerTest`; it only gives these tests their own suite name.
class WorkerResultFolder : public WorkerTest {};

// The single capture group is the whole stamp, so `stamp_in` reads it from `match[1]`. Its 8
// digits, underscore and 6 digits match `%Y%m%d_%H%M%S`; 8 lowercase hex digits follow.
const std::string STAMP = R"((\d{8}_\d{6}_[0-9a-f]{8}))";

// The stamp inside `name` when it has the form prefix + stamp + suffix, else empty.
std::string stamp_in(const std::string& name, const std::string& prefix, const std::string& suffix) {
    std::smatch match;
    // `prefix` and `suffix` go into the pattern unescaped, so callers escape regex characters
    // themselves, as in "_001\\.pdf". `regex_match` needs the whole name to match, so extra
    // characters on either side give "".
    return std::regex_match(name, match, std::regex(prefix + STAMP + suffix)) ? match[1].str() : "";
}

// Keeps only the permission, setuid, setgid and sticky bits, so a folder compares against 0700 and
// a file against 0600. A path that cannot be stat'ed gives 0, which matches neither.
unsigned mode_of(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 07777) : 0u;
}

// `operator==` is defaulted so a whole list of pages can be compared in one `EXPECT_EQ`.
struct PdfPage {
    double width = 0, height = 0;     // media box, points
    long long columns = 0, rows = 0;  // the page's one image
    friend bool operator==(const PdfPage&, const PdfPage&) = default;
};

std::vector<PdfPage> pages_of(const fs::path& pdf) {
    QPDF document;
    document.processFile(pdf.c_str());
    std::vector<PdfPage> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        // Width and height are the differences of the box corners, so a media box that does not
        // start at the origin still gives its true size.
        const auto box = page.getMediaBox().getArrayAsRectangle();
        PdfPage info{box.urx - box.llx, box.ury - box.lly};
        auto images = page.getImages();
        // Pixel size is read only when the page has exactly one image. Otherwise `columns` and
        // `rows` stay 0, which `expect_flat_pages` rejects through `EXPECT_GT(page.columns, 0)`.
        if (images.size() == 1) {
            QPDFObjectHandle dictionary = images.begin()->second.getDict();
            info.columns = dictionary.getKey("/Width").getIntValue();
            info.rows = dictionary.getKey("/Height").getIntValue();
        }
        pages.push_back(info);
    }
    return pages;
}

// The page as a 72-dpi renderer other than ours sees it: `pdftoppm` at `dpi`, width × height.
std::pair<long long, long long> rendered_size(const fs::path& pdf, int page, int dpi, const fs::path& folder) {
    const fs::path prefix = folder / ("rendered-" + std::to_string(page));
    const std::string command = "pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                                " -l " + std::to_string(page) + " '" + pdf.string() + "' '" + prefix.string() + "'";
    // A failed `pdftoppm` run gives {-1, -1}, which can never equal a real image size, so the
    // caller's comparison fails instead of reading a missing PNG.
    if (std::system(command.c_str()) != 0) return {-1, -1};
    std::ifstream png(prefix.string() + ".png", std::ios::binary);
    // In a PNG file, 8 signature bytes, a 4-byte length and the "IHDR" tag come before the
    // header's width at byte 16 and height at byte 20, each four bytes big-endian; 24 bytes reach
    // both.
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    auto big_endian = [&](int at) {
        long long value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | header[at + i];
        return value;
    };
    // The rendered PNG is deleted after its header is read, so repeated calls on the same scratch
    // folder do not leave files behind.
    fs::remove(prefix.string() + ".png");
    return {big_endian(16), big_endian(20)};
}

// Every page of `pdf` is exactly its one image at `dpi`, drawn over the whole page and nothing
// else, and renders back to that many pixels.
void expect_flat_pages(const fs::path& pdf, std::size_t count, int dpi, const fs::path& scratch) {
    // `pages_of` opens the file on its own, so the document is opened a second time below for the
    // object-level checks.
    const std::vector<PdfPage> pages = pages_of(pdf);
    ASSERT_EQ(pages.size(), count) << pdf;
    QPDF document;
    document.processFile(pdf.c_str());
    QPDFObjectHandle info = document.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "てすみら 検版結果");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "てすみら インストール版ソラマ検版");

    std::vector<QPDFPageObjectHelper> objects = QPDFPageDocumentHelper(document).getAllPages();
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const PdfPage& page = pages[i];
        EXPECT_GT(page.columns, 0);
        // The media box must be the image's pixels scaled from `dpi` to 72 points per inch. For
        // example, 300 columns at 144 dpi give 300 × 72 / 144 = 150 points.
        EXPECT_DOUBLE_EQ(page.width, double(page.columns * 72) / dpi);
        EXPECT_DOUBLE_EQ(page.height, double(page.rows * 72) / dpi);

        QPDFObjectHandle dictionary = objects[i].getObjectHandle();
        for (const char* absent : {"/CropBox", "/TrimBox", "/BleedBox", "/Rotate", "/UserUnit", "/Annots"})
            EXPECT_FALSE(dictionary.hasKey(absent)) << absent;
        QPDFObjectHandle resources = dictionary.getKey("/Resources");
        EXPECT_EQ(resources.getKeys(), std::set<std::string>{"/XObject"});
        EXPECT_EQ(resources.getKey("/XObject").getKeys(), std::set<std::string>{"/Im0"});
        char content[128];
        // The content stream must be byte for byte one `cm` that scales the unit image to the page
        // size, printed with eight decimals, followed by a single draw of /Im0 and nothing else.
        std::snprintf(content, sizeof content, "q %.8f 0 0 %.8f 0 0 cm /Im0 Do Q\n", page.width, page.height);
        EXPECT_TRUE(dictionary.getKey("/Contents").isStream());
        std::string drawn;
        for (QPDFObjectHandle& stream : objects[i].getPageContents()) {
            const auto data = stream.getStreamData(qpdf_dl_generalized);
            drawn.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        EXPECT_EQ(drawn, content);

        QPDFObjectHandle image = resources.getKey("/XObject").getKey("/Im0").getDict();
        EXPECT_EQ(image.getKey("/ColorSpace").getName(), "/DeviceRGB");
        EXPECT_EQ(image.getKey("/BitsPerComponent").getIntValue(), 8);
        EXPECT_EQ(image.getKey("/Filter").getName(), "/FlateDecode");
        // The PNG predictor (15) works row by row, so its `/Columns` must equal the image width
        // and `/Colors` must be 3 for RGB.
        QPDFObjectHandle predictor = image.getKey("/DecodeParms");
        EXPECT_EQ(predictor.getKey("/Predictor").getIntValue(), 15);
        EXPECT_EQ(predictor.getKey("/Colors").getIntValue(), 3);
        EXPECT_EQ(predictor.getKey("/Columns").getIntValue(), page.columns);
    }
    // Only the first page is rendered; it must come back at exactly the image's pixel count when
    // drawn at the same `dpi`.
    EXPECT_EQ(rendered_size(pdf, 1, dpi, scratch), std::make_pair(pages[0].columns, pages[0].rows));
}

// Each item must be a JSON string, since `get<std::string>` throws on any other type.
std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> result;
    for (const Json& item : list) result.push_back(item.get<std::string>());
    return result;
}

}  // namespace

TEST_F(WorkerResultFolder, OnePairGivesOneFolderWithOnePdf) {
    write_sample_pdf(box.input("a.pdf"), 2, 0);
    write_sample_pdf(box.input("b.pdf"), 2, 1);
    const fs::path link = box.input("downloads-link");
    // The output root is passed through a directory symlink, so the test can check that the
    // reported paths name the link's target, not the link.
    fs::create_directory_symlink(box.output(), link);

    const std::string before = tesmira::format_time(tesmira::tokyo_now(), "%Y%m%d_%H%M%S");
    std::vector<std::string> arguments = comparison({box.input("a.pdf")}, {box.input("b.pdf")});
    // Every argument equal to the real output root is replaced by the link path, so the worker
    // receives only the link.
    std::replace(arguments.begin(), arguments.end(), box.output().string(), link.string());
    const Outcome run = box.run(arguments);
    const std::string after = tesmira::format_time(tesmira::tokyo_now(), "%Y%m%d_%H%M%S");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(run.names(), (std::vector<std::string>{"start", "progress", "progress", "complete"}));

    // The output root gains the result folder only, the folder holds the PDF only.
    const std::set<std::string> published = entries(box.output());
    ASSERT_EQ(published.size(), 1u);
    const std::string folder_name = *published.begin();
    const std::string folder_stamp = stamp_in(folder_name, "てすみら検版_", "");
    ASSERT_FALSE(folder_stamp.empty()) << folder_name;
    // "YYYYMMDD_HHMMSS" is fixed-width, so comparing the stamp's first 15 characters as strings
    // also compares the times. The stamp must lie between the clock readings taken before and
    // after the run.
    EXPECT_GE(folder_stamp.substr(0, 15), before);  // Tokyo time, taken during the run
    EXPECT_LE(folder_stamp.substr(0, 15), after);
    // `canonical` resolves the link, because the "complete" event is expected to report the path
    // under the target.
    const fs::path folder = fs::canonical(box.output()) / folder_name;
    const std::set<std::string> files = entries(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string pdf_name = *files.begin();
    const std::string pdf_stamp = stamp_in(pdf_name, "検版_a_", "_001\\.pdf");  // the old file's stem
    ASSERT_FALSE(pdf_stamp.empty()) << pdf_name;
    // Folder and PDF names are stamped separately, and the test requires that the two stamps
    // differ.
    EXPECT_NE(pdf_stamp, folder_stamp);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / pdf_name), 0600u);

    // The final event names the published paths, under the link's target.
    const Json& complete = run.last();
    EXPECT_EQ(complete.at("output"), folder.string());
    EXPECT_EQ(complete.at("files"), 1);
    EXPECT_EQ(strings(complete.at("pdfs")), std::vector<std::string>{(folder / pdf_name).string()});
    ASSERT_EQ(complete.at("pages").size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Json& page = complete.at("pages").at(i);
        EXPECT_EQ(page.at("page"), i + 1);
        EXPECT_EQ(page.at("file"), pdf_name);
        EXPECT_TRUE(page.at("strict_file").is_null());
        EXPECT_EQ(page.at("source_name"), "a.pdf");
    }

    // A 100-point page at 144 dpi is 200 pixels wide, with a 50-pixel margin on each side.
    expect_flat_pages(folder / pdf_name, 2, 144, box.inputs());
    // 200 pixels of page plus two 50-pixel margins give 300 columns.
    EXPECT_EQ(pages_of(folder / pdf_name)[0].columns, 300);
}

// Without settings the run is at 300 dpi: an A4 page gives its 2481 × 3508 pixels, the margins
// and the one-line information band of 159 rows.
TEST_F(WorkerResultFolder, A4PageAtDefaultResolution) {
    write_sample_pdf(box.input("a.pdf"), 1, 0, 595.276, 841.89);
    write_sample_pdf(box.input("b.pdf"), 1, 1, 595.276, 841.89);
    const Outcome run = box.run({"--before",
                                 box.input("a.pdf").string(),
                                 "--after",
                                 box.input("b.pdf").string(),
                                 "--output-root",
                                 box.output().string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path pdf = strings(run.last().at("pdfs")).at(0);
    // 2481 + 2 × 50 = 2581 columns and 3508 + 2 × 50 + 159 = 3767 rows. At 300 dpi these become
    // 2581 × 72 / 300 by 3767 × 72 / 300 points.
    EXPECT_EQ(pages_of(pdf), (std::vector<PdfPage>{{2581 * 72 / 300.0, 3767 * 72 / 300.0, 2581, 3767}}));
    expect_flat_pages(pdf, 1, 300, box.inputs());
}

TEST_F(WorkerResultFolder, ThreePairsGiveOnePdfEachInNameOrder) {
    const std::map<std::string, int> page_counts = {{"a.pdf", 3}, {"b.pdf", 1}, {"c.pdf", 2}};
    fs::create_directory(box.input("old"));
    fs::create_directory(box.input("new"));
    for (const auto& [name, count] : page_counts) {
        write_sample_pdf(box.input("old/" + name), count, 0);
        write_sample_pdf(box.input("new/" + name), count, 1);
    }
    // The old and new lists are given in different, unsorted orders; the expectations below
    // require pairing and processing by file name, a, b, c.
    const Outcome run = box.run(comparison({box.input("old/c.pdf"), box.input("old/a.pdf"), box.input("old/b.pdf")},
                                           {box.input("new/b.pdf"), box.input("new/c.pdf"), box.input("new/a.pdf")}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // The events are compared as exact text, so key order and spacing matter as well as the
    // values. `overall` counts pages across the whole run, `file_page` counts within each pair.
    std::vector<std::string> expected = {R"({"event": "start", "total": 6, "files": 3})"};
    int overall = 0, index = 0;
    for (const auto& [name, count] : page_counts) {
        ++index;
        for (int page = 1; page <= count; ++page)
            expected.push_back("{\"event\": \"progress\", \"page\": " + std::to_string(++overall) +
                               ", \"total\": 6, \"name\": \"" + name + "\", \"file_index\": " + std::to_string(index) +
                               ", \"file_total\": 3, \"file_page\": " + std::to_string(page) +
                               ", \"file_pages\": " + std::to_string(count) + "}");
    }
    // The last line is the "complete" event, which is checked field by field below rather than as
    // text.
    ASSERT_EQ(run.lines.size(), expected.size() + 1) << run.out;
    EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.end() - 1), expected);

    const Json& complete = run.last();
    EXPECT_EQ(complete.at("event"), "complete");
    EXPECT_EQ(complete.at("files"), 3);
    const std::vector<std::string> pdfs = strings(complete.at("pdfs"));
    ASSERT_EQ(pdfs.size(), 3u);
    const fs::path folder = complete.at("output").get<std::string>();
    EXPECT_EQ(entries(box.output()), std::set<std::string>{folder.filename().string()});
    // All PDFs of one run share one stamp, so the stamp read from the first name rebuilds the
    // other two. The three-digit suffix is the pair's position in name order.
    const std::string stamp = stamp_in(fs::path(pdfs[0]).filename().string(), "検版_a_", "_001\\.pdf");
    ASSERT_FALSE(stamp.empty()) << pdfs[0];
    const std::vector<std::string> names = {
        "検版_a_" + stamp + "_001.pdf", "検版_b_" + stamp + "_002.pdf", "検版_c_" + stamp + "_003.pdf"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pdfs[i], (folder / names[i]).string());
    EXPECT_EQ(entries(folder), std::set<std::string>(names.begin(), names.end()));

    // Page records keep their page number within the pair and name the pair's PDF.
    ASSERT_EQ(complete.at("pages").size(), 6u);
    // Index 3 is b.pdf's only page, because a.pdf has three pages; `page` restarts at 1 within
    // each pair.
    const Json& fourth = complete.at("pages").at(3);
    EXPECT_EQ(fourth.at("page"), 1);
    EXPECT_EQ(fourth.at("file"), names[1]);
    EXPECT_EQ(fourth.at("source_name"), "b.pdf");
    EXPECT_EQ(complete.at("pages").at(5).at("page"), 2);
    EXPECT_EQ(complete.at("pages").at(5).at("source_name"), "c.pdf");
    index = 0;
    for (const auto& [name, count] : page_counts)
        EXPECT_EQ(pages_of(folder / names[index++]).size(), std::size_t(count));
}

TEST_F(WorkerResultFolder, NoisePassAddsAStrictPdfAfterEachResultPdf) {
    fs::create_directory(box.input("old"));
    fs::create_directory(box.input("new"));
    for (const char* name : {"x.pdf", "y.pdf"}) {
        write_sample_pdf(box.input(std::string("old/") + name), 2, 0);
        write_sample_pdf(box.input(std::string("new/") + name), 2, 1);
    }
    const Outcome run = box.run(comparison({box.input("old/x.pdf"), box.input("old/y.pdf")},
                                           {box.input("new/x.pdf"), box.input("new/y.pdf")},
                                           R"({"dpi": 144, "grain": true})"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Json& complete = run.last();
    const fs::path folder = complete.at("output").get<std::string>();
    const std::vector<std::string> pdfs = strings(complete.at("pdfs"));
    ASSERT_EQ(pdfs.size(), 4u);
    const std::string stamp = stamp_in(fs::path(pdfs[0]).filename().string(), "検版_x_", "_001\\.pdf");
    ASSERT_FALSE(stamp.empty()) << pdfs[0];
    // With the grain pass on, each pair's strict PDF follows its result PDF and reuses its stem,
    // stamp and index.
    const std::vector<std::string> names = {"検版_x_" + stamp + "_001.pdf",
                                            "厳密比較_x_" + stamp + "_001.pdf",
                                            "検版_y_" + stamp + "_002.pdf",
                                            "厳密比較_y_" + stamp + "_002.pdf"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(pdfs[i], (folder / names[i]).string());
    EXPECT_EQ(entries(folder), std::set<std::string>(names.begin(), names.end()));
    for (const std::string& name : names) {
        EXPECT_EQ(pages_of(folder / name).size(), 2u) << name;
        EXPECT_EQ(mode_of(folder / name), 0600u) << name;
    }
    ASSERT_EQ(complete.at("pages").size(), 4u);
    EXPECT_EQ(complete.at("pages").at(2).at("file"), names[2]);
    // Page index 2 is y.pdf's first page, so both of its file names come from the second pair.
    EXPECT_EQ(complete.at("pages").at(2).at("strict_file"), names[3]);
}

// PDF names: the old file's stem in NFC without format characters, cut at 160 bytes, "原稿" when empty.
TEST_F(WorkerResultFolder, PdfNamesCarryTheCleanedStem) {
    std::string kanji54, x_and_53;
    for (int i = 0; i < 54; ++i) kanji54 += "漢";
    // "漢" is 3 bytes in UTF-8, so `kanji54` is 162 bytes. Dropping its first character and
    // prefixing "x" leaves 1 + 53 × 3 = 160 bytes, exactly the limit.
    x_and_53 = "x" + kanji54.substr(3);
    const std::map<std::string, std::string> stems = {
        {kanji54 + ".pdf", kanji54.substr(0, 159)},  // 162 bytes: the 54th character does not fit
        {x_and_53 + ".pdf", x_and_53},               // exactly 160 bytes
        {"\u200B.pdf", "原稿"},
        {"報告書.第2版.pdf", "報告書.第2版"},
        {"か\u3099\u200D.pdf", "が"},
    };
    fs::create_directory(box.input("old"));
    fs::create_directory(box.input("new"));
    std::vector<fs::path> before, after;
    for (const auto& [name, stem] : stems) {
        write_sample_pdf(before.emplace_back(box.input("old/" + name)), 1, 0);
        write_sample_pdf(after.emplace_back(box.input("new/" + name)), 1, 1);
    }
    const Outcome run = box.run(comparison(before, after));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> pdfs = strings(run.last().at("pdfs"));
    ASSERT_EQ(pdfs.size(), stems.size());
    // std::map orders by bytes, which for UTF-8 is the code point order of the pairing.
    int index = 0;
    for (const auto& [name, stem] : stems) {
        const std::string file = fs::path(pdfs[std::size_t(index++)]).filename().string();
        char suffix[32];
        // `index` has already been incremented, so the first pair gets "_001". The dot is escaped
        // because the suffix is matched as a regex.
        std::snprintf(suffix, sizeof suffix, "_%03d\\.pdf", index);
        EXPECT_FALSE(stamp_in(file, "検版_" + stem + "_", suffix).empty()) << name << " gave " << file;
    }
}

// A PDF given through a link goes by the name of the file it leads to when its pair is the run's
// only one, and by the link's own name among several pairs, where the pairing names it so.
TEST_F(WorkerResultFolder, AFileGivenThroughALinkGoesByItsTargetAloneAndByTheLinkAmongSeveral) {
    for (const char* side : {"old", "new", "real"}) fs::create_directory(box.input(side));
    write_sample_pdf(box.input("real/target-old.pdf"), 1, 0);
    write_sample_pdf(box.input("real/target-new.pdf"), 1, 1);
    // The links are relative to their own folders, so "../real" resolves inside the sandbox
    // inputs.
    fs::create_symlink("../real/target-old.pdf", box.input("old/link.pdf"));
    fs::create_symlink("../real/target-new.pdf", box.input("new/link.pdf"));
    write_sample_pdf(box.input("old/other.pdf"), 1, 0);
    write_sample_pdf(box.input("new/other.pdf"), 1, 1);
    const struct {
        const char* what;
        std::vector<fs::path> before, after;
        std::string source_name, pdf_prefix;
    } cases[] = {
        {"alone", {box.input("old/link.pdf")}, {box.input("new/link.pdf")}, "target-old.pdf", "検版_target-old_"},
        {"among several",
         {box.input("old/link.pdf"), box.input("old/other.pdf")},
         {box.input("new/link.pdf"), box.input("new/other.pdf")},
         "link.pdf",
         "検版_link_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = box.run(comparison(c.before, c.after));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // Alone, the pair is named after the link's target, "target-old.pdf". Among several pairs,
        // the link's own name "link.pdf" is used, for both the page record and the PDF name's
        // prefix.
        EXPECT_EQ(run.last().at("pages").at(0).at("source_name"), c.source_name);
        const std::string pdf = fs::path(strings(run.last().at("pdfs")).at(0)).filename().string();
        EXPECT_EQ(pdf.rfind(c.pdf_prefix, 0), 0u) << pdf;
    }
}
