#include "start/wine/WineStart.h"

#include "files/FileSystem.h"
#include "start/program/ProgramFile.h"
#include "start/program/WindowsCommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using StartResults::Failure;

namespace {

// A Linux path as Wine's drive Z: names it. Only an argument that is a path here is one: a file or
// folder that exists, or a new name in an existing folder below the root; "/Y" stays a Windows
// program's switch.
bool IsLinuxPath(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('/')))
        return false;
    if (QFileInfo::exists(argument))
        return true;
    const QString parent = argument.left(argument.lastIndexOf(QLatin1Char('/')));
    return !parent.isEmpty() && FileSystem::IsDirectoryAt(parent);
}

QString OnDriveZ(const QString &argument)
{
    if (!IsLinuxPath(argument))
        return argument;
    QString path = argument;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("Z:") + path;
}

// The folders where a Wine installation keeps its libraries, around the launcher's own folder.
QStringList WineLibraryFolders(const QString &wine)
{
    const QString prefix =
        QFileInfo(QFileInfo(wine).canonicalFilePath()).dir().absoluteFilePath(QStringLiteral(".."));
    QStringList folders;
    for (const QString &base : {prefix, QStringLiteral("/usr")})
        for (const QString &lib :
             {QStringLiteral("lib"), QStringLiteral("lib32"), QStringLiteral("lib64"),
              QStringLiteral("lib/i386-linux-gnu"), QStringLiteral("lib/x86_64-linux-gnu")})
            folders << QDir::cleanPath(base + QLatin1Char('/') + lib + QStringLiteral("/wine"));
    folders.removeDuplicates();
    return folders;
}

// ---- The server kept for the next start ----

int keeper = 0;
int keeperGeneration = 0; // which keeper `keeper` is: an old one's end must not clear a new one's id
int keepingPipe[2] = {-1, -1};

// Our orderly end: the keeper's input ends, and so does it, as at any other end of ours (the pipe
// closes with us). It is never killed: Wine runs it as a child of its own start.exe, which, killed,
// would leave it running.
void LetServerGo()
{
    for (int &end : keepingPipe)
        if (end >= 0)
            ::close(std::exchange(end, -1));
    keeper = 0;
    ++keeperGeneration;
}

// Starts the program that keeps Wine's server, unless it runs. The end of the pipe that we write
// stays open until our end; the child gets only the other one. Its output is drained and dropped.
void KeepServer(const QString &wine)
{
    static const bool letGoAtEnd = [] {
        ChildProgram::AtOrderlyEnd(LetServerGo);
        return true;
    }();
    Q_UNUSED(letGoAtEnd);
    if (keeper != 0)
        return;
    if (keepingPipe[1] < 0 && ::pipe2(keepingPipe, O_CLOEXEC) != 0)
        return;
    ChildProgram::TOptions options;
    options.environment << QStringLiteral("WINEDEBUG=-all");
    options.keptReady = true;
    options.input = keepingPipe[0];
    options.started = [](int pid) { keeper = pid; };
    const QStringList arguments{QStringLiteral("cmd.exe"), QStringLiteral("/c"), QStringLiteral("pause")};
    const int generation = ++keeperGeneration;
    const TShellStart started = ChildProgram::Spawn(
        wine, arguments, QStringLiteral("/"),
        [generation](const TProgramExit &) {
            if (generation == keeperGeneration)
                keeper = 0;
        },
        options);
    if (!ShellResult::Succeeded(started.result))
        keeper = 0;
}

// Wine says on the program's standard error when it sets up a new prefix ("wine: created the
// configuration directory ..."), whatever WINEDEBUG says: those lines are not the program's.
QStringList WithoutWinesOwnLines(QStringList lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) { return line.startsWith(QLatin1String("wine: ")); }),
                lines.end());
    return lines;
}

TProgramExitEvent WithoutWinesOwnLines(TProgramExitEvent onExit)
{
    if (!onExit)
        return onExit;
    return [onExit = std::move(onExit)](const TProgramExit &exit) {
        TProgramExit program = exit;
        program.lastOutput = WithoutWinesOwnLines(program.lastOutput);
        onExit(program);
    };
}

// The registry file that Wine writes once it has set up a prefix.
QString PrefixRegistry()
{
    const QString prefix = qEnvironmentVariableIsEmpty("WINEPREFIX")
                               ? QDir::homePath() + QStringLiteral("/.wine")
                               : qEnvironmentVariable("WINEPREFIX");
    return prefix + QStringLiteral("/system.reg");
}

// The program while it runs, with only its own lines.
class RunningWindowsProgram : public TRunningProgram {
public:
    explicit RunningWindowsProgram(std::shared_ptr<TRunningProgram> wine)
        : wine_(std::move(wine)), registry_(PrefixRegistry()), newPrefix_(!QFile::exists(registry_))
    {
    }
    bool Running() const override { return wine_->Running(); }
    QStringList OutputSoFar() const override { return WithoutWinesOwnLines(wine_->OutputSoFar()); }
    void Stop() override { wine_->Stop(); }
    // Wine says when it begins to set up a new prefix and when it has done so; the program runs after.
    // Its word may come late on a busy machine, so a prefix that had no registry at the start counts
    // as being set up until its registry is there.
    bool Preparing() const override
    {
        if (newPrefix_ && !QFile::exists(registry_))
            return true;
        const QStringList lines = wine_->OutputSoFar();
        const auto said = [&lines](const QString &words) {
            return std::any_of(lines.begin(), lines.end(), [&words](const QString &line) {
                return line.startsWith(QLatin1String("wine: ")) && line.contains(words);
            });
        };
        return said(QStringLiteral("created the configuration directory")) &&
               !said(QStringLiteral("has been updated"));
    }

private:
    std::shared_ptr<TRunningProgram> wine_;
    QString registry_;
    bool newPrefix_;
};

} // namespace

namespace WineStart {

bool HasThirtyTwoBitWine(const QString &wine)
{
    for (const QString &folder : WineLibraryFolders(wine)) {
        // Debian's 32-bit loader, or the 32-bit half of a Wine built for both: its own ntdll.
        if (IsExecutableFile(folder + QStringLiteral("/wine")) ||
            QFileInfo::exists(folder + QStringLiteral("/i386-unix/ntdll.so")) ||
            QFileInfo::exists(folder + QStringLiteral("/i386-windows/ntdll.dll")))
            return true;
    }
    return false;
}

TShellStart Start(const QString &program, TProgramFormat format, const QString &parameters,
                  const QString &directory, bool interactive, TProgramExitEvent onExit)
{
    const QString wine = FindOnPath(QStringLiteral("wine"));
    if (wine.isEmpty())
        return Failure(ShellResult::NoAssociation,
                       QStringLiteral("it is a Windows program, and running it needs Wine (package wine), "
                                      "which is not installed"));
    if (format != TProgramFormat::Windows64 && !HasThirtyTwoBitWine(wine))
        return Failure(ShellResult::NoAssociation,
                       QStringLiteral("it is a %1 Windows program, and running it needs a 32-bit Wine "
                                      "(package wine32), which is not installed")
                           .arg(format == TProgramFormat::Windows16 ? QStringLiteral("16-bit")
                                                                    : QStringLiteral("32-bit")));
    QStringList arguments{program};
    for (const QString &argument : SplitCommandLine(parameters))
        arguments << OnDriveZ(argument);
    ChildProgram::TOptions options;
    options.environment << QStringLiteral("WINEDEBUG=-all");
    options.endsWithUs = !interactive;
    // Wine's own processes, started beside the first program of a server, keep its output open as
    // long as they run, and with the server kept that is as long as we run.
    options.outputOutlivesIt = true;
    TProgramExitEvent ended = WithoutWinesOwnLines(std::move(onExit));
    if (ended) {
        // The server is kept once a program has ended: then the prefix is made, and the program's
        // first start, which makes it, is never slowed by another start beside it.
        ended = [wine, ended = std::move(ended)](const TProgramExit &exit) {
            KeepServer(wine);
            ended(exit);
        };
    }
    TShellStart start = ChildProgram::Spawn(wine, arguments, directory, std::move(ended), options);
    if (start.running)
        start.running = std::make_shared<RunningWindowsProgram>(std::move(start.running));
    return start;
}

int ServerKeeperId()
{
    return keeper;
}

} // namespace WineStart
