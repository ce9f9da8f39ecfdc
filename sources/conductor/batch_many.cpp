/*
 * Compares several old and new PDFs that match_files pairs up. A single pair goes to batch
 * unchanged. Otherwise the sizes of all the files are checked, every pair is staged in one PairRun
 * in a staging folder, and progress counts pages across all the files while also naming the
 * current file and its own page.
 */
#include "conductor/batch_many.hpp"

#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/input_limits.hpp"
#include "conductor/batch.hpp"
#include "conductor/pair_run.hpp"
#include "conductor/pairing.hpp"

namespace tesmira::conductor {
namespace {

void check_sizes(const std::vector<PdfPair>& pairs) {
    std::vector<std::filesystem::path> paths;
    for (const auto& [old_path, new_path] : pairs) paths.insert(paths.end(), {old_path, new_path});
    const InputSizes sizes = measure_inputs(paths);
    // A refused file is named before the total is looked at, so its message wins when both limits
    // are exceeded.
    if (sizes.refused) throw UserError("各PDFは60MB以内にしてください: " + sizes.refused->filename().string());
    if (sizes.total > MAX_TOTAL_BYTES)
        throw UserError("新旧PDFの合計は2GB以内にしてください。分けて検版してください。");
}

}  // namespace

void batch_many(const std::vector<std::filesystem::path>& before, const std::vector<std::filesystem::path>& after,
                const Json& settings, const PairSink& take, const Progress& progress) {
    const std::vector<PdfPair> pairs = match_files(before, after);
    // A lone pair takes the single-pair path, which names it by its resolved files and does no
    // size check of its own here.
    if (pairs.size() == 1) return batch(pairs[0].first, pairs[0].second, settings, take, progress);
    check_sizes(pairs);

    TemporaryFolder staging(STAGING_FOLDER);
    {
        PairRun run(settings, staging.path());
        // Among several, a pair goes by its files' names as given, and a refusal names its old file.
        for (const PdfPair& files : pairs)
            run.add(files, files.first.filename().string(), files.second.filename().string(), RefusalNaming::old_file);
        run.keep_compared_copies();
        const int total = run.total_pages(), file_total = int(pairs.size());
        progress("start", Json{{"total", total}, {"files", file_total}});
        run.take_all(take, progress, [&](const StagedPair& pair, int index, int completed, int page) {
            // completed is the pages of the earlier files: page 3 of the second file, after a
            // 10-page first file, reports page 13 with file_page 3.
            return Json{{"page", completed + page},
                        {"total", total},
                        {"name", pair.before_name},
                        {"file_index", index},
                        {"file_total", file_total},
                        {"file_page", page},
                        {"file_pages", pair.valid.pages}};
        });
    }
    staging.remove();
}

}  // namespace tesmira::conductor
