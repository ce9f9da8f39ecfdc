#pragma once
#include <QString>

class QProcess;

namespace tesmira::app {

// The path of one of the package's helper programs ("TesmiraWorker", "tesmira-page-views",
// "tesmira-report"): in "libexec/tesmira" beside the application's "bin" folder, installed and
// in the build tree.
QString helperPath(const QString& program);

// Destroys a helper's process object once the helper has exited; one still running is
// abandoned to run on, so that it can remove what it has half made itself (destroying a running
// QProcess would kill it with SIGKILL).
void releaseProcess(QProcess* process);

}  // namespace tesmira::app
