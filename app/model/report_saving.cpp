// The change report of the results: saved by its helper into the result folder.
#include <exception>

#include "app/model/file_names.hpp"
#include "app/model/proof_model.hpp"

namespace tesmira::app {

// Saving needs an output folder and results, and is refused while a run or another save is under
// way, so at most one save is in flight.
bool ProofModel::canSaveReport() const {
    return !running_ && !savingReport_ && output_.has_value() && !results_.isEmpty();
}

void ProofModel::saveReport() {
    if (!canSaveReport()) return;
    QString failure;
    bool started = false;
    // A throw while building the request or starting the save ends like a save that returned
    // false, with its message as the failure.
    try {
        const ReportRequest request = report_.request(views_.folder(), read_review_marks(reviewMarks()));
        started = report_.save(request, filePath(*output_), failure);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!started) {
        setError(QStringLiteral("レポートを保存できませんでした: ") + failure);
        return;
    }
    // Set only once the save has started; reportEnded clears it.
    publish(savingReport_, true);
}

void ProofModel::reportEnded(const std::optional<QString>& path, const QString& failure) {
    publish(savingReport_, false);
    // No path means the save failed, and failure holds the reason.
    if (!path) {
        setError(QStringLiteral("レポートを保存できませんでした: ") + failure);
        return;
    }
    emit reportSaved(*path);
}

}  // namespace tesmira::app
