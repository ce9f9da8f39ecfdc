// Marks a run's changes as the window does: applies the "complete" event in the file given
// first, then sets each mark given after it ("ROW=MARK" or "ROW=MARK=COMMENT", MARK as the
// review file writes it), one write of the review each. With --wait it then writes "marked" on
// standard output and waits to be killed. The review tests kill it during a write and after.
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <thread>

#include "app/model/proof_model.hpp"

using namespace tesmira::app;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool wait = arguments.removeAll(QStringLiteral("--wait")) > 0;
    if (arguments.isEmpty()) return 2;
    QFile event(arguments.takeFirst());
    if (!event.open(QIODevice::ReadOnly)) return 2;
    ProofModel model;
    model.receive(tesmira::Json::parse(event.readAll().toStdString()));
    for (const QString& argument : arguments) {
        const QStringList parts = argument.split(QLatin1Char('='));
        const std::optional<Mark> mark = markNamed(parts.value(1));
        if (parts.size() < 2 || !mark) return 2;
        model.setMark(parts[0].toLongLong(), *mark);
        if (parts.size() > 2) model.setComment(parts[0].toLongLong(), parts.mid(2).join(QLatin1Char('=')));
    }
    if (!wait) return 0;
    std::puts("marked");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
