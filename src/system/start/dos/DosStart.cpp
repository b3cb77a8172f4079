#include "start/dos/DosStart.h"

#include "base/SysUtils.h"
#include "base/VisibleText.h"
#include "files/FileIdentity.h"
#include "start/dos/CodePage437.h"
#include "start/dos/DosScratch.h"
#include "start/dos/LiveOutput.h"
#include "start/dos/WaitingDosBox.h"
#include "start/program/ProgramFile.h"
#include "start/program/WindowsCommandLine.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include <unistd.h>

using DosStart::DosLines;
using DosStart::WriteFile;
using StartResults::Failure;

namespace {

const QString BatchFileName = QStringLiteral("RUN.BAT");
const QString OutputFileName = QStringLiteral("OUT.TXT");
const QString LevelFileName = QStringLiteral("LEVEL.TXT");
const QString LevelBatchFileName = QStringLiteral("LEVEL.BAT");
constexpr QChar ScratchDrive = QLatin1Char('E');

// The mount lines of the start-up commands crash DOSBox 0.74 ("buffer overflow detected") from a path
// of 239 bytes on; 238 still work.
constexpr qsizetype LongestMountPath = 238;

// A directory of this machine as a drive of DOSBox's.
struct TMount {
    QChar drive;
    QString directory;  // absolute, without a closing "/" but at the root
    QString mountPoint; // what the mount line names: a short link to it in the scratch directory
};

QString WithoutClosingSlash(const QString &directory)
{
    return directory.size() > 1 && directory.endsWith(QLatin1Char('/')) ? directory.chopped(1) : directory;
}

QString DirectoryOf(const QString &path)
{
    return WithoutClosingSlash(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
}

bool SameDirectory(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return a == b || (!canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath());
}

// ---- The command tail ----

// `value` as a DOS path when it lies in a mounted directory: the drive, then the rest with "\".
std::optional<QString> OnADriveAsWritten(const QString &value, const QList<TMount> &mounts)
{
    for (const TMount &mount : mounts) {
        const QString prefix =
            mount.directory == QLatin1String("/") ? mount.directory : mount.directory + QLatin1Char('/');
        if (value != mount.directory && !value.startsWith(prefix))
            continue;
        QString rest = value.mid(qMin(prefix.size(), value.size()));
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return QString(mount.drive) + QStringLiteral(":\\") + rest;
    }
    return std::nullopt;
}

// The same for a path reached through a symbolic link (a car folder opened through a link): an
// existing path is also looked for under its real name, as the mounts have it.
std::optional<QString> OnADrive(const QString &value, const QList<TMount> &mounts)
{
    if (!value.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (std::optional<QString> dosPath = OnADriveAsWritten(value, mounts))
        return dosPath;
    const QString real = QFileInfo(value).canonicalFilePath();
    return real.isEmpty() ? std::nullopt : OnADriveAsWritten(real, mounts);
}

// The deepest directory first: a program folder inside the working directory is its own drive.
QList<TMount> DeepestFirst(QList<TMount> mounts)
{
    std::sort(mounts.begin(), mounts.end(),
              [](const TMount &a, const TMount &b) { return a.directory.size() > b.directory.size(); });
    return mounts;
}

struct TDosTail {
    QString text;      // as DOS sees it
    QString longName;  // the first path of it that DOS cannot name, or empty
    QStringList twins; // the entries that one path of it names in several letter cases, or none
};

// The entries that DOS cannot tell apart from the one `dosPath` (a path on one of the drives) names.
QStringList TwinsOnADrive(const QString &dosPath, const QList<TMount> &mounts)
{
    for (const TMount &mount : mounts)
        if (mount.drive == dosPath.at(0))
            return DosStart::LetterCaseTwins(mount.directory, dosPath.mid(3));
    return QStringList();
}

// The tail with each argument that names a path in a mounted directory written with its drive; the
// other arguments, and everything between them, stay exactly as written. A path with a part longer
// than 8.3 would show up as NAME~1 inside DOSBox, so the program would get another name: it is
// noted for the refusal.
TDosTail OnTheDrives(const QString &tail, const QList<TMount> &unsorted)
{
    const QList<TMount> mounts = DeepestFirst(unsorted);
    TDosTail dos{tail, QString(), QStringList()};
    const QList<TArgumentPlace> places = LocateArguments(tail);
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        const std::optional<QString> dosPath = OnADrive(place->value, mounts);
        if (!dosPath)
            continue;
        if (!DosStart::IsShortPath(*dosPath))
            dos.longName = place->value;
        if (dos.twins.isEmpty())
            dos.twins = TwinsOnADrive(*dosPath, mounts);
        dos.text.replace(place->start, place->length, *dosPath);
    }
    return dos;
}

bool HoldsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Why the tail cannot be handed to DOS as it is; empty when it can.
QString TailProblem(const QString &tail, const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return QStringLiteral("its parameter text holds a character that DOS cannot take");
    if (HoldsControlCharacter(tail))
        return QStringLiteral("its parameter text holds a line break or another control character, "
                              "which DOS cannot take");
    for (const QChar c : tail) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|'))
            return QStringLiteral("its parameter text holds %1, which DOS would take as a redirection")
                .arg(c);
    }
    // DOS hands the tail over with the blank that separates it from the program's name.
    const qsizetype tailBytes = bytes->isEmpty() ? 0 : bytes->size() + 1;
    if (tailBytes > DosStart::MaxTailBytes)
        return QStringLiteral("its parameter text is too long for DOS: the command tail would be %1 bytes, "
                              "and DOS takes at most %2 (it would cut the rest without a word)")
            .arg(tailBytes)
            .arg(DosStart::MaxTailBytes);
    return QString();
}

// ---- The files on the scratch drive ----

// Records the errorlevel exactly: "IF ERRORLEVEL n" holds for n and above, so the levels are tried
// from the highest down, and each has its own line that writes it. (A redirection on an IF line that
// does not hold would still empty the file, so no line writes the record but the one reached.) The
// lines of a batch file of their own (LEVEL.BAT), called only after a failure: DOSBox reads a batch
// file a character at a time, and a GOTO searches it from its start, so that reading them after
// every success costs milliseconds.
QStringList ErrorlevelRecord()
{
    const QString record = QStringLiteral("ECHO %3 >%1:\\%2").arg(ScratchDrive).arg(LevelFileName);
    QStringList lines{QStringLiteral("@ECHO OFF")};
    for (int level = 255; level > 0; --level)
        lines << QStringLiteral("IF ERRORLEVEL %1 GOTO L%1").arg(level);
    lines << record.arg(0) << QStringLiteral("GOTO END");
    for (int level = 255; level > 0; --level)
        lines << QStringLiteral(":L%1").arg(level) << record.arg(level) << QStringLiteral("GOTO END");
    lines << QStringLiteral(":END");
    return lines;
}

// The record as the program's batch file makes it: 0 at once, any other level through LEVEL.BAT.
QStringList ShortErrorlevelRecord()
{
    return {QStringLiteral("IF ERRORLEVEL 1 GOTO FAILED"),
            QStringLiteral("ECHO 0 >%1:\\%2").arg(ScratchDrive).arg(LevelFileName),
            QStringLiteral("GOTO END"),
            QStringLiteral(":FAILED"),
            QStringLiteral("CALL %1:\\%2").arg(ScratchDrive).arg(LevelBatchFileName),
            QStringLiteral(":END")};
}

// The line that runs the program. A batch program is called, so that the record runs after it; the
// output of the programs it runs cannot be redirected from here.
QString ProgramLine(const QString &dosProgram, bool batchFile, const QString &tail, bool interactive)
{
    QString command = dosProgram + tail;
    if (batchFile)
        return QStringLiteral("CALL ") + command;
    if (interactive)
        return command;
    return QStringLiteral(">%1:\\%2 ").arg(ScratchDrive).arg(OutputFileName) + command;
}

// A file DOSBox wrote on the scratch drive, in whatever letter case it gave the name.
std::optional<QByteArray> ReadFromScratch(const QString &scratch, const QString &name)
{
    const QString entry = EntryMeant(scratch + QLatin1Char('/') + name);
    if (entry.isEmpty())
        return std::nullopt;
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What DOSBox's end means for the program run inside it.
TProgramExit ExitOfProgram(const QString &scratch, const TProgramExit &dosbox, bool interactive)
{
    TProgramExit exit;
    exit.signalled = dosbox.signalled;
    exit.status = dosbox.status;
    exit.stopped = dosbox.stopped;
    bool number = false;
    const int status =
        ReadFromScratch(scratch, LevelFileName).value_or(QByteArray()).trimmed().toInt(&number);
    if (!exit.signalled) {
        exit.unfinished = !number;
        exit.status = exit.unfinished ? 0 : status;
    }
    // The batch file's record needs room on the scratch drive; a program that filled it (or a file
    // system filled by another) ends with nothing recorded, which is no sign that it did not finish.
    if (exit.unfinished && DosScratch::IsFull(scratch))
        exit.why = QStringLiteral("there was no room left in %1 to record its results")
                       .arg(VisibleText(DosScratch::Base()));
    if (!interactive) {
        const QByteArray output = ReadFromScratch(scratch, OutputFileName).value_or(QByteArray());
        exit.lastOutput = ChildProgram::LastOutputLines(output, false, CodePage437::Decode);
    }
    // DOSBox exits with 0 whatever the program did, also when ended by SIGTERM; any other status is
    // its own failure (a display it could not open, say), and what it said then tells why.
    const bool dosboxFailed = !dosbox.signalled && dosbox.status != 0;
    if (exit.unfinished && exit.lastOutput.isEmpty() && dosboxFailed)
        exit.lastOutput = dosbox.lastOutput;
    return exit;
}

// ---- One start ----

struct TPlan {
    QString dosbox;
    QList<TMount> mounts; // C:, perhaps D:, and the scratch drive last
    QString dosProgram;   // the program as DOS names it
    TDosTail tail;
};

// Why a folder cannot be a drive: a mount line is batch text, where a double quote would end the
// name and a line break would start a command of its own.
QString MountProblem(const QString &directory)
{
    if (directory.contains(QLatin1Char('"')))
        return QStringLiteral("the folder \"%1\" holds a double quote, and DOSBox cannot use such a folder "
                              "as a drive")
            .arg(VisibleText(directory));
    if (HoldsControlCharacter(directory))
        return QStringLiteral("the folder \"%1\" holds a line break or another control character, and "
                              "DOSBox cannot use such a folder as a drive")
            .arg(VisibleText(directory));
    return QString();
}

// Why the folder of the scratch directories cannot hold the drives: the scratch directory is mounted
// itself, and the other drives through links in it, so its path must be fit for a mount line with a
// few bytes to spare.
QString ScratchBaseProblem()
{
    const QString base = DosScratch::Base();
    const QString source = DosScratch::BaseSource();
    const QString named = source.isEmpty() ? QString() : QStringLiteral(" (from %1)").arg(source);
    // The path as a text would name another folder than the variable's bytes do.
    const QByteArray bytes = source.isEmpty() ? QByteArray() : qgetenv(source.toLatin1().constData());
    if (!QByteArrayView(bytes).isValidUtf8())
        return QStringLiteral("the folder '%1' for its scratch directory%2 has a name that is not UTF-8, "
                              "and Livrix cannot name it exactly")
            .arg(VisibleBytes(bytes), named);
    if (!QFile::exists(base))
        return QStringLiteral("the folder %1 for its scratch directory%2 does not exist")
            .arg(VisibleText(base), named);
    // The longest path a mount line gets: the scratch directory's name and a drive's link in it.
    const QString longest = base + QLatin1Char('/') + DosScratch::NamePrefix() + QStringLiteral("XXXXXX/C");
    const QString problem = DosStart::MountPathProblem(longest);
    if (problem.isEmpty())
        return QString();
    return QStringLiteral("the folder %1 for its scratch directory%2 cannot be a drive of DOSBox's: %3")
        .arg(VisibleText(base), named, problem);
}

// Mounts the working and the program's directory through short links in the scratch directory,
// named after their drives, and the scratch directory itself: every mount line then names a short
// path of ours, whatever the directories' own paths hold or however deep they are.
QString MountThroughLinks(const QString &scratch, TPlan &plan)
{
    for (TMount &mount : plan.mounts) {
        QString reason;
        mount.mountPoint = DosStart::LinkForDrive(scratch, mount.drive, mount.directory, reason);
        if (mount.mountPoint.isEmpty())
            return reason;
    }
    plan.mounts << TMount{ScratchDrive, scratch, scratch};
    for (const TMount &mount : plan.mounts) {
        const QString problem = DosStart::MountPathProblem(mount.mountPoint);
        if (!problem.isEmpty())
            return QStringLiteral("its scratch directory %1 cannot be a drive of DOSBox's: %2")
                .arg(VisibleText(scratch), problem);
    }
    return QString();
}

std::optional<TShellStart> Refusal(const TPlan &plan, const QString &program)
{
    if (!DosStart::IsShortName(program.mid(program.lastIndexOf(QLatin1Char('/')) + 1)))
        return Failure(ShellResult::AccessDenied,
                       QStringLiteral("its name is not a DOS name (%1), and DOSBox would not find it "
                                      "under that name")
                           .arg(DosStart::ShortNameRule()));
    for (const TMount &mount : plan.mounts) {
        const QString problem = MountProblem(mount.directory);
        if (!problem.isEmpty())
            return Failure(ShellResult::PathNotFound, problem);
    }
    const QStringList programTwins = DosStart::LetterCaseTwins(
        DirectoryOf(program), program.mid(program.lastIndexOf(QLatin1Char('/')) + 1));
    if (!programTwins.isEmpty())
        return Failure(ShellResult::AccessDenied, DosStart::LetterCaseTwinsRefusal(programTwins));
    if (!plan.tail.twins.isEmpty())
        return Failure(ShellResult::AccessDenied, DosStart::LetterCaseTwinsRefusal(plan.tail.twins));
    if (!plan.tail.longName.isEmpty())
        return Failure(ShellResult::AccessDenied,
                       QStringLiteral("the file \"%1\" has no DOS name (%2, in every part), and DOSBox "
                                      "would hand the program another name")
                           .arg(VisibleText(plan.tail.longName), DosStart::ShortNameRule()));
    const QString problem = TailProblem(plan.tail.text, CodePage437::Encode(plan.tail.text));
    if (!problem.isEmpty())
        return Failure(ShellResult::AccessDenied, problem);
    return std::nullopt;
}

TPlan PlanFor(const QString &program, const QString &tail, const QString &directory)
{
    TPlan plan;
    // DOSBox runs in the scratch directory, so a relative working directory is made whole first.
    const QString current =
        WithoutClosingSlash(directory.isEmpty() ? QDir::currentPath() : QDir(directory).absolutePath());
    const QString programDirectory = DirectoryOf(program);
    const QString name = program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
    plan.mounts << TMount{QLatin1Char('C'), current, QString()};
    QChar programDrive = QLatin1Char('C');
    if (!SameDirectory(current, programDirectory)) {
        programDrive = QLatin1Char('D');
        plan.mounts << TMount{programDrive, programDirectory, QString()};
    }
    plan.dosProgram = QString(programDrive) + QStringLiteral(":\\") + name;
    plan.tail = OnTheDrives(tail, plan.mounts);
    return plan;
}

QStringList MountLines(const TPlan &plan)
{
    QStringList lines;
    for (const TMount &mount : plan.mounts)
        lines << DosStart::MountLine(mount.drive, mount.mountPoint);
    return lines;
}

QStringList Autoexec(const TPlan &plan)
{
    QStringList lines{QStringLiteral("@ECHO OFF")};
    lines << MountLines(plan);
    lines << QStringLiteral("C:") << QStringLiteral("CALL %1:\\%2").arg(ScratchDrive).arg(BatchFileName)
          << QStringLiteral("EXIT");
    return lines;
}

// The batch file and the configuration in the scratch directory; the reason when they cannot be.
QString Prepare(const QString &scratch, const TPlan &plan, bool batchFile, bool interactive)
{
    QStringList batch{QStringLiteral("@ECHO OFF")};
    // A headless program's output is read while it runs (RunningDosProgram): the helper makes DOSBox
    // write it out as it comes. It is loaded for every headless start, a batch program's too, so that
    // every program sees the same memory, in a DOSBox of its own or in the one kept ready.
    if (!interactive)
        batch << QStringLiteral("%1:\\%2").arg(ScratchDrive).arg(LiveOutput::FileName());
    // The program and its tail are handed over as the batch line has them: a "%" in either would
    // start a variable there.
    QString program = plan.dosProgram;
    program.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString tail = plan.tail.text;
    tail.replace(QLatin1Char('%'), QStringLiteral("%%"));
    batch << ProgramLine(program, batchFile, tail.isEmpty() ? tail : QLatin1Char(' ') + tail, interactive)
          << ShortErrorlevelRecord();
    const bool written =
        (interactive ||
         WriteFile(scratch + QLatin1Char('/') + LiveOutput::FileName(), LiveOutput::Program())) &&
        WriteFile(scratch + QLatin1Char('/') + BatchFileName, DosLines(batch)) &&
        WriteFile(scratch + QLatin1Char('/') + LevelBatchFileName, DosLines(ErrorlevelRecord())) &&
        WriteFile(DosStart::ConfigurationFile(scratch), DosStart::Configuration(Autoexec(plan)));
    if (written)
        return QString();
    if (DosScratch::IsFull(scratch))
        return QStringLiteral("there is no room left in %1 for its scratch files")
            .arg(VisibleText(DosScratch::Base()));
    return QStringLiteral("its scratch files cannot be written in %1").arg(VisibleText(scratch));
}

// A headless DOS program while it runs: DOSBox's handle, and the program's output as far as it has
// written it to the scratch drive (with the helper, LiveOutput.h, DOSBox writes it out call by call).
class RunningDosProgram : public TRunningProgram {
public:
    RunningDosProgram(std::shared_ptr<TRunningProgram> dosbox, QString scratch)
        : dosbox_(std::move(dosbox)), scratch_(std::move(scratch))
    {
    }
    bool Running() const override { return dosbox_->Running(); }
    QStringList OutputSoFar() const override
    {
        const QByteArray output =
            ReadFromScratch(WaitingDosBox::JobFolder(scratch_), OutputFileName).value_or(QByteArray());
        return ChildProgram::LastOutputLines(output, false, CodePage437::Decode);
    }
    // DOSBox ends at SIGTERM as at its own exit, with the program's output written out.
    void Stop() override { dosbox_->Stop(); }

private:
    std::shared_ptr<TRunningProgram> dosbox_;
    QString scratch_;
};

// What the program's end means, from the end of the DOSBox that ran it; the scratch directory goes.
TProgramExitEvent EndOfProgram(const QString &scratch, bool interactive, TProgramExitEvent onExit)
{
    return [scratch, interactive, onExit = std::move(onExit)](const TProgramExit &dosbox) {
        const TProgramExit exit = ExitOfProgram(scratch, dosbox, interactive);
        DosScratch::Remove(scratch);
        if (onExit)
            onExit(exit);
    };
}

// A DOSBox of the program's own.
TShellStart Launch(const QString &dosbox, const QString &scratch, bool interactive, TProgramExitEvent ended)
{
    ChildProgram::TOptions options;
    options.environment << QStringLiteral("SDL_AUDIODRIVER=dummy");
    // A DOSBox that nobody sees never outlives us, nor does its scratch directory; a DOSBox window
    // is the user's, like any program of theirs.
    if (!interactive) {
        options.environment << QStringLiteral("SDL_VIDEODRIVER=dummy");
        options.endsWithUs = true;
        options.scratchDirectory = scratch;
        options.cleanUp = [scratch] { DosScratch::Remove(scratch); };
    }
    options.started = [scratch](int pid) { DosScratch::RecordUser(scratch, pid); };
    const QStringList arguments{QStringLiteral("-conf"), DosStart::ConfigurationFile(scratch)};
    return ChildProgram::Spawn(dosbox, arguments, scratch, std::move(ended), options);
}

// A headless start runs in the DOSBox kept ready, an interactive one in a window of its own.
TShellStart Run(const TPlan &plan, const QString &scratch, bool interactive, TProgramExitEvent onExit)
{
    TProgramExitEvent ended = EndOfProgram(scratch, interactive, std::move(onExit));
    TShellStart start;
    if (interactive) {
        start = Launch(plan.dosbox, scratch, true, std::move(ended));
    } else {
        const QString dosbox = plan.dosbox;
        auto alone = [dosbox, scratch](TProgramExitEvent dosboxEnded) {
            return Launch(dosbox, scratch, false, std::move(dosboxEnded));
        };
        start = WaitingDosBox::Run({dosbox, MountLines(plan), scratch, alone, std::move(ended)});
    }
    if (!ShellResult::Succeeded(start.result))
        DosScratch::Remove(scratch);
    if (start.running && !interactive)
        start.running = std::make_shared<RunningDosProgram>(std::move(start.running), scratch);
    return start;
}

} // namespace

namespace DosStart {

QString ShortNameRule()
{
    return QStringLiteral("8.3: at most 8 letters, digits or signs, a dot and 3 more, no blank or accent");
}

bool IsShortPath(const QString &path)
{
    const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
    const QStringList parts = path.mid(drive ? 2 : 0).split(QLatin1Char('\\'));
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
               IsShortName(part);
    });
}

bool IsShortName(const QString &name)
{
    static const QRegularExpression shortName(
        QStringLiteral("^[A-Za-z0-9!#$%&'()@^_`{}~-]{1,8}(\\.[A-Za-z0-9!#$%&'()@^_`{}~-]{1,3})?$"));
    return shortName.match(name).hasMatch();
}

TShellStart Start(const QString &program, bool batchFile, const QString &tail, const QString &directory,
                  bool interactive, TProgramExitEvent onExit)
{
    const QString dosbox = FindOnPath(QStringLiteral("dosbox"));
    if (dosbox.isEmpty())
        return Failure(ShellResult::NoAssociation,
                       QStringLiteral("it is a DOS program, and running it needs DOSBox (package dosbox), "
                                      "which is not installed"));
    TPlan plan = PlanFor(program, tail, directory);
    plan.dosbox = dosbox;
    if (const std::optional<TShellStart> refused = Refusal(plan, program))
        return *refused;
    const QString unfit = ScratchBaseProblem();
    if (!unfit.isEmpty())
        return Failure(ShellResult::PathNotFound, unfit);
    QString reason;
    const QString scratch = DosScratch::Make(reason);
    if (scratch.isEmpty())
        return Failure(ShellResult::OutOfResources, reason);
    reason = MountThroughLinks(scratch, plan);
    if (reason.isEmpty())
        reason = Prepare(scratch, plan, batchFile, interactive);
    if (!reason.isEmpty()) {
        DosScratch::Remove(scratch);
        return Failure(ShellResult::OutOfResources, reason);
    }
    return Run(plan, scratch, interactive, std::move(onExit));
}

QStringList LetterCaseTwins(const QString &directory, const QString &path)
{
    QString folder = directory;
    const QStringList parts = QString(path)
                                  .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QStringList named = part == QLatin1String(".") || part == QLatin1String("..")
                                ? QStringList()
                                : EntriesNamedLike(folder, part);
        if (named.size() > 1) {
            named.sort();
            return named;
        }
        folder = named.isEmpty() ? folder + QLatin1Char('/') + part : named.first();
    }
    return QStringList();
}

QStringList LetterCaseTwinsOfAny(const QString &directory, const QStringList &names)
{
    const QMultiHash<QString, QString> entries = EntriesNamedLikeAny(directory, names);
    for (const QString &name : names) {
        QStringList twins = entries.values(name.toCaseFolded());
        if (twins.size() > 1) {
            twins.sort();
            return twins;
        }
    }
    return QStringList();
}

QString LetterCaseTwinsRefusal(const QStringList &twins)
{
    QStringList named;
    for (const QString &twin : twins)
        named << QLatin1Char('"') + VisibleText(twin) + QLatin1Char('"');
    const QString last = named.takeLast();
    return QStringLiteral(
               "it is a DOS program, and %1 and %2 are one name to DOS, which knows no letter case: "
               "the program could read or replace the other file. Rename one of them")
        .arg(named.join(QStringLiteral(", ")), last);
}

QString MountPathProblem(const QString &path)
{
    if (path.contains(QLatin1Char('"')))
        return QStringLiteral("its path holds a double quote");
    if (HoldsControlCharacter(path))
        return QStringLiteral("its path holds a line break or another control character");
    const qsizetype bytes = QFile::encodeName(path).size();
    if (bytes > LongestMountPath)
        return QStringLiteral("its path is %1 bytes long, and DOSBox takes at most %2")
            .arg(bytes)
            .arg(LongestMountPath);
    return QString();
}

QString MountLine(QChar drive, const QString &path)
{
    Q_ASSERT(MountPathProblem(path).isEmpty());
    // The start-up commands are batch text: a "%" in a path is doubled to stay one.
    QString written = path;
    written.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QStringLiteral("MOUNT %1 \"%2\" >NUL").arg(drive).arg(written);
}

QString LinkForDrive(const QString &scratch, QChar drive, const QString &directory, QString &reason)
{
    QString link = scratch + QLatin1Char('/') + drive;
    if (::symlink(QFile::encodeName(directory).constData(), QFile::encodeName(link).constData()) != 0) {
        const int error = errno;
        reason =
            QStringLiteral("the folder \"%1\" cannot be made drive %2: no link to it can be made in %3 (%4)")
                .arg(VisibleText(directory), QString(drive), VisibleText(scratch),
                     StartResults::SystemText(error));
        return QString();
    }
    return link;
}

QByteArray Configuration(const QStringList &autoexec)
{
    const QStringList settings{QStringLiteral("[sdl]"),
                               QStringLiteral("fullscreen=false"),
                               QStringLiteral("output=surface"),
                               QStringLiteral("[dosbox]"),
                               QStringLiteral("memsize=16"),
                               QStringLiteral("[cpu]"),
                               QStringLiteral("core=auto"),
                               QStringLiteral("cycles=max"),
                               QStringLiteral("[mixer]"),
                               QStringLiteral("nosound=true"),
                               QStringLiteral("[speaker]"),
                               QStringLiteral("pcspeaker=false"),
                               QStringLiteral("tandy=off"),
                               QStringLiteral("disney=false"),
                               QStringLiteral("[sblaster]"),
                               QStringLiteral("sbtype=none"),
                               QStringLiteral("[gus]"),
                               QStringLiteral("gus=false"),
                               QStringLiteral("[midi]"),
                               QStringLiteral("mpu401=none"),
                               QStringLiteral("mididevice=none"),
                               QStringLiteral("[joystick]"),
                               QStringLiteral("joysticktype=none"),
                               QStringLiteral("[serial]"),
                               QStringLiteral("serial1=disabled"),
                               QStringLiteral("serial2=disabled"),
                               QStringLiteral("[ipx]"),
                               QStringLiteral("ipx=false"),
                               QStringLiteral("[autoexec]")};
    return (settings + autoexec).join(QLatin1Char('\n')).toLocal8Bit() + '\n';
}

QString ConfigurationFile(const QString &folder)
{
    return folder + QStringLiteral("/DOSBOX.CNF");
}

QByteArray DosLines(const QStringList &lines)
{
    return CodePage437::Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
        .value_or(QByteArray());
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

} // namespace DosStart
