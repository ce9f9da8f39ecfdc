/*
 * Compares one old and one new PDF: it stages the pair in a temporary job folder, sends a start
 * event with the page total, then passes each compared page to the sink with its page number, and
 * finally removes the folder.
 */
#include "conductor/batch.hpp"

#include "common/files.hpp"
#include "conductor/pair_run.hpp"

namespace tesmira::conductor {

void batch(const std::filesystem::path& before, const std::filesystem::path& after, const Json& settings,
           const PairSink& take, const Progress& progress) {
    TemporaryFolder job_folder(JOB_FOLDER);
    {
        PairRun run(settings, job_folder.path());
        // One pair goes by the names of the files its paths lead to, links followed.
        run.add({before, after},
                resolved(before).filename().string(),
                resolved(after).filename().string(),
                RefusalNaming::plain);
        run.keep_compared_copies();
        const int pages = run.total_pages();
        progress("start", Json{{"total", pages}});
        run.take_all(take, progress, [&](const StagedPair&, int, int, int page) {
            return Json{{"page", page}, {"total", pages}};
        });
    }
    // Reached only after the inner block has ended, so the PairRun is destroyed before its folder
    // is removed.
    job_folder.remove();
}

}  // namespace tesmira::conductor
