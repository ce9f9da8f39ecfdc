#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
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

// Starts `program` in `process` with `arguments`, in the environment the worker gets, its output
// discarded; `finished(exitCode, crashed)` is called in `context` once it has ended, or with -1
// when it could not start.
void startHelper(QProcess& process, QObject* context, const QString& program, const QStringList& arguments,
                 std::function<void(int exitCode, bool crashed)> finished);

}  // namespace tesmira::app
