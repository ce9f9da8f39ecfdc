#pragma once
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "common/json.hpp"
#include "conductor/compared_run.hpp"
#include "conductor/events.hpp"
#include "conductor/page_pipeline.hpp"
#include "conductor/pair_images.hpp"
#include "conductor/staged_pair.hpp"

namespace tesmira::conductor {

// The pairs of one comparison, one or many: each staged (stage_pair) in a slot of its own in
// `folder`, its pages put into the one pipeline as soon as it is checked, so that the processors
// compare while later pairs are still copied and checked, and from the first page of the run to
// the last, also where one file ends and the next begins. `folder` is an existing private
// folder, `settings` are normalized.
class PairRun {
public:
    PairRun(const Json& settings, const std::filesystem::path& folder);

    // Stages the next pair under the names given and adds its pages to the pipeline.
    void add(const PdfPair& files, std::string before_name, std::string after_name, RefusalNaming naming);

    // Keeps every pair's copies for the window's views (keep_compared_pair): once all are accepted.
    void keep_compared_copies() const;

    int total_pages() const;

    // The fields of a page's "progress": of page `page` of `pair`, the `index`-th pair (from 1),
    // after the `completed` pages of the pairs before it.
    using Position = std::function<Json(const StagedPair& pair, int index, int completed, int page)>;

    // Every pair's pages in order, "progress" page after page, each pair taken once complete.
    void take_all(const PairSink& take, const Progress& progress, const Position& position);

private:
    // The copies, no longer read once every page is compared; the folder's removal reports any
    // that could not be removed here.
    void remove_copies() const noexcept;

    Json settings_;
    std::filesystem::path folder_;
    // Deques, so that adding a pair moves none that the pipeline's jobs refer to; both outlive
    // the pipeline, which joins its jobs when it goes.
    std::deque<StagedPair> staged_;
    std::deque<PairImages> images_;
    PagePipeline pipeline_;
};

}  // namespace tesmira::conductor
