#include "report/report_pages.hpp"

#include <algorithm>
#include <cstdio>

#include "common/change_phrase.hpp"
#include "common/name_form.hpp"
#include "common/settings_schema.hpp"
#include "report/text_lines.hpp"

namespace tesmira::report {
namespace {

constexpr double MARGIN = 42.52;  // 15 mm
constexpr double CONTENT_WIDTH = PAGE_WIDTH - 2 * MARGIN;
constexpr double CONTENT_BOTTOM = PAGE_HEIGHT - 50;
constexpr double FOOT_BASELINE = PAGE_HEIGHT - 26;
constexpr double LABEL_WIDTH = 82;
constexpr double COLUMN_GAP = 14;
constexpr double COLUMN_WIDTH = (CONTENT_WIDTH - COLUMN_GAP) / 2;
constexpr double CROP_HEIGHT = 170;  // 60 mm: three changes to a page
constexpr double MAX_ZOOM = 4;       // a tiny change's crop is shown at most four times its size
constexpr double LINE_SPACING = 1.45;
// The baseline's depth below the top of a line, in ems: the em box is centred in the line, and
// Noto Sans CJK rises 0.88 em above its baseline.
constexpr double BASELINE = (LINE_SPACING - 1) / 2 + 0.88;

constexpr double TITLE_SIZE = 22, HEADING_SIZE = 12, TEXT_SIZE = 10, SMALL_SIZE = 8.5;

const Colour INK{0.13f, 0.13f, 0.13f}, GREY{0.42f, 0.42f, 0.42f}, RULE{0.8f, 0.8f, 0.8f};
const Colour RED{0.8f, 0.1f, 0.1f}, GREEN{0.09f, 0.45f, 0.24f}, PALE{0.95f, 0.95f, 0.95f};
const Colour PALE_RED{0.99f, 0.89f, 0.89f}, PALE_GREEN{0.86f, 0.95f, 0.89f};

const char* const UNJUDGED = "未確認";

double line_height(double size) { return size * LINE_SPACING; }

// Where a band of the page goes: the items of its page, and its top.
struct Band {
    std::vector<Item>& items;
    double top;
};

// The pages as they fill, from the top down.
class Flow {
public:
    explicit Flow(std::vector<ReportPage>& pages) : pages_(pages) { new_page(); }

    void new_page() {
        pages_.emplace_back();
        y_ = MARGIN;
    }
    // A band `height` high: here, or at the top of a new page where it does not fit.
    Band place(double height) {
        if (y_ + height > CONTENT_BOTTOM && y_ > MARGIN) new_page();
        const double top = y_;
        y_ += height;
        return {pages_.back().items, top};
    }
    // Space between bands; none at the top of a page.
    void space(double height) {
        if (y_ > MARGIN) y_ += height;
    }

private:
    std::vector<ReportPage>& pages_;
    double y_ = MARGIN;
};

// How far the baseline of text at `smaller` lies below the top of a band of one line of text at
// `larger`, less that of its own band: set from that offset, the two share their baseline.
constexpr double baseline_step(double larger, double smaller) { return (larger - smaller) * BASELINE; }

// A line of text in the band of one line whose top is `top`.
void text(std::vector<Item>& items, double x, double top, double size, std::string line, Colour colour = INK) {
    items.push_back(TextRun{x, top + size * BASELINE, size, std::move(line), colour});
}

void rule(std::vector<Item>& items, double y) {
    items.push_back(Frame{{MARGIN, y, CONTENT_WIDTH, 0.6}, RULE, std::nullopt, 0});
}

std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A name of the run as the desktop shows it: bytes that are not UTF-8 as U+FFFD.
std::string shown(const std::string& written) { return shown_name(name_bytes(written)); }

std::string text_at(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "2026/12/09 10:11:12 JST" from "2026-12-09T10:11:12.345678+09:00", as the band shows the
// time; any other text as it is.
std::string shown_time(const std::string& iso) {
    if (iso.size() < 19 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T') return iso;
    std::string time = iso.substr(0, 19);
    time[4] = time[7] = '/';
    time[10] = ' ';
    if (iso.ends_with("+09:00")) return time + " JST";
    const std::size_t offset = iso.find_first_of("+-Z", 19);
    return offset == std::string::npos ? time : time + " " + iso.substr(offset);
}

// Lines of text beside a label, wrapped in the column right of it, each line a band of its own.
void labelled(Flow& flow, const ReportFont& font, const std::string& label, const std::vector<std::string>& values,
              double size = TEXT_SIZE) {
    bool first = true;
    for (const std::string& value : values)
        for (const std::string& line : wrap_text(value, size, CONTENT_WIDTH - LABEL_WIDTH, font)) {
            const Band band = flow.place(line_height(size));
            if (first) text(band.items, MARGIN, band.top, size, label, GREY);
            text(band.items, MARGIN + LABEL_WIDTH, band.top, size, line);
            first = false;
        }
}

// "赤い輪郭線 2px", with "—" for a value the request lacks.
std::string number_line(const Json& settings, const Setting& setting) {
    const auto it = settings.find(setting.key);
    return std::string(setting.label) + " " + (it != settings.end() && it->is_number() ? it->dump() : "—") +
           setting.unit;
}

// The run's settings in the settings window's words, one a line; a flag missing from the
// request takes its default.
std::vector<std::string> settings_lines(const Json& settings) {
    std::vector<std::string> lines;
    for (const Setting& setting : SETTINGS)
        if (setting.type == SettingType::flag)
            lines.push_back(flag_or(settings, setting.key, setting.default_value != 0) ? setting.on_text
                                                                                       : setting.off_text);
        else
            lines.push_back(number_line(settings, setting));
    return lines;
}

std::vector<std::string> shown_names(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names) lines.push_back(shown(name));
    return lines;
}

// The old files: as given, or in an archive comparison the project's saved versions.
std::vector<std::string> old_files(const ReportRequest& request) {
    if (!request.before.empty()) return shown_names(request.before);
    const std::string project = text_at(request.run, "project");
    if (!project.empty()) return {"保存版「" + project + "」の最新版"};
    return {"—"};
}

void title(Flow& flow, const ReportRequest& request) {
    const Band title = flow.place(line_height(TITLE_SIZE));
    text(title.items, MARGIN, title.top, TITLE_SIZE, "検版レポート");
    const Band below = flow.place(line_height(SMALL_SIZE));
    text(below.items, MARGIN, below.top, SMALL_SIZE, "てすみら　作成 " + shown_time(request.created_at), GREY);
    const Band line = flow.place(14);
    rule(line.items, line.top + 8);
}

void run_facts(Flow& flow, const ReportRequest& request, const ReportContents& contents, const ReportFont& font) {
    labelled(flow, font, "変更前", old_files(request));
    labelled(flow, font, "変更後", request.after.empty() ? std::vector<std::string>{"—"} : shown_names(request.after));
    if (const std::string project = text_at(request.run, "project"); !project.empty())
        labelled(flow, font, "案件", {project});
    if (!request.compared_at.empty()) labelled(flow, font, "検版日時", {shown_time(request.compared_at)});
    // A run that kept no result (tesmira-compare without --output) names none.
    if (const std::string output = text_at(request.run, "output"); !output.empty()) {
        labelled(flow, font, "結果フォルダー", {shown(output)});
        std::vector<std::string> pdfs;
        for (const SourceSummary& source : contents.sources)
            if (!source.result_pdf.empty()) pdfs.push_back(shown(source.result_pdf));
        if (!pdfs.empty()) labelled(flow, font, "結果PDF", pdfs);
    }
    flow.space(6);
    labelled(flow, font, "設定", settings_lines(request.settings));
}

// The counts as four boxes in a row.
void counts(Flow& flow, const ReportContents& contents, const ReportFont& font) {
    const struct {
        std::string label;
        std::int64_t count;
        Colour colour;
    } boxes[] = {{"変更", contents.changes, INK},
                 {std::string(MARK_CHECKED), contents.checked, GREEN},
                 {std::string(MARK_TO_CORRECT), contents.to_correct, RED},
                 {UNJUDGED, contents.changes - contents.checked - contents.to_correct, GREY}};
    constexpr double gap = 10, height = 56;
    const double width = (CONTENT_WIDTH - 3 * gap) / 4;
    flow.space(14);
    const Band band = flow.place(height);
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = MARGIN + double(i) * (width + gap);
        band.items.push_back(Frame{{x, band.top, width, height}, PALE, std::nullopt, 0});
        text(band.items, x + 10, band.top + 6, SMALL_SIZE, boxes[i].label, GREY);
        const std::string number = std::to_string(boxes[i].count);
        text(band.items, x + 10, band.top + 20, TITLE_SIZE, number, boxes[i].colour);
        text(band.items,
             x + 12 + font.width(number, TITLE_SIZE),
             band.top + 20 + baseline_step(TITLE_SIZE, TEXT_SIZE),
             TEXT_SIZE,
             "件",
             GREY);
    }
    if (contents.left_out > 0) {
        flow.space(6);
        const std::string note =
            "変更が多いため、このレポートに載っていない変更が" + std::to_string(contents.left_out) + "件あります。";
        for (const std::string& line : wrap_text(note, TEXT_SIZE, CONTENT_WIDTH, font)) {
            const Band line_band = flow.place(line_height(TEXT_SIZE));
            text(line_band.items, MARGIN, line_band.top, TEXT_SIZE, line, RED);
        }
    }
}

// Each source file's pages and changes, as a table.
void source_table(Flow& flow, const ReportContents& contents, const ReportFont& font) {
    const double columns[] = {CONTENT_WIDTH - 200, 50, 90, 60};  // name, pages, changed pages, changes
    const auto row = [&](const std::vector<std::string>& cells, Colour colour) {
        const std::vector<std::string> name = wrap_text(cells[0], TEXT_SIZE, columns[0] - 8, font);
        for (std::size_t line = 0; line < name.size(); ++line) {
            const Band band = flow.place(line_height(TEXT_SIZE));
            text(band.items, MARGIN, band.top, TEXT_SIZE, name[line], colour);
            if (line + 1 == name.size()) rule(band.items, band.top + line_height(TEXT_SIZE) + 1);
            if (line > 0) continue;
            double right = MARGIN + columns[0];
            for (std::size_t cell = 1; cell < cells.size(); ++cell) {
                right += columns[cell];
                text(band.items, right - font.width(cells[cell], TEXT_SIZE), band.top, TEXT_SIZE, cells[cell], colour);
            }
        }
        flow.space(3);
    };
    flow.space(20);
    const Band heading = flow.place(line_height(HEADING_SIZE));
    text(heading.items, MARGIN, heading.top, HEADING_SIZE, "原稿ごとの結果");
    flow.space(2);
    row({"原稿", "ページ", "変更のあるページ", "変更"}, GREY);
    for (const SourceSummary& source : contents.sources)
        row({shown(source.source_name),
             std::to_string(source.pages),
             std::to_string(source.changed_pages),
             std::to_string(source.changes)},
            INK);
}

// The mark as a small label at the right end of the band whose top is `top`.
void mark_badge(std::vector<Item>& items, double top, const std::string& mark, const ReportFont& font) {
    const std::string label = mark.empty() ? UNJUDGED : mark;
    const bool checked = mark == MARK_CHECKED, to_correct = mark == MARK_TO_CORRECT;
    const double width = font.width(label, TEXT_SIZE) + 14, height = line_height(TEXT_SIZE) + 2;
    const double x = MARGIN + CONTENT_WIDTH - width;
    items.push_back(Frame{{x, top, width, height},
                          checked      ? PALE_GREEN
                          : to_correct ? PALE_RED
                                       : PALE,
                          std::nullopt,
                          0});
    text(items, x + 7, top + 1, TEXT_SIZE, label, checked ? GREEN : to_correct ? RED : GREY);
}

std::string place_text(const ChangeEntry& entry) {
    if (!entry.has_place) return "";
    return "　位置 " + decimal(entry.box_mm[0]) + ", " + decimal(entry.box_mm[1]) + " mm　大きさ " +
           decimal(entry.box_mm[2]) + " × " + decimal(entry.box_mm[3]) + " mm";
}

// The entry's heading: its number, page, place and size, and its mark; the source file's name
// below when the run compared several.
double heading_height(bool several_sources) {
    return line_height(HEADING_SIZE) + 2 + (several_sources ? line_height(SMALL_SIZE) : 0);
}

void heading(std::vector<Item>& items, double top, const ChangeEntry& entry, bool several_sources,
             const ReportFont& font) {
    const std::string number = "No. " + std::to_string(entry.number);
    text(items, MARGIN, top, HEADING_SIZE, number);
    const double x = MARGIN + font.width(number, HEADING_SIZE);
    text(items,
         x,
         top + baseline_step(HEADING_SIZE, TEXT_SIZE),
         TEXT_SIZE,
         "　" + std::to_string(entry.page) + "ページ" + place_text(entry));
    mark_badge(items, top, entry.mark, font);
    if (several_sources)
        text(items, MARGIN, top + line_height(HEADING_SIZE) + 2, SMALL_SIZE, shown(entry.source_name), GREY);
}

// How the crops are shown: their scale from points at the run's resolution, within a column.
double crop_scale(const ChangeCrops& crops, double dpi) {
    const double width = crops.before.cols * 72.0 / dpi, height = crops.before.rows * 72.0 / dpi;
    return std::min({COLUMN_WIDTH / width, CROP_HEIGHT / height, MAX_ZOOM});
}

constexpr double CROP_LABEL_HEIGHT = 14;

double crops_height(const ChangeCrops& crops, double dpi, const ReportFont& font) {
    if (!crops.missing.empty())
        return double(wrap_text(crops.missing, TEXT_SIZE, CONTENT_WIDTH - 20, font).size()) * line_height(TEXT_SIZE) +
               16;
    return CROP_LABEL_HEIGHT + crops.before.rows * 72.0 / dpi * crop_scale(crops, dpi);
}

// The old and the new crop side by side, each in a thin frame with the change outlined in red
// a little outside its box, so that the outline hides nothing of it.
void crop_pictures(std::vector<Item>& items, double top, const ChangeCrops& crops, double dpi, const ReportFont& font) {
    if (!crops.missing.empty()) {
        const double height = crops_height(crops, dpi, font);
        items.push_back(Frame{{MARGIN, top + 4, CONTENT_WIDTH, height - 8}, PALE, std::nullopt, 0});
        double line_top = top + 8;
        for (const std::string& line : wrap_text(crops.missing, TEXT_SIZE, CONTENT_WIDTH - 20, font)) {
            text(items, MARGIN + 10, line_top, TEXT_SIZE, line, GREY);
            line_top += line_height(TEXT_SIZE);
        }
        return;
    }
    const double scale = crop_scale(crops, dpi), points = 72.0 / dpi * scale;
    const double width = crops.before.cols * points, height = crops.before.rows * points;
    const struct {
        const char* label;
        const cv::Mat* image;
        double column;
    } sides[] = {{"変更前", &crops.before, MARGIN}, {"変更後", &crops.after, MARGIN + COLUMN_WIDTH + COLUMN_GAP}};
    for (const auto& side : sides) {
        const double x = side.column + (COLUMN_WIDTH - width) / 2, y = top + CROP_LABEL_HEIGHT;
        text(items, side.column, top - 1, SMALL_SIZE, side.label, GREY);
        items.push_back(Picture{side.image, {x, y, width, height}});
        items.push_back(Frame{{x, y, width, height}, std::nullopt, RULE, 0.5});
        const cv::Rect2d change(x + crops.change.x * points - 2,
                                y + crops.change.y * points - 2,
                                crops.change.width * points + 4,
                                crops.change.height * points + 4);
        items.push_back(Frame{change, std::nullopt, RED, 1});
    }
}

void entry_block(Flow& flow, const ChangeEntry& entry, const ChangeCrops& crops, double dpi, bool several_sources,
                 const ReportFont& font) {
    // The heading and the pictures stay together on one page.
    const double head = heading_height(several_sources);
    const Band band = flow.place(head + 4 + crops_height(crops, dpi, font));
    heading(band.items, band.top, entry, several_sources, font);
    crop_pictures(band.items, band.top + head + 4, crops, dpi, font);
    flow.space(8);
    const std::string words = change_words_phrase(entry.old_span, entry.new_span, entry.old_text, entry.new_text);
    if (!words.empty()) labelled(flow, font, "文字", {words});
    if (!entry.comment.empty()) labelled(flow, font, "コメント", {entry.comment});
    flow.space(6);
    const Band line = flow.place(12);
    rule(line.items, line.top + 2);
}

// Each page's foot: what it is, when it was made, and the page's number of the whole.
void footers(std::vector<ReportPage>& pages, const ReportRequest& request, const ReportFont& font) {
    const std::string title = "検版レポート　作成 " + shown_time(request.created_at);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string number = std::to_string(i + 1) + " / " + std::to_string(pages.size());
        pages[i].items.push_back(TextRun{MARGIN, FOOT_BASELINE, SMALL_SIZE, title, GREY});
        pages[i].items.push_back(
            TextRun{MARGIN + CONTENT_WIDTH - font.width(number, SMALL_SIZE), FOOT_BASELINE, SMALL_SIZE, number, GREY});
    }
}

double resolution(const ReportRequest& request) { return request.settings.at("dpi").get<double>(); }

}  // namespace

std::vector<ReportPage> lay_out_report(const ReportRequest& request, const ReportContents& contents,
                                       const std::vector<ChangeCrops>& crops, const ReportFont& font) {
    std::vector<ReportPage> pages;
    Flow flow(pages);
    title(flow, request);
    run_facts(flow, request, contents, font);
    counts(flow, contents, font);
    source_table(flow, contents, font);
    const bool several_sources = contents.sources.size() > 1;
    for (std::size_t i = 0; i < contents.entries.size(); ++i) {
        if (i == 0) flow.new_page();
        entry_block(flow, contents.entries[i], crops[i], resolution(request), several_sources, font);
    }
    footers(pages, request, font);
    return pages;
}

}  // namespace tesmira::report
