#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/copy_names.hpp"
#include "common/json.hpp"
#include "conductor/pair_validation.hpp"
#include "conductor/pairing.hpp"
#include "pdf/page_identity.hpp"

namespace tesmira::conductor {

// One pair copied privately and checked there, so that a file changed or replaced meanwhile
// cannot reach the comparison. It stays where it is made: the page jobs refer to it.
struct StagedPair {
    std::string before_name, after_name;  // the names it goes by in the band, the reports and the PDFs' names
    std::filesystem::path before, after;  // the private copies
    CopyNames copies;                     // failures while reading the copies name the originals
    ValidPair valid;
    std::vector<pdf::PagePair> proofs;  // the pages proven to draw alike, and those drawn on their plates
};

// How a refusal of the pair's check is told: as it is, or after the old file's name ("a.pdf: …"),
// as a run of several pairs tells which pair it refused.
enum class RefusalNaming { plain, old_file };

// The one staging step of a run: copies `files` (old, new) into `slot`, a new folder, as
// "before.pdf" and "after.pdf", both at the same time (failures name the originals as given),
// then checks the copies (validate_pair) and reads what their pages' graphs prove, also at the
// same time. `pair.before_name` and `pair.after_name` are the caller's to set.
void stage_pair(StagedPair& pair, const PdfPair& files, const std::filesystem::path& slot, const Json& settings,
                RefusalNaming naming);

}  // namespace tesmira::conductor
