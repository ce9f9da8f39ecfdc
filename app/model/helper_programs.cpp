/*
 * Finds the package's helper programs relative to the application's folder and runs them as child
 * processes with the worker's environment, reporting each one's end through a single callback.
 * releaseProcess() disposes of a process object without killing a helper that is still running.
 */
#include "app/model/helper_programs.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QProcess>

#include "app/model/worker_command.hpp"
#include "common/install_layout.hpp"

namespace tesmira::app {

QString helperPath(const QString& program) {
    const QString helpers = QString::fromUtf8(PROGRAMS_TO_HELPERS.data(), PROGRAMS_TO_HELPERS.size());
    // cleanPath folds any "." and ".." segments of the joined path.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + helpers + u'/' + program);
}

void releaseProcess(QProcess* process) {
    if (!process) return;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Unparented so that destroying its former parent cannot destroy, and so kill, the running
    // helper.
    process->setParent(nullptr);
    // Kept reachable for the rest of the process, so that leak checkers see no lost object.
    static QList<QProcess*>* abandoned = new QList<QProcess*>;
    abandoned->append(process);
}

void startHelper(QProcess& process, QObject* context, const QString& program, const QStringList& arguments,
                 std::function<void(int exitCode, bool crashed)> finished) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(workerEnvironment());
    process.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&process, &QProcess::finished, context, [finished](int exitCode, QProcess::ExitStatus status) {
        finished(exitCode, status == QProcess::CrashExit);
    });
    // Only a failure to start becomes finished(-1, false); other errors are not reported here.
    QObject::connect(&process, &QProcess::errorOccurred, context, [finished](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finished(-1, false);
    });
    process.start();
}

}  // namespace tesmira::app
