#include "report/change_crops.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

#include "common/name_form.hpp"
#include "common/threads.hpp"
#include "common/unicode.hpp"
#include "engine/compare.hpp"
#include "engine/render.hpp"

namespace tesmira::report {
namespace {

// Pages drawn at a time: a pair of 300-dpi A4 pages for the press takes up to about 180 MB
// while it is drawn; two at a time keep a 20-page report well within a second.
constexpr unsigned MAX_PAGES_AT_ONCE = 2;

// The longest failure's message an entry gives.
constexpr std::size_t MAX_REASON_BYTES = 600;

const char* const NO_COPIES = "比較したPDFが残っていないため、この変更の画像はありません。";
const char* const NO_PLACE = "変更の位置が分からないため、この変更の画像はありません。";
const char* const NOT_DRAWN = "変更前・変更後のページを描画できませんでした。";

int pixels(double millimetres, double dpi) { return int(std::lround(millimetres * dpi / 25.4)); }

// One extent of the area: [low, low + length) around [from, from + size) within [0, limit).
std::pair<int, int> span_around(int from, int size, int margin, int least, int limit) {
    int length = std::min(std::max(size + 2 * margin, least), limit);
    int low = from + size / 2 - length / 2;
    low = std::clamp(low, 0, limit - length);
    return {low, length};
}

// The entries on one page of one pair, in their order.
struct PageGroup {
    std::string source_name;
    std::int64_t page = 0;
    std::vector<std::size_t> entries;
};

std::vector<PageGroup> page_groups(const std::vector<ChangeEntry>& entries) {
    std::vector<PageGroup> groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ChangeEntry& entry = entries[i];
        if (groups.empty() || groups.back().source_name != entry.source_name || groups.back().page != entry.page)
            groups.push_back({entry.source_name, entry.page, {}});
        groups.back().entries.push_back(i);
    }
    return groups;
}

// The pair's folder among the copies, when the old file's name can be one.
std::optional<std::filesystem::path> pair_folder(const std::optional<std::filesystem::path>& copies,
                                                 const std::string& source_name) {
    const std::string name = name_bytes(source_name);
    if (!copies || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path folder = *copies / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / "before.pdf", error) ||
        !std::filesystem::is_regular_file(folder / "after.pdf", error))
        return std::nullopt;
    return folder;
}

ChangeCrops missing(std::string why) { return {{}, {}, {}, std::move(why)}; }

ChangeCrops cut(const ChangeEntry& entry, const cv::Mat& before, const cv::Mat& after, double dpi) {
    const cv::Rect change = entry.box - cv::Point(engine::CANVAS_MARGIN, engine::CANVAS_MARGIN);
    const cv::Rect page({0, 0}, before.size());
    if (change.empty() || (change & page).empty()) return missing(NO_PLACE);
    const cv::Rect area = crop_area(change & page, before.size(), dpi);
    return {before(area).clone(), after(area).clone(), (change & page) - area.tl(), {}};
}

// The crops of one page's entries into `crops`.
void cut_page(const PageGroup& group, const std::vector<ChangeEntry>& entries,
              const std::optional<std::filesystem::path>& copies, double dpi, std::vector<ChangeCrops>& crops) {
    const std::optional<std::filesystem::path> folder = pair_folder(copies, group.source_name);
    const auto each = [&](auto&& make) {
        for (std::size_t i : group.entries) crops[i] = make(entries[i]);
    };
    if (!folder) return each([](const ChangeEntry&) { return missing(NO_COPIES); });
    if (group.page < 1 || group.page > std::numeric_limits<int>::max())
        return each([](const ChangeEntry&) { return missing(NOT_DRAWN); });
    try {
        const auto pages = engine::render_pages(*folder / "before.pdf", *folder / "after.pdf", int(group.page), dpi);
        const auto& before = pages.first.pixels;
        const auto& after = pages.second.pixels;
        if (before.size() != after.size()) return each([](const ChangeEntry&) { return missing(NOT_DRAWN); });
        each([&](const ChangeEntry& entry) { return cut(entry, before, after, dpi); });
    } catch (const std::exception& failure) {
        // The failure's own words, cut where a hostile page makes them long.
        const std::string why = std::string(NOT_DRAWN) + " " + cut_utf8(failure.what(), MAX_REASON_BYTES);
        each([&](const ChangeEntry&) { return missing(why); });
    }
}

// Threads joined however their scope ends.
struct Helpers {
    std::vector<std::thread> threads;
    ~Helpers() {
        for (std::thread& thread : threads) thread.join();
    }
};

}  // namespace

cv::Rect crop_area(const cv::Rect& change, const cv::Size& page, double dpi) {
    const int margin = pixels(5, dpi);
    const auto [x, width] = span_around(change.x, change.width, margin, pixels(40, dpi), page.width);
    const auto [y, height] = span_around(change.y, change.height, margin, pixels(24, dpi), page.height);
    return {x, y, width, height};
}

std::vector<ChangeCrops> cut_crops(const std::vector<ChangeEntry>& entries,
                                   const std::optional<std::filesystem::path>& copies, double dpi) {
    std::vector<ChangeCrops> crops(entries.size());
    const std::vector<PageGroup> groups = page_groups(entries);
    std::atomic<std::size_t> next{0};
    // A failure that is no std::exception (a termination request) ends the work and passes on.
    std::exception_ptr stopped;
    std::atomic<bool> stopping{false};
    const auto work = [&](std::size_t) {
        try {
            for (std::size_t g; !stopping && (g = next++) < groups.size();)
                cut_page(groups[g], entries, copies, dpi, crops);
        } catch (...) {
            if (!stopping.exchange(true)) stopped = std::current_exception();
        }
    };
    const std::size_t at_once = std::clamp<std::size_t>(
        std::min(std::thread::hardware_concurrency(), MAX_PAGES_AT_ONCE), 1, std::max<std::size_t>(groups.size(), 1));
    {
        Helpers helpers;
        start_threads(helpers.threads, at_once - 1, work);
        work(0);
    }
    if (stopped) std::rethrow_exception(stopped);
    return crops;
}

}  // namespace tesmira::report
