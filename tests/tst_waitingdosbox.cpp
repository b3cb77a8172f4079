// The DOSBox kept ready for headless DOS starts: a job run in it ends as in a DOSBox of its own,
// leaves nothing for the next, survives the waiting DOSBox's death, and no waiting DOSBox outlives
// the program that keeps it.
#include "TestSupport.h"

#include "start/ShellApi.h"
#include "start/dos/WaitingDosBox.h"
#include "start/program/ChildProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString Programs = QStringLiteral(LIVRIX_TEST_PROGRAMS_DIR);
constexpr int JobTimeoutMs = 20000;

// What a job left: its end as told, and the files of its working directory with their contents.
struct Outcome {
    TProgramExit exit;
    QMap<QString, QByteArray> files;
};

void Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The files of `folder` (not its subfolders' contents), name to content.
QMap<QString, QByteArray> FilesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, ReadAll(folder + "/" + name));
    return files;
}

// Runs `program` with `tail` headless in `folder` to its end.
std::optional<TProgramExit> RunJob(const QString &program, const QString &tail, const QString &folder)
{
    std::optional<TProgramExit> ended;
    const TShellStart started =
        ShellStart(program, tail, folder, [&](const TProgramExit &exit) { ended = exit; });
    if (!ShellResult::Succeeded(started.result)) {
        qWarning("refused: %s", qPrintable(started.reason));
        return std::nullopt;
    }
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < JobTimeoutMs)
        QTest::qWait(5);
    return ended;
}

// The host folders behind the drives differ from job to job (a job in the waiting DOSBox has its
// scratch directory in that DOSBox's folder while it runs), and a mount listing pads them to its
// columns; the drives, their kinds and the rest do not.
QByteArray WithoutScratchNames(QByteArray text)
{
    static const QRegularExpression scratch(QStringLiteral("dos-scratch-[^/\\s]*(/JOB)?"));
    static const QRegularExpression blanks(QStringLiteral(" +"));
    return QString::fromLatin1(text)
        .replace(scratch, QStringLiteral("SCRATCH"))
        .replace(blanks, QStringLiteral(" "))
        .toLatin1();
}

bool Runs(pid_t pid)
{
    const QByteArray stat = ReadAll("/proc/" + QString::number(pid) + "/stat");
    return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

class WaitingDosBoxTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramEnvironment> environment_;
    QTemporaryDir place_;

    QString Folder(const QString &name) const
    {
        const QString folder = place_.filePath(name);
        QDir().mkpath(folder);
        return folder;
    }

    // One job in a fresh folder holding `files`, with its outcome.
    std::optional<Outcome> Job(const QString &name, const QString &program, const QString &tail,
                               const QMap<QString, QByteArray> &files = {})
    {
        const QString folder = Folder(name);
        for (auto file = files.begin(); file != files.end(); ++file)
            Write(folder + "/" + file.key(), file.value());
        const std::optional<TProgramExit> exit = RunJob(program, tail, folder);
        if (!exit)
            return std::nullopt;
        return Outcome{*exit, FilesIn(folder)};
    }

    static void Compare(const Outcome &kept, const Outcome &alone)
    {
        QCOMPARE(kept.exit.signalled, alone.exit.signalled);
        QCOMPARE(kept.exit.status, alone.exit.status);
        QCOMPARE(kept.exit.unfinished, alone.exit.unfinished);
        QCOMPARE(kept.exit.lastOutput, alone.exit.lastOutput);
        QCOMPARE(kept.files, alone.files);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("dosbox").isEmpty())
            QSKIP("dosbox is not installed");
        environment_ = std::make_unique<ProgramEnvironment>();
        QVERIFY(environment_->IsValid());
        QVERIFY(place_.isValid());
        Write(Folder("tools") + "/FAKECONV.COM", ReadAll(Programs + "/fakeconv.com"));
        Write(Folder("tools") + "/FAIL3.COM", ReadAll(Programs + "/fail3.com"));
        Write(Folder("tools") + "/FAKEBAT.COM", ReadAll(Programs + "/fakebat.com"));
        Write(Folder("tools") + "/FOREVER.COM", ReadAll(Programs + "/forever.com"));
        Write(Folder("tools") + "/LOADSEG.COM", ReadAll(Programs + "/loadseg.com"));
        // A batch program that changes all it can for the jobs after it, and one that looks.
        Write(Folder("tools") + "/LEAVE.BAT",
              "@ECHO OFF\r\nSET LEFT=1\r\nSET PATH=C:\\\r\nMD SUB\r\nCD SUB\r\nECHO X >E:\\LEFT.TXT\r\n"
              "MOUNT G \"" +
                  Folder("other").toLocal8Bit() + "\" >NUL\r\nE:\r\n");
        Write(Folder("tools") + "/LOOK.BAT",
              "@ECHO OFF\r\nSET >C:\\SEEN.TXT\r\nCD >>C:\\SEEN.TXT\r\nE:\r\nCD >>C:\\SEEN.TXT\r\nC:\r\n"
              "MOUNT >>C:\\SEEN.TXT\r\nDIR E:\\ /B >>C:\\SEEN.TXT\r\nDIR G:\\ /B >>C:\\SEEN.TXT\r\n");
    }
    void cleanup()
    {
        WaitingDosBox::End();
        WaitingDosBox::SetKeptReady(true);
        WaitingDosBox::SetIdleEnd(60 * 1000);
        QVERIFY(WaitForStartedPrograms(JobTimeoutMs));
    }
    void cleanupTestCase() { environment_.reset(); }

    // Each test program ends in the waiting DOSBox (booted by the first job, continued for the
    // second) as in a DOSBox of its own: its status, its output, the files it wrote and their names.
    void sameAsAlone_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("tail");
        QTest::newRow("a converter writing a new file") << "FAKECONV.COM"
                                                        << "-jFERRARI.JAM -bferrari.bmp";
        QTest::newRow("a converter overwriting a file") << "FAKECONV.COM"
                                                        << "-bLOTUS.BMP -jlotus.jam";
        QTest::newRow("a failing program") << "FAIL3.COM"
                                           << "any thing";
        QTest::newRow("a batch program") << "FAKEBAT.COM"
                                         << "C:\\ D:\\";
        QTest::newRow("a batch file") << "LOOK.BAT"
                                      << "";
        // What the jobs before left resident (the output helper is loaded once) moves it up.
        QTest::newRow("a program telling where it was loaded") << "LOADSEG.COM"
                                                               << "";
    }
    void sameAsAlone()
    {
        QFETCH(QString, program);
        QFETCH(QString, tail);
        const QString path = place_.filePath("tools/" + program);
        const QMap<QString, QByteArray> files{{"FERRARI.JAM", "jam"}, {"lotus.jam", "old"}};
        const QString row = QTest::currentDataTag();
        WaitingDosBox::SetKeptReady(false);
        const std::optional<Outcome> alone = Job(row + " alone", path, tail, files);
        QVERIFY(alone);
        QCOMPARE(WaitingDosBox::ProcessId(), 0);
        WaitingDosBox::SetKeptReady(true);
        for (const char *round : {"booted", "continued"}) {
            std::optional<Outcome> kept = Job(row + " " + QString(round), path, tail, files);
            QVERIFY(kept);
            QVERIFY2(WaitingDosBox::ProcessId() > 0, round);
            if (kept->files.contains("SEEN.TXT")) {
                kept->files["SEEN.TXT"] = WithoutScratchNames(kept->files["SEEN.TXT"]);
                Outcome fresh = *alone;
                fresh.files["SEEN.TXT"] = WithoutScratchNames(fresh.files["SEEN.TXT"]);
                Compare(*kept, fresh);
            } else {
                Compare(*kept, *alone);
            }
        }
    }

    // A job that changed the environment, the current drive and folder, the mounts and the scratch
    // drive leaves none of it for the next: that one sees what it sees in a DOSBox of its own.
    void oneJobLeavesNothing()
    {
        const QString look = place_.filePath("tools/LOOK.BAT");
        WaitingDosBox::SetKeptReady(false);
        const std::optional<Outcome> alone = Job("look alone", look, "");
        QVERIFY(alone);
        WaitingDosBox::SetKeptReady(true);
        QVERIFY(Job("leave", place_.filePath("tools/LEAVE.BAT"), ""));
        const int waiting = WaitingDosBox::ProcessId();
        QVERIFY(waiting > 0);
        const std::optional<Outcome> after = Job("look after", look, "");
        QVERIFY(after);
        QCOMPARE(WaitingDosBox::ProcessId(), waiting);
        const QByteArray seen = WithoutScratchNames(after->files.value("SEEN.TXT"));
        QVERIFY2(!seen.contains("LEFT") && !seen.contains("SUB"), seen.constData());
        QCOMPARE(seen, WithoutScratchNames(alone->files.value("SEEN.TXT")));
    }

    // The waiting DOSBox ended between two jobs (killed, or ended while stopped, which it does once
    // continued): the next job runs in a DOSBox of its own, once, with its own result.
    void killedBetweenJobs_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void killedBetweenJobs()
    {
        QFETCH(int, signal);
        const QString converter = place_.filePath("tools/FAKECONV.COM");
        QVERIFY(Job("first", converter, "-bONE.BMP"));
        const pid_t waiting = WaitingDosBox::ProcessId();
        QVERIFY(waiting > 0);
        QCOMPARE(::kill(waiting, signal), 0);
        if (signal == SIGKILL)
            QTRY_VERIFY(!Runs(waiting));

        const std::optional<Outcome> second = Job("second", converter, "-bTWO.BMP");

        QVERIFY(second);
        QVERIFY(second->exit.Succeeded());
        QVERIFY(second->files.contains("TWO.BMP"));
        QCOMPARE(second->exit.lastOutput, QStringList{"-bTWO.BMP"});
        QTRY_VERIFY(!Runs(waiting));
        // The job after that boots a new waiting DOSBox.
        QVERIFY(Job("third", converter, "-bTHREE.BMP"));
        QVERIFY(WaitingDosBox::ProcessId() > 0);
        QVERIFY(WaitingDosBox::ProcessId() != waiting);
    }

    // The waiting DOSBox ended while it ran a job (a program that never ends, stopped): that job
    // ends as in a DOSBox of its own ended there, it is not run again, and the next job runs.
    void killedDuringAJob_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("SIGTERM, which DOSBox answers by exiting") << int(SIGTERM) << false;
        QTest::newRow("SIGKILL") << int(SIGKILL) << true;
    }
    void killedDuringAJob()
    {
        QFETCH(int, signal);
        QFETCH(bool, signalled);
        const QString converter = place_.filePath("tools/FAKECONV.COM");
        QVERIFY(Job("before", converter, "-bONE.BMP"));
        const QString folder = Folder(QString("forever ") + QTest::currentDataTag());
        std::optional<TProgramExit> ended;
        QVERIFY(ShellResult::Succeeded(
            ShellStart(place_.filePath("tools/FOREVER.COM"), "", folder, [&](const TProgramExit &exit) {
                ended = exit;
            }).result));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/RUNNING.TXT"), JobTimeoutMs);
        const pid_t waiting = WaitingDosBox::ProcessId();
        QCOMPARE(::kill(waiting, signal), 0);

        QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), JobTimeoutMs);
        QCOMPARE(ended->signalled, signalled);
        QCOMPARE(ended->unfinished, !signalled);
        QVERIFY(QFile::remove(folder + "/RUNNING.TXT"));
        QTest::qWait(1500);
        QVERIFY2(!QFile::exists(folder + "/RUNNING.TXT"), "the stopped job ran again");
        QVERIFY(WaitForStartedPrograms(JobTimeoutMs));
        const std::optional<Outcome> next = Job("after", converter, "-bTWO.BMP");
        QVERIFY(next);
        QVERIFY(next->exit.Succeeded());
    }

    // Without a job for its idle time (a minute; shortened here), the waiting DOSBox ends and its
    // folder goes; the next job boots a new one.
    void endsWhenIdle()
    {
        const QString converter = place_.filePath("tools/FAKECONV.COM");
        WaitingDosBox::SetIdleEnd(1000);
        QVERIFY(Job("before idle", converter, "-bONE.BMP"));
        const pid_t waiting = WaitingDosBox::ProcessId();
        QVERIFY(waiting > 0);
        const QStringList folders =
            QDir(environment_->RuntimeFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QTest::qWait(500);
        QVERIFY(Runs(waiting));

        QTRY_COMPARE_WITH_TIMEOUT(WaitingDosBox::ProcessId(), 0, 5000);
        QTRY_VERIFY(!Runs(waiting));
        QVERIFY(!QFileInfo::exists(environment_->RuntimeFolder() + "/" + folders[0]));
        QVERIFY(Job("after idle", converter, "-bTWO.BMP"));
        QVERIFY(WaitingDosBox::ProcessId() > 0);
    }

    // While a job runs in the waiting DOSBox, another one runs in a DOSBox of its own.
    void secondJobWhileOneRuns()
    {
        const QString folder = Folder("forever meanwhile");
        std::optional<TProgramExit> ended;
        QVERIFY(ShellResult::Succeeded(
            ShellStart(place_.filePath("tools/FOREVER.COM"), "", folder, [&](const TProgramExit &exit) {
                ended = exit;
            }).result));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/RUNNING.TXT"), JobTimeoutMs);
        const std::optional<Outcome> meanwhile =
            Job("meanwhile", place_.filePath("tools/FAKECONV.COM"), "-bA.BMP");
        QVERIFY(meanwhile);
        QVERIFY(meanwhile->exit.Succeeded());
        QVERIFY(meanwhile->files.contains("A.BMP"));
        QCOMPARE(::kill(WaitingDosBox::ProcessId(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), JobTimeoutMs);
    }

    // The program that keeps a DOSBox waiting is killed: no DOSBox is left. Two at once have one
    // each, and each gets its own results.
    void hostKilledWhileOneWaits()
    {
        const QString converter = place_.filePath("tools/FAKECONV.COM");
        QList<std::shared_ptr<QProcess>> hosts;
        QList<pid_t> waiting;
        for (const char *name : {"host one", "host two"}) {
            auto host = std::make_shared<QProcess>();
            host->setWorkingDirectory(Folder(name));
            host->start(QStringLiteral(LIVRIX_JOBHOST), {converter, "-bCAR.BMP", "2"});
            hosts << host;
        }
        for (const auto &host : hosts) {
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += host->readAllStandardOutput()).contains("waiting "),
                                     JobTimeoutMs);
            QCOMPARE(said.count("ended 0 0"), 2);
            waiting << said.mid(said.indexOf("waiting ") + 8).trimmed().toInt();
            QVERIFY(waiting.last() > 0);
            QVERIFY(Runs(waiting.last()));
        }
        QVERIFY(waiting[0] != waiting[1]);
        QVERIFY(QFile::exists(Folder("host one") + "/CAR.BMP"));
        QVERIFY(QFile::exists(Folder("host two") + "/CAR.BMP"));

        ::kill(pid_t(hosts[0]->processId()), SIGKILL);

        QTRY_VERIFY_WITH_TIMEOUT(!Runs(waiting[0]), 5000);
        QVERIFY(Runs(waiting[1]));
        hosts[1]->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!Runs(waiting[1]), 5000);
        for (const auto &host : hosts)
            host->waitForFinished();
    }
};

QTEST_MAIN(WaitingDosBoxTest)
#include "tst_waitingdosbox.moc"
