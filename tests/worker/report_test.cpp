// The change report of a real run, made by the window's helper tesmira-report from its request
// and by tesmira-compare --report, read back with MuPDF: its pages, its counts, an entry for
// each change with the old and new crops and the words, the marks and comments it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "common/files.hpp"
#include "common/report_request.hpp"
#include "fixtures/pdf_builder.hpp"
#include "pdf/mupdf_document.hpp"
#include "worker_process.hpp"

namespace fs = std::filesystem;
namespace fx = tesmira::fixtures;

namespace tesmira::worker_tests {
namespace {

// An image of a report page: its size in pixels and its stream's bytes.
struct ReportImage {
    int width = 0, height = 0;
    std::string bytes;
};

// A report as a reader sees it.
struct ReadReport {
    std::vector<std::string> texts;                // each page's text, as MuPDF extracts it
    std::vector<std::vector<ReportImage>> images;  // each page's images
    std::vector<std::string> fonts;                // each font's name, "(embedded)" after an embedded one
};

// Each page's text without white space, so that a search does not depend on the line breaks.
std::string squashed(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; }),
               text.end());
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

ReadReport read_report(const fs::path& file) {
    const pdf::MupdfContext mupdf;
    fz_context* ctx = mupdf.get();
    ReadReport read;
    pdf_document* pdf = nullptr;
    int pages = 0;
    mupdf.run([&] {
        pdf = pdf_open_document(ctx, file.c_str());
        pages = pdf_count_pages(ctx, pdf);
    });
    fz_document* doc = &pdf->super;
    for (int number = 0; number < pages; ++number) {
        std::vector<ReportImage>& images = read.images.emplace_back();
        std::string& text = read.texts.emplace_back();
        mupdf.run([&] {
            fz_page* page = fz_load_page(ctx, doc, number);
            fz_stext_page* stext = fz_new_stext_page_from_page(ctx, page, nullptr);
            fz_buffer* extracted = fz_new_buffer_from_stext_page(ctx, stext);
            text = fz_string_from_buffer(ctx, extracted);
            fz_drop_buffer(ctx, extracted);
            fz_drop_stext_page(ctx, stext);
            fz_drop_page(ctx, page);

            pdf_obj* resources = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, number), PDF_NAME(Resources));
            pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
            for (int i = 0; i < pdf_dict_len(ctx, xobjects); ++i) {
                pdf_obj* image = pdf_dict_get_val(ctx, xobjects, i);
                if (!pdf_name_eq(ctx, pdf_dict_get(ctx, image, PDF_NAME(Subtype)), PDF_NAME(Image))) continue;
                fz_buffer* bytes = pdf_load_raw_stream(ctx, image);
                unsigned char* data = nullptr;
                const std::size_t size = fz_buffer_storage(ctx, bytes, &data);
                images.push_back({pdf_dict_get_int(ctx, image, PDF_NAME(Width)),
                                  pdf_dict_get_int(ctx, image, PDF_NAME(Height)),
                                  std::string(reinterpret_cast<char*>(data), size)});
                fz_drop_buffer(ctx, bytes);
            }
            pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
            for (int i = 0; i < pdf_dict_len(ctx, fonts); ++i) {
                pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
                pdf_obj* descendant = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
                pdf_obj* descriptor = pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor));
                const bool embedded = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3)) != nullptr;
                const std::string name = std::string(pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont)))) +
                                         (embedded ? " (embedded)" : "");
                if (std::find(read.fonts.begin(), read.fonts.end(), name) == read.fonts.end())
                    read.fonts.push_back(name);
            }
        });
    }
    fz_drop_document(ctx, doc);
    return read;
}

// A crop of a small change at 144 dpi: 40 x 24 mm of the page in pixels.
constexpr int CROP_WIDTH = 227, CROP_HEIGHT = 136;

class Report : public WorkerTest {
protected:
    fs::path copies = box.inputs() / "copies";
    fs::path report = box.inputs() / "report" / "検版レポート.pdf";

    void SetUp() override {
        fs::create_directories(copies);
        fs::create_directories(report.parent_path());
    }

    // Two pages of 300 x 200 points: on the first the price of a Japanese line changes and a
    // square appears below it, the second stays as it is.
    void write_pair() const {
        fx::Page before;
        before.media = {0, 0, 300, 200};
        fx::Page after = before;
        fx::add_cjk_text(before, 30, 160, 12, "特価 1,280円 送料込み");
        fx::add_cjk_text(after, 30, 160, 12, "特価 1,290円 送料込み");
        after.content += fx::fill_rect({200, 40, 212, 52}, 0, 0, 0);
        fx::write_pdf({.pages = {before, before}}, box.input("見本.pdf"));
        fx::write_pdf({.pages = {after, before}}, box.input("new/見本.pdf"));
    }

    // The worker's run of that pair, keeping the compared PDFs; its "complete".
    Json compared_run() {
        fs::create_directories(box.input("new"));
        write_pair();
        std::vector<std::string> line = comparison({box.input("見本.pdf")}, {box.input("new/見本.pdf")});
        line.insert(line.end(), {"--compared-copies", copies.string()});
        const Outcome run = box.run(line);
        EXPECT_EQ(run.status, 0) << run.err;
        Json complete = run.last();
        complete.erase("event");
        return complete;
    }

    ReportRequest request(const Json& run) const {
        ReportRequest made;
        made.created_at = "2026-12-12T12:30:00+09:00";
        made.compared_at = "2026-12-12T12:00:00.5+09:00";
        made.before = made.after = {"見本.pdf"};
        made.settings = Json{{"dpi", 144},
                             {"tolerance", 1},
                             {"opacity", 10},
                             {"border", 2},
                             {"stamp", true},
                             {"tiny_markers", false},
                             {"grain", false}};
        made.run = run;
        made.copies = copies.string();
        return made;
    }

    Outcome make_report(const ReportRequest& request) const {
        const fs::path file = box.inputs() / "request.json";
        write_text_file(file, request.to_json().dump());
        return box.run_program(TESMIRA_REPORT, {file.string(), report.string()});
    }
};

}  // namespace

TEST_F(Report, HoldsTheRunsFactsAndEachChangeWithItsCropsWordsMarkAndComment) {
    const Json run = compared_run();
    ASSERT_EQ(run.at("pages").at(0).at("changes").size(), 2u) << run.dump();
    ReportRequest marked = request(run);
    marked.marks = {{"見本.pdf", 1, 0, std::string(MARK_CHECKED), "価格の訂正は指示どおり。"},
                    {"見本.pdf", 1, 1, std::string(MARK_TO_CORRECT), "この四角は不要です。\n削除してください。"},
                    {"見本.pdf", 2, 0, std::string(MARK_TO_CORRECT), "変更のないページの印は数えない"}};
    const Outcome made = make_report(marked);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");

    const ReadReport read = read_report(report);
    // The first page with the run, then one page for its two changes.
    ASSERT_EQ(read.texts.size(), 2u);
    const std::string cover = squashed(read.texts[0]), changes = squashed(read.texts[1]);
    for (const std::string part : {"検版レポート",
                                   "作成2026/12/1212:30:00JST",
                                   "変更前見本.pdf",
                                   "変更後見本.pdf",
                                   "検版日時2026/12/1212:00:00JST",
                                   "画像化の解像度144dpi",
                                   "変更2件確認済み1件要修正1件未確認0件",
                                   "見本.pdf212"})  // its pages, changed pages and changes
        EXPECT_NE(cover.find(part), std::string::npos) << part << "\n" << read.texts[0];
    EXPECT_NE(cover.find(squashed(run.at("output").get<std::string>())), std::string::npos) << read.texts[0];
    EXPECT_EQ(read.images[0].size(), 0u);

    // Each change with its page and place, its mark, and the old and the new crop at the run's
    // resolution, the two different where the change is.
    EXPECT_NE(changes.find("No.11ページ位置"), std::string::npos) << read.texts[1];
    EXPECT_NE(changes.find("No.21ページ位置"), std::string::npos) << read.texts[1];
    EXPECT_EQ(occurrences(changes, "確認済み"), 1u);
    EXPECT_EQ(occurrences(changes, "要修正"), 1u);
    ASSERT_EQ(read.images[1].size(), 4u);
    for (std::size_t change = 0; change < 2; ++change) {
        const ReportImage &old_crop = read.images[1][2 * change], &new_crop = read.images[1][2 * change + 1];
        EXPECT_EQ(old_crop.width, CROP_WIDTH);
        EXPECT_EQ(old_crop.height, CROP_HEIGHT);
        EXPECT_EQ(new_crop.width, CROP_WIDTH);
        EXPECT_EQ(new_crop.height, CROP_HEIGHT);
        EXPECT_NE(old_crop.bytes, new_crop.bytes) << change;
    }
    // The words of the price; the square has none.
    EXPECT_NE(changes.find("文字「1,280」→「1,290」"), std::string::npos) << read.texts[1];
    EXPECT_EQ(occurrences(changes, "文字"), 1u) << read.texts[1];
    // The comments in Japanese, line breaks kept.
    EXPECT_NE(changes.find("コメント価格の訂正は指示どおり。"), std::string::npos) << read.texts[1];
    EXPECT_NE(read.texts[1].find("この四角は不要です。\n削除してください。"), std::string::npos) << read.texts[1];
    EXPECT_EQ(changes.find("変更のないページの印"), std::string::npos);
    // Real text in the band's face, a subset of it embedded.
    ASSERT_EQ(read.fonts.size(), 1u);
    EXPECT_NE(read.fonts[0].find("NotoSansCJKjp"), std::string::npos) << read.fonts[0];
    EXPECT_NE(read.fonts[0].find("(embedded)"), std::string::npos) << read.fonts[0];
    EXPECT_LT(fs::file_size(report), 400'000u);
}

// Pictures that cannot be drawn are said so in the entry; the report is still made.
TEST_F(Report, SaysWhereTheComparedPdfsAreMissing) {
    const Json run = compared_run();
    fs::remove_all(copies / "見本.pdf");
    const Outcome made = make_report(request(run));
    ASSERT_EQ(made.status, 0) << made.err;
    const ReadReport read = read_report(report);
    ASSERT_EQ(read.texts.size(), 2u);
    EXPECT_EQ(occurrences(squashed(read.texts[1]), "比較したPDFが残っていないため、この変更の画像はありません。"), 2u)
        << read.texts[1];
    EXPECT_EQ(read.images[1].size(), 0u);
    EXPECT_NE(squashed(read.texts[0]).find("変更2件確認済み0件要修正0件未確認2件"), std::string::npos);
}

// The helper never writes over a file, and leaves nothing half made beside the report.
TEST_F(Report, HelperRefusesWithoutLeavingAnything) {
    const Json run = compared_run();
    write_text_file(report, "someone else's");
    const struct {
        const char* what;
        std::string request;
        const char* message;
    } cases[] = {
        {"an existing report", request(run).to_json().dump(), "File exists"},
        {"no JSON", "{", "parse error"},
        {"no settings", R"({"created_at": "", "run": {"pages": []}})", "report request: no 'settings'"},
        {"no pages", R"({"created_at": "", "settings": {"dpi": 144}, "run": {}})", "report request: no 'pages'"},
        {"a resolution the run has not",
         R"({"created_at": "", "settings": {"dpi": 150}, "run": {"pages": []}})",
         "no resolution of 144, 200 or 300 dpi"},
    };
    const fs::path file = box.inputs() / "request.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text_file(file, c.request);
        const Outcome made = box.run_program(TESMIRA_REPORT, {file.string(), report.string()});
        EXPECT_EQ(made.status, 1);
        EXPECT_NE(made.err.find(c.message), std::string::npos) << made.err;
        EXPECT_EQ(read_text_file(report), "someone else's");
        EXPECT_EQ(entries(report.parent_path()), std::set<std::string>{report.filename().string()});
    }
}

// tesmira-compare --report: the same report without marks, the run's verdict unchanged.
TEST_F(Report, CompareWritesTheReportAndExitsAsWithout) {
    fs::create_directories(box.input("new"));
    write_pair();
    const std::vector<std::string> pair = {
        "--dpi", "144", box.input("見本.pdf").string(), box.input("new/見本.pdf").string()};
    const Outcome plain = box.run_program(TESMIRA_COMPARE, pair);
    std::vector<std::string> reporting = pair;
    reporting.insert(reporting.begin(), {"--report", report.string()});
    const Outcome reported = box.run_program(TESMIRA_COMPARE, reporting);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(reported.status, 1) << reported.err;
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_EQ(reported.err, "");
    const ReadReport read = read_report(report);
    ASSERT_EQ(read.texts.size(), 2u);
    EXPECT_NE(squashed(read.texts[0]).find("変更2件確認済み0件要修正0件未確認2件"), std::string::npos) << read.texts[0];
    EXPECT_EQ(occurrences(squashed(read.texts[1]), "未確認"), 2u);
    EXPECT_NE(squashed(read.texts[1]).find("文字「1,280」→「1,290」"), std::string::npos) << read.texts[1];
    EXPECT_EQ(read.images[1].size(), 4u);
    // Without --output no result folder is kept, and none is named.
    EXPECT_EQ(read.texts[0].find("結果フォルダー"), std::string::npos) << read.texts[0];
    EXPECT_EQ(read.texts[0].find("結果PDF"), std::string::npos) << read.texts[0];

    // Identical files: exit 0, a report of no change.
    const fs::path same = box.inputs() / "same.pdf";
    const Outcome unchanged = box.run_program(
        TESMIRA_COMPARE,
        {"--dpi", "144", "--report", same.string(), box.input("見本.pdf").string(), box.input("見本.pdf").string()});
    EXPECT_EQ(unchanged.status, 0) << unchanged.err;
    const ReadReport none = read_report(same);
    ASSERT_EQ(none.texts.size(), 1u);
    EXPECT_NE(squashed(none.texts[0]).find("変更0件"), std::string::npos) << none.texts[0];
}

TEST_F(Report, CompareRefusesAReportItCannotWriteWithStatusTwo) {
    fs::create_directories(box.input("new"));
    write_pair();
    const std::string old_pdf = box.input("見本.pdf"), new_pdf = box.input("new/見本.pdf");
    write_text_file(box.inputs() / "taken.pdf", "kept");
    const struct {
        const char* what;
        fs::path file;
        std::vector<std::string> environment;
        std::string message;
    } cases[] = {
        {"an existing file", box.inputs() / "taken.pdf", {}, "taken.pdf: exists already; it is never replaced"},
        {"a missing folder", box.inputs() / "nowhere" / "r.pdf", {}, "r.pdf: no such folder"},
        {"a full disk",
         report,
         {"LD_PRELOAD=" TESMIRA_FAILING_FOLDERS_LIBRARY,
          "TESMIRA_FULL_FOLDER=" + report.parent_path().string(),
          "ASAN_OPTIONS=" + std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
              ":verify_asan_link_order=0"},
         "tesmira-compare: レポートの保存先「" + report.parent_path().string() +
             "」の空き容量が足りません。（No space left on device）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool json : {false, true}) {
            std::vector<std::string> line = {"--dpi", "144", "--report", c.file.string(), old_pdf, new_pdf};
            if (json) line.insert(line.begin(), "--json");
            WorkerProcess compare(line, box.temporary(), std::chrono::seconds(120), c.environment, {}, TESMIRA_COMPARE);
            const Outcome run = compare.finish();
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            if (json) {
                EXPECT_EQ(run.last().value("event", ""), "error") << run.out;
            }
        }
        EXPECT_FALSE(fs::exists(report));
    }
    EXPECT_EQ(read_text_file(box.inputs() / "taken.pdf"), "kept");
    EXPECT_EQ(entries(report.parent_path()), std::set<std::string>{});
}

}  // namespace tesmira::worker_tests
