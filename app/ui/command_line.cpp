/*
 * Turns the program's arguments into StartFiles and hands those to the ProofModel. readCommandLine
 * first rewrites list-style --before and --after arguments into one option per value, then parses
 * them with a Parser and splits the positional paths with openedFiles. It refuses empty lists and
 * a --review mixed with PDFs, with a message on standard error. Help and version are detected
 * earlier from the raw argv, before any display exists, and printed by showHelpOrVersion.
 * addStartFiles then passes the old side, the new side, the either-side files and the review
 * folder to the model in that order.
 */
#include "app/ui/command_line.hpp"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstring>

#include "app/model/proof_model.hpp"

namespace tesmira::ui {
namespace {

// These names are shared by the parser's options and by the list rewriting, so the two stay in
// step.
const QString BEFORE = QStringLiteral("before"), AFTER = QStringLiteral("after"), REVIEW = QStringLiteral("review");

// The parser with the program's options; `help` and `version` for the two standard ones.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help, version;

    // The help and version options are kept so callers can tell them apart. Each positional
    // argument's third string is its syntax in the usage line, with "[OLD.pdf NEW.pdf]" split over
    // two.
    Parser() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        parser.setApplicationDescription(
            QStringLiteral("Compares the old and the new version of print-ready PDFs page by page and outlines each "
                           "change in red.\nOpens the window with the files given added to the old and the new side."));
        parser.addOption(
            {BEFORE, QStringLiteral("Adds FILE and the files after it to the old side."), QStringLiteral("FILE")});
        parser.addOption(
            {AFTER, QStringLiteral("Adds FILE and the files after it to the new side."), QStringLiteral("FILE")});
        parser.addOption({REVIEW,
                          QStringLiteral("Shows the past run whose results are in FOLDER again, with the marks and "
                                         "comments of its review."),
                          QStringLiteral("FOLDER")});
        parser.addPositionalArgument(
            QStringLiteral("OLD.pdf"), QStringLiteral("The old PDF."), QStringLiteral("[OLD.pdf"));
        parser.addPositionalArgument(
            QStringLiteral("NEW.pdf"), QStringLiteral("The new PDF."), QStringLiteral("NEW.pdf]"));
        parser.addPositionalArgument(QStringLiteral("FILE.pdf"),
                                     QStringLiteral("One PDF, or more than two: added to the first side without "
                                                    "files, the old one, then the new one."),
                                     QStringLiteral("[FILE.pdf...]"));
    }
};

// Both "--before" and "-before" count. "--before=A" does not, so it passes through unchanged.
bool isListOption(const QString& argument) {
    for (const QString& name : {BEFORE, AFTER})
        if (argument == QStringLiteral("--") + name || argument == u'-' + name) return true;
    return false;
}

// "--before A B" as "--before A --before B": the parser takes one value an option.
QStringList withListsSpelledOut(const QStringList& arguments) {
    // For example, "--before A B --after C" becomes "--before A --before B --after C". A trailing
    // "--before" with no value becomes "--before=", which readCommandLine then refuses.
    QStringList spelled;
    QString list;              // the list option whose values follow, if any
    bool listHasValue = true;  // a list option without a value gets an empty one, refused below
    const auto endList = [&] {
        if (!listHasValue) spelled << list + u'=';
        list.clear();
        listHasValue = true;
    };
    for (const QString& argument : arguments) {
        // A lone "-" is taken as a value, not as an option.
        const bool option = argument.startsWith(u'-') && argument != u"-";
        // Any option ends the open list. A list option that got no value leaves its empty form
        // behind.
        if (option) endList();
        if (isListOption(argument)) {
            list = argument;
            listHasValue = false;
        } else if (!option && !list.isEmpty()) {
            spelled << list << argument;
            listHasValue = true;
        } else {
            spelled << argument;
        }
    }
    // This closes a list option that ends the arguments.
    endList();
    return spelled;
}

QList<QUrl> fileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    // Relative paths are resolved against the current working folder.
    for (const QString& path : paths) urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return urls;
}

// Prints "program: message" and a hint to ask for help.
void refuse(const QString& message) {
    const QString program = QCoreApplication::applicationName();
    std::fprintf(stderr,
                 "%s: %s\nTry '%s --help' for more information.\n",
                 qPrintable(program),
                 qPrintable(message),
                 qPrintable(program));
}

}  // namespace

bool asksForHelpOrVersion(int argc, char** argv) {
    // Everything after "--" is positional, so a "--help" there is a file name. Only exact
    // spellings match.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    }
    return false;
}

void showHelpOrVersion(const QStringList& arguments) {
    Parser parser;
    parser.parser.process(arguments);  // prints and exits for --help and --version
    // Also exits 0 if process returns without printing.
    std::exit(0);
}

std::optional<StartFiles> readCommandLine(const QStringList& arguments) {
    Parser parser;
    // parse is used rather than process, so a wrong command line goes through refuse and returns
    // nothing instead of Qt exiting the program.
    if (!parser.parser.parse(withListsSpelledOut(arguments))) {
        refuse(parser.parser.errorText());
        return std::nullopt;
    }
    // Positional files come first and option values are appended after them, so "OLD NEW --before
    // X" gives an old side of OLD then X.
    StartFiles files = openedFiles(parser.parser.positionalArguments());
    files.before.append(parser.parser.values(BEFORE));
    files.after.append(parser.parser.values(AFTER));
    // An empty value comes from "--before=" or from the rewriting of a list option that had no
    // FILE.
    if (files.before.contains(QString()) || files.after.contains(QString())) {
        refuse(QStringLiteral("--before and --after need at least one FILE"));
        return std::nullopt;
    }
    if (parser.parser.isSet(REVIEW)) {
        // If --review is given more than once, the last one wins. Any PDF on any side makes the
        // command line wrong.
        files.review = parser.parser.values(REVIEW).last();
        if (files.review.isEmpty() || !files.before.isEmpty() || !files.after.isEmpty() ||
            !files.eitherSide.isEmpty()) {
            refuse(QStringLiteral("--review takes one FOLDER and no PDF files"));
            return std::nullopt;
        }
    }
    return files;
}

StartFiles openedFiles(const QStringList& paths) {
    // Exactly two paths give one per side. None gives all empty lists, and one or three or more go
    // to eitherSide.
    if (paths.size() == 2) return {{paths[0]}, {paths[1]}, {}};
    return {{}, {}, paths};
}

void addStartFiles(app::ProofModel& model, const StartFiles& files) {
    // Both sides are added; the first refusal stays shown, as a later side's success would
    // otherwise clear it before anyone could read it.
    std::optional<QString> refusal;
    // The old side is added first, then the new one. The bool tells select which side the files
    // are for.
    for (const auto& [paths, beforeSide] : {std::pair{files.before, true}, std::pair{files.after, false}}) {
        if (paths.isEmpty()) continue;
        model.select(fileUrls(paths), beforeSide);
        // Only the first error is kept. error() returning nothing leaves refusal unset, so a later
        // refusal can still be recorded.
        if (!refusal) refusal = model.error();
    }
    if (!files.eitherSide.isEmpty()) {
        // These files go in after both sides have had their files, so they land on whichever side
        // is still without files.
        model.selectOnEmptySide(fileUrls(files.eitherSide));
        if (!refusal) refusal = model.error();
    }
    if (!files.review.isEmpty()) model.openReview(QFileInfo(files.review).absoluteFilePath());
    // The first refusal is set again, because a later selection or the review may have replaced or
    // cleared the model's error.
    if (refusal) model.setError(refusal);
}

}  // namespace tesmira::ui
