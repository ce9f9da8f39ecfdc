/*
 * Runs every pair of a comparison through one shared PagePipeline. add stages each pair in its own
 * numbered subfolder and queues its page jobs at once; take_all later takes the pages in the order
 * the pairs were added, handing each pair to the sink once all its pages are in. The staged pairs
 * and their PairImages sit in deques that the queued jobs refer to.
 */
#include "conductor/pair_run.hpp"

#include <future>
#include <optional>
#include <system_error>

#include "common/allocator.hpp"
#include "common/termination.hpp"
#include "common/threads.hpp"
#include "conductor/compared_copies.hpp"
#include "conductor/page_budget.hpp"

namespace tesmira::conductor {

PairRun::PairRun(const Json& settings, const std::filesystem::path& folder)
    : settings_(settings), folder_(folder), pipeline_({}, choose_budget()) {}

void PairRun::add(const PdfPair& files, std::string before_name, std::string after_name, RefusalNaming naming) {
    StagedPair& pair = staged_.emplace_back();
    pair.before_name = std::move(before_name);
    pair.after_name = std::move(after_name);
    // The slot's folder is numbered by the pairs staged so far, 1 for the first.
    stage_pair(pair, files, folder_ / std::to_string(staged_.size()), settings_, naming);
    PairImages& images = images_.emplace_back(pair.before_name, pair.after_name, settings_);
    pipeline_.add(page_jobs(pair.before, pair.after, pair.valid, pair.proofs, images, pair.copies));
}

void PairRun::keep_compared_copies() const {
    for (const StagedPair& pair : staged_) keep_compared_pair(pair.before_name, pair.before, pair.after);
}

int PairRun::total_pages() const {
    int total = 0;
    for (const StagedPair& pair : staged_) total += pair.valid.pages;
    return total;
}

void PairRun::remove_copies() const noexcept {
    std::error_code ignored;
    for (const StagedPair& pair : staged_)
        for (const std::filesystem::path* copy : {&pair.before, &pair.after}) std::filesystem::remove(*copy, ignored);
}

void PairRun::take_all(const PairSink& take, const Progress& progress, const Position& position) {
    int completed = 0;
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        const StagedPair& pair = staged_[i];
        // Pairs are counted from 1, and completed holds the pages of the pairs before this one,
        // e.g. 12 when the first pair had 12 pages.
        const int index = int(i) + 1;
        images_[i].take_pages(
            pipeline_, pair.valid.pages, [&](int page) { return position(pair, index, completed, page); }, progress);
        // After the last page no page takes pooled memory or reads a copy again: both go while
        // the last pair is bound.
        std::optional<ReleasedPool> released;
        std::future<void> copies_removed;
        // Only for the last pair; both the released pool and the removal's future live until take
        // returns, at the end of this iteration.
        if (i + 1 == staged_.size()) {
            released.emplace();
            copies_removed = started_or_deferred([this] { remove_copies(); });
        }
        take(images_[i].release(pair.before_name));
        completed += pair.valid.pages;
    }
    check_termination();
}

}  // namespace tesmira::conductor
