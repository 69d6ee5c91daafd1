// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "commandline.h"

#include "commands.h"
#include "groupingmode.h"
#include "nativepath.h"
#include "output.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

// The same three words pick the command in run(), head its usage line in the help and fill the
// hint after a usage error, so a renamed command changes in all three places at once.
const QString Sort = QStringLiteral("sort");
const QString Runs = QStringLiteral("runs");
const QString Undo = QStringLiteral("undo");

// The match is exact and minds case. A folder that is itself called "sort" has to be typed as
// "./sort" to open in the window.
bool isCommand(const QString &word)
{
    return word == Sort || word == Runs || word == Undo;
}

// Why a folder cannot be read; empty when it can.
QString unreadable(const QString &folder)
{
    std::error_code ec;
    const fs::path native = nativePath(folder);
    // The system's reason comes first when there is one. A path that exists but is a plain file
    // leaves ec clear, and only then do the fixed words stand in.
    if (!fs::is_directory(native, ec))
        return ec ? QString::fromStdString(ec.message()) : QStringLiteral("not a folder");
    // Being a folder is not enough: one without read permission passes the check above and fails
    // only when its listing is opened.
    fs::directory_iterator it(native, ec);
    return ec ? QString::fromStdString(ec.message()) : QString();
}

// Adds no line end, so the text has to bring its own. The bytes go out as UTF-8 whatever the
// locale is.
void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Returns the status too, so a caller can report and leave in one statement. With the command
// "sort" the second line reads "Try 'frondel sort --help'."; without a command it reads "Try
// 'frondel --help'."
int usageError(const QString &text, const QString &command = {})
{
    Output(false).error(text);
    Output(false).error(QStringLiteral("Try 'frondel %1--help'.")
                            .arg(command.isEmpty() ? QString() : command + QLatin1Char(' ')));
    return Usage;
}

// The parser's common part: --help and the command word, with a description.
void setUp(QCommandLineParser &parser, const QString &description, const QString &command)
{
    parser.setApplicationDescription(description);
    // Makes "-json" mean the same as "--json"; by default Qt would read it as the four short
    // options j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    // This entry serves the help text only. The parser does not take the word out of the
    // arguments, so the callers find the command at position 0 and count it in their size checks.
    if (!command.isEmpty())
        parser.addPositionalArgument(command, QStringLiteral("The command."), command);
}

// Parses args; false after the message (or the help) when the command should not go on, with
// the status in status.
bool parse(QCommandLineParser &parser, const QStringList &args, const QString &command, int &status)
{
    // parse() only reports failure, where process() would print and end the program itself. That
    // keeps the wording and the exit status here, but also means that help and version must be
    // acted on by hand.
    if (!parser.parse(args)) {
        // Qt's words are a sentence ("Unknown option 'x'."); the program's own are not.
        QString text = parser.errorText();
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        // "Unknown option 'x'." ends up as "unknown option 'x'". The test of the second letter
        // leaves a text that opens with an abbreviation in capitals as it is.
        if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
            text[0] = text[0].toLower();
        status = usageError(text, command);
        return false;
    }
    // Comes before any caller counts its arguments, so "frondel sort --help" works without SOURCE
    // and DESTINATION.
    if (parser.isSet(QStringLiteral("help"))) {
        // The usage line names the program as it is typed, not where it was found.
        QString help = parser.helpText();
        const QString called = QCoreApplication::arguments().value(0);
        // The 7 is the length of "Usage: ", so "Usage: /usr/bin/frondel [options]" becomes "Usage:
        // frondel [options]". A help text that opens in another way is left alone.
        if (!called.isEmpty() && help.startsWith(QStringLiteral("Usage: ") + called))
            help.replace(7, called.size(), QStringLiteral("frondel"));
        printOut(help);
        status = Done;
        return false;
    }
    return true;
}

// Every argument is checked before sort() is called, so a mistyped command line ends with the
// Usage status and no run is begun.
int runSort(const QStringList &args)
{
    QCommandLineParser parser;
    setUp(parser,
          QStringLiteral("Sorts the picture files of SOURCE into group folders inside the folder "
                         "\"Frondel\" in DESTINATION, as the window's Source, Destination and "
                         "Organizer do. The run can be undone with 'frondel undo'."),
          Sort);
    parser.addPositionalArgument(QStringLiteral("SOURCE"),
                                 QStringLiteral("The folder whose files are sorted."));
    parser.addPositionalArgument(QStringLiteral("DESTINATION"),
                                 QStringLiteral("The folder the \"Frondel\" folder goes into."));
    const QCommandLineOption by(
        QStringLiteral("by"),
        QStringLiteral("Group by the name before its number (num, the default), by the first "
                       "letters of the name (len) or by the day each picture was taken (date)."),
        QStringLiteral("num|len|date"), QStringLiteral("num"));
    const QCommandLineOption length(
        QStringLiteral("length"),
        QStringLiteral("The length setting, 0 to 8, as the window's slider (default 0)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Print the plan (each file and its group, the folders that would be "
                       "made) and change nothing."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per line (see frondel(1))."));
    parser.addOptions({by, length, dryRun, json});
    int status = Done;
    if (!parse(parser, args, Sort, status))
        return status;
    const QStringList pos = parser.positionalArguments();
    // Three, because the command word counts: "sort A B" gives sort, A and B.
    if (pos.size() != 3)
        return usageError(pos.size() < 3 ? QStringLiteral("sort needs SOURCE and DESTINATION")
                                         : QStringLiteral("too many arguments"),
                          Sort);
    // A quoted but empty argument, such as an unset shell variable, still counts as one and passes
    // the size check above.
    if (pos[1].isEmpty() || pos[2].isEmpty())
        return usageError(QStringLiteral("sort needs SOURCE and DESTINATION, not an empty name"),
                          Sort);

    SortRequest request;
    request.source = pos[1];
    request.destination = pos[2];
    request.mode = GroupingMode::byKey(parser.value(by));
    if (!request.mode)
        return usageError(
            QStringLiteral("--by takes num, len or date, not '%1'").arg(parser.value(by)), Sort);
    bool ok = false;
    request.length = parser.value(length).toInt(&ok);
    // toInt() gives 0 for text that is no number, and 0 is a valid length, so ok has to be tested
    // as well: "x" is refused by ok, "9" by the range.
    if (!ok || request.length < 0 || request.length > 8)
        return usageError(QStringLiteral("--length takes a number from 0 to 8, not '%1'")
                              .arg(parser.value(length)),
                          Sort);
    request.dryRun = parser.isSet(dryRun);
    Output out(parser.isSet(json));
    // Both folders must already exist, for a dry run too. The source is tried first, and only the
    // first failure is reported.
    for (const QString &folder : {request.source, request.destination}) {
        const QString why = unreadable(folder);
        if (!why.isEmpty()) {
            out.error(QStringLiteral("cannot read the folder %1: %2").arg(folder, why));
            return Usage;
        }
    }
    return sort(request, out);
}

int runRuns(const QStringList &args)
{
    QCommandLineParser parser;
    setUp(parser,
          QStringLiteral("Lists the remembered runs, newest first, as the window's list of runs "
                         "does."),
          Runs);
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per line (see frondel(1))."));
    parser.addOption(json);
    int status = Done;
    if (!parse(parser, args, Runs, status))
        return status;
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("too many arguments"), Runs);
    Output out(parser.isSet(json));
    return listRuns(out);
}

int runUndo(const QStringList &args)
{
    QCommandLineParser parser;
    setUp(parser,
          QStringLiteral("Moves the files of a run back where they came from, as the window's "
                         "Undo does. Runs are undone newest first."),
          Undo);
    parser.addPositionalArgument(
        QStringLiteral("RUN"),
        QStringLiteral("The run's number in 'frondel runs' (1 is the newest); by default the "
                       "newest run not yet undone."),
        QStringLiteral("[RUN]"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per line (see frondel(1))."));
    parser.addOption(json);
    int status = Done;
    if (!parse(parser, args, Undo, status))
        return status;
    const QStringList pos = parser.positionalArguments();
    if (pos.size() > 2)
        return usageError(QStringLiteral("too many arguments"), Undo);
    // 0 stands for "no RUN given". It cannot be typed, since a number below 1 is refused here, so
    // undo() can tell the two apart.
    int number = 0;
    if (pos.size() == 2) {
        bool ok = false;
        number = pos[1].toInt(&ok);
        if (!ok || number < 1)
            return usageError(
                QStringLiteral("RUN is a run's number in 'frondel runs', not '%1'").arg(pos[1]),
                Undo);
    }
    Output out(parser.isSet(json));
    return undo(number, out);
}

// The window's arguments without the options every Qt program takes (QApplication reads
// them): "-style fusion", "-platform offscreen", "-reverse" and the like.
QStringList withoutQtOptions(const QStringList &args)
{
    static const QStringList withValue{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("title"),           QStringLiteral("name"),
        QStringLiteral("qmljsdebugger")};
    static const QStringList alone{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    // A command's arguments are its own.
    if (args.size() > 1 && isCommand(args[1]))
        return args;
    QStringList own;
    // The program's name at index 0 is kept whatever it looks like, so positions in the result
    // mean the same as in args. A lone "-" counts as an ordinary argument.
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        if (i == 0 || !name.startsWith(QLatin1Char('-')) || name == QLatin1String("-")) {
            own.append(args[i]);
            continue;
        }
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        // Skipping the value keeps it from passing for a folder: "frondel -style fusion pics"
        // leaves "frondel pics". When such an option stands last with no value, it is kept and
        // later reported as unknown.
        if (withValue.contains(name) && i + 1 < args.size())
            ++i;
        else if (!alone.contains(name))
            own.append(args[i]);
    }
    return own;
}

} // namespace

QStringList arguments(int argc, char **argv)
{
    QStringList args;
#ifdef Q_OS_WIN
    (void)argc, (void)argv;
    int n = 0;
    // The wide command line is used because argv on Windows is in the code page, which cannot hold
    // every file name. The array is one block that the caller must release with LocalFree().
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; i < n; ++i)
        args.append(QString::fromWCharArray(wide[i]));
    LocalFree(wide);
#else
    for (int i = 0; i < argc; ++i)
        args.append(nameText(std::string_view(argv[i])));
#endif
    return args;
}

// Decides which application object main() creates, so it has to work before either exists. No
// argument or one readable folder means the window; a command, an option, a second argument or an
// unreadable folder means the terminal.
bool wantsTerminal(const QStringList &args)
{
    const QStringList own = withoutQtOptions(args);
    if (own.size() < 2)
        return false;
    if (own.size() > 2 || isCommand(own[1]) || own[1].startsWith(QLatin1Char('-')))
        return true;
    return !unreadable(own[1]).isEmpty();
}

QString windowFolder(const QStringList &args)
{
    const QStringList own = withoutQtOptions(args);
    if (own.size() != 2 || wantsTerminal(args))
        return {};
    std::error_code ec;
    // A relative name is resolved against the current directory and tidied without following
    // links: "../pics" typed in /home/work becomes /home/pics. If that fails, the name is used as
    // typed.
    const fs::path absolute = fs::absolute(nativePath(own[1]), ec);
    return ec ? own[1] : displayName(browserForm(absolute.lexically_normal()));
}

// Needs the QCoreApplication to exist, as the help text asks it for the program's name. The
// commands parse their own arguments; what follows them handles help, version and whatever is no
// command.
int run(const QStringList &args)
{
#ifdef Q_OS_WIN
    // The lines are UTF-8, names included; the console shows them so.
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("frondel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FRONDEL_VERSION));
    const QString command = args.value(1);
    if (command == Sort)
        return runSort(args);
    if (command == Runs)
        return runRuns(args);
    if (command == Undo)
        return runUndo(args);

    QCommandLineParser parser;
    setUp(parser,
          QStringLiteral("Sorts a folder of picture files into folders named after the files' "
                         "names.\n\nCommands:\n"
                         "  sort SOURCE DESTINATION  sort the files of SOURCE (see frondel sort "
                         "--help)\n"
                         "  runs                     list the remembered runs\n"
                         "  undo [RUN]               undo the newest run, or the one named"),
          {});
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("Open the window on this folder."),
                                 QStringLiteral("[FOLDER]"));
    int status = Done;
    // Qt's own options are taken out first, or "frondel -style fusion --help" would stop at an
    // unknown option.
    if (!parse(parser, withoutQtOptions(args), {}, status))
        return status;
    if (parser.isSet(QStringLiteral("version"))) {
        printOut(QStringLiteral("frondel %1\n").arg(QCoreApplication::applicationVersion()));
        return Done;
    }
    const QStringList pos = parser.positionalArguments();
    // Two words or more cannot be a folder to open, so the first is taken for a mistyped command.
    // A single word is treated as a folder below, so "frondel sotr" is answered with why that
    // folder cannot be read.
    if (pos.size() > 1)
        return usageError(QStringLiteral("unknown command '%1'").arg(pos[0]));
    if (pos.size() == 1) {
        Output(false).error(
            QStringLiteral("cannot read the folder %1: %2").arg(pos[0], unreadable(pos[0])));
        return Usage;
    }
    return Done;
}

} // namespace cli
