#include "CommandLine.h"

#include "LivrixVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {
void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int Refuse(const QString &reason)
{
    Print(stderr, QStringLiteral("livrix: %1 Try 'livrix --help'.\n").arg(reason));
    return 2;
}

QString Unexpected(const QString &argument)
{
    return QStringLiteral("unexpected argument '%1'.").arg(argument);
}
} // namespace

std::optional<int> AnswerCommandLine(int argc, char *argv[])
{
    if (argc <= 1)
        return std::nullopt;

    // A core application only: it decodes the arguments as Qt does, but loads no platform plugin
    // and opens no display connection.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("livrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LIVRIX_VERSION));

    // Our own options rather than addHelpOption(): that one also accepts --help-all, which would list
    // Qt's window-system options, and Livrix takes none of them here.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts GP2 car pictures between JAM files and bitmaps with an outside converter,\n"
                       "views them and opens them in a bitmap editor. Started without arguments, it opens\n"
                       "its window."));
    // "-platform" is refused as one unknown option, not as eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);

    const QStringList arguments = QCoreApplication::arguments();
    if (!parser.parse(arguments))
        return Refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return Refuse(Unexpected(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("livrix " LIVRIX_VERSION "\n"));
        return 0;
    }
    // Only a lone "--" is left: no option, and the program takes no file either.
    return Refuse(Unexpected(arguments.at(1)));
}
