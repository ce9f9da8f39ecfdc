#pragma once
// tesmira-compare --report FILE: the change report of the run, as the window saves it, without
// an operator's marks.
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/json.hpp"
#include "conductor/compare_inputs.hpp"

namespace tesmira::conductor {

class CompareReport {
public:
    // Before the run: refuses a FILE that exists or whose folder does not, and has the run keep
    // the PDFs it compares in a private folder of this object's, for the report's pictures.
    // A run whose result folder is not kept (no --output) has the report name none.
    CompareReport(const std::string& file, bool results_kept);

    // Each event of the run; the report is made from its "complete".
    void take(const std::string& event, const Json& fields);

    // After the run: writes the report of the pairs compared among `items` with the run's
    // normalized `settings`, whole or not at all, never in place of another file.
    void write(const std::vector<CompareItem>& items, const Json& settings) const;

private:
    std::filesystem::path file_;
    TemporaryFolder copies_;
    bool results_kept_;
    std::string started_at_;
    Json run_;
};

}  // namespace tesmira::conductor
