/*
 * Stages a pair of PDFs in a private folder. stage_pair sets the two copy paths, and copy_pair
 * copies both originals and records which original each copy stands for. check_pair then validates
 * the copies and reads their page pairs. The paths must be set before copying, because copy_pair
 * writes to them.
 */
#include "conductor/staged_pair.hpp"

#include "common/at_once.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/termination.hpp"
#include "conductor/failure_message.hpp"

namespace tesmira::conductor {
namespace {

void copy_pair(StagedPair& pair, const PdfPair& files) {
    at_once([&] { copy_content(files.first, pair.before); }, [&] { copy_content(files.second, pair.after); });
    // The copies are recorded only after both copies succeed, so later read failures name the
    // original files.
    pair.copies.add(pair.before, files.first);
    pair.copies.add(pair.after, files.second);
}

void check_pair(StagedPair& pair, const Json& settings) {
    // The digests read every stream of both files: as long as the checks, or longer, so beside them.
    std::tie(pair.valid, pair.proofs) =
        at_once([&] { return pair.copies.run([&] { return validate_pair(pair.before, pair.after, settings); }); },
                [&] { return pdf::page_pairs(pair.before, pair.after); });
}

}  // namespace

void stage_pair(StagedPair& pair, const PdfPair& files, const std::filesystem::path& slot, const Json& settings,
                RefusalNaming naming) {
    check_termination();
    std::filesystem::create_directory(slot);
    pair.before = slot / "before.pdf";
    pair.after = slot / "after.pdf";
    copy_pair(pair, files);
    // A plain refusal leaves check_pair's exception untouched.
    if (naming == RefusalNaming::plain) return check_pair(pair, settings);
    try {
        check_pair(pair, settings);
    } catch (const std::exception& error) {
        // A machine failure is passed on as it is, without the file name.
        if (is_machine_failure(error)) throw;
        // For example, before_name "a.pdf" and the error "X" become "a.pdf: X".
        throw UserError(pair.before_name + ": " + error.what());
    }
}

}  // namespace tesmira::conductor
