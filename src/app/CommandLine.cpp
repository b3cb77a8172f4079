#include "CommandLine.h"

#include "LivrixVersion.h"
#include "base/VisibleText.h"
#include "start/program/StartResults.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {
void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int Refuse(const QString &reason)
{
    return RefuseStart(reason + QStringLiteral(" Try 'livrix --help'."));
}

QString Unexpected(const QString &argument)
{
    return QStringLiteral("unexpected argument '%1'.").arg(VisibleText(argument));
}

// The first argument that Livrix cannot name; empty when there is none.
QString FirstNotNameable(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        QString refusal = NotNameable(QByteArray(argv[i]), QStringLiteral("the argument"));
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

// Why the current folder cannot be named, where Livrix starts in it or finds a relative path from
// it; empty when it can.
QString CurrentFolderNotNameable()
{
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? NotNameable(QByteArray(here), QStringLiteral("the current folder"))
                                       : QString();
}
} // namespace

// A place that cannot be started in: the reason is the whole story.
int RefuseStart(const QString &reason)
{
    Print(stderr, QStringLiteral("livrix: %1\n").arg(reason));
    return 2;
}

std::optional<int> AnswerCommandLine(int argc, char *argv[], StartPlace &start)
{
    if (const QString refusal = FirstNotNameable(argc, argv); !refusal.isEmpty())
        return RefuseStart(refusal);
    if (argc <= 1) {
        const QString refusal = CurrentFolderNotNameable();
        return refusal.isEmpty() ? std::nullopt : std::optional<int>(RefuseStart(refusal));
    }

    // A core application only: it decodes the arguments as Qt does, but loads no platform plugin
    // and opens no display connection.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("livrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LIVRIX_VERSION));

    // Our own options rather than addHelpOption(): that one also accepts --help-all, which would list
    // Qt's window-system options, and Livrix takes none of them here.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts GP2 car pictures between JAM files and bitmaps with an outside converter,\n"
        "views them and opens them in a bitmap editor. Started without arguments, it opens\n"
        "its window in the current directory; given a folder, in that folder; given a JAM file\n"
        "or a bitmap, in its folder with that file selected."));
    // "-platform" is refused as one unknown option, not as eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"),
                                 QStringLiteral("A car file (.jam or .bmp) to select, or a folder to show."),
                                 QStringLiteral("[FILE|FOLDER]"));

    const QStringList arguments = QCoreApplication::arguments();
    // Qt's text names an unknown option as it was typed.
    if (!parser.parse(arguments))
        return Refuse(VisibleText(parser.errorText()));
    const QStringList paths = parser.positionalArguments();
    // An option and a path together, or two paths: there is one window and it shows one place. An
    // empty argument names no place at all.
    if (paths.size() > 1 || (!paths.isEmpty() && (parser.isSet(help) || parser.isSet(version))))
        return Refuse(Unexpected(paths.at(paths.size() > 1 ? 1 : 0)));
    if (paths.size() == 1 && paths.first().isEmpty())
        return Refuse(Unexpected(paths.first()));
    if (paths.size() == 1) {
        QString refusal = QDir::isRelativePath(paths.first()) ? CurrentFolderNotNameable() : QString();
        if (!refusal.isEmpty())
            return RefuseStart(refusal);
        const std::optional<StartPlace> place = FindStartPlace(paths.first(), refusal);
        if (!place)
            return RefuseStart(refusal);
        start = *place;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("livrix " LIVRIX_VERSION "\n"));
        return 0;
    }
    // Only a lone "--" is left: no option and no path.
    return Refuse(Unexpected(arguments.at(1)));
}
