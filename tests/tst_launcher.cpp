// The launcher and the program start: what a started program receives, where it runs, which
// files start at all, that no text is ever run as a command, and how a failed start or a failed end
// reaches the error box.
#include "Application.h"
#include "BusySign.h"
#include "Launcher.h"
#include "TestSupport.h"
#include "start/ShellApi.h"
#include "start/dos/DosScratch.h"
#include "start/program/WindowsCommandLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets PATH for as long as it lives and puts the old value back.
class PathOverride {
public:
    // The initializer list reads both members before the body overwrites PATH, so they hold the
    // value from before this object existed.
    explicit PathOverride(const QString &path)
        : hadPath_(qEnvironmentVariableIsSet("PATH")), oldPath_(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride()
    {
        // An unset PATH and an empty one are different states for a lookup, so a variable that was
        // not there is removed again instead of being set to an empty text.
        if (hadPath_)
            qputenv("PATH", oldPath_);
        else
            qunsetenv("PATH");
    }

private:
    // Needed beside oldPath_ because qgetenv gives an empty array both for an unset variable and
    // for an empty one.
    bool hadPath_;
    QByteArray oldPath_;
};

// Mode 0755 in Unix terms; NotExecutable below is 0644, the same without the run bits, which makes
// the launcher treat a file as a document.
const QFileDevice::Permissions Executable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
const QFileDevice::Permissions NotExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A copy of the recorder program under another name (folders made on the way); returns its full path.
QString InstallRecorder(const TestPlace &place, const QString &relative)
{
    // QFile::copy neither creates folders nor replaces an existing file. The folder is therefore
    // made first, and installing twice to the same path ends the whole test program through
    // qFatal.
    const QString path = place.File(relative);
    QDir().mkpath(QFileInfo(path).path());
    if (!QFile::copy(Recorder::Program(), path) || !QFile::setPermissions(path, Executable))
        qFatal("cannot copy the recorder to %s", qPrintable(path));
    return path;
}

QString WriteWithPermissions(const TestPlace &place, const QString &relative, const QByteArray &content,
                             QFileDevice::Permissions permissions)
{
    // The permissions are set after the content is written, so the final mode does not depend on
    // the umask of the test process.
    const QString path = place.Write(relative, content);
    QFile::setPermissions(path, permissions);
    return path;
}

QString Canonical(const QString &path)
{
    // Resolves links and dot parts, so that a path built by the test and one reported by the
    // running program compare equal even when a folder above them is a link. A file that does not
    // exist gives an empty string.
    return QFileInfo(path).canonicalFilePath();
}

// A PATH that holds only an empty folder of the test, so no real program is ever found.
QString EmptyBin(const TestPlace &place)
{
    QDir().mkpath(place.File("empty-bin"));
    return place.File("empty-bin");
}

// Whether we have a child, running or ended and not yet reaped; it is left as it is.
bool HaveChild()
{
    // WNOWAIT leaves an ended child waitable, so the launcher can still reap it. With WNOHANG the
    // call also returns 0 when children exist but none has ended; it fails with ECHILD only when
    // there is no child at all.
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Nothing a text holds may run: the tests' parameters and files try to create these.
void VerifyNothingRanAsCommand(const TestPlace &place)
{
    // A failed QVERIFY returns only from this helper: the test is marked as failed, but its caller
    // runs on. The name "pwned" comes from the "touch pwned" texts, "out" from the redirection in
    // the "pipe redirect and" row.
    QVERIFY(!QFile::exists(place.File("pwned")));
    QVERIFY(!QFile::exists(place.File("out")));
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each test
// function and each of its data rows. A slot ending in _data fills the table for the slot of the
// same name. The tests share boxes_ and confirmationAnswer_, which init resets, so no row sees the
// boxes of an earlier one.
class TestLauncher : public QObject {
    Q_OBJECT

    // The boxes the launcher shows, seen through the application's box seam.
    std::unique_ptr<TApplication> application_;
    // Holds the requests in the order they were made, which lets a test check that a question came
    // before the report that followed it.
    QList<TBoxRequest> boxes_;
    // The answer to a box that asks about a program still running.
    int confirmationAnswer_ = mrIgnore;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitCommandLine_data();
    void splitCommandLine();
    void quoteArgument_data();
    void quoteArgument();
    void quotedListSplitsBack();

    void parametersArriveAsArguments_data();
    void parametersArriveAsArguments();
    void programNamesWithBlanksAndLongTexts();
    void relativeProgramIsTakenFromCurrentDirectory();
    void workingDirectory_data();
    void workingDirectory();
    void failures_data();
    void failures();
    void documentWithoutOpener();
    void documentOpenedWithDesktopProgram();
    void bareNameIsLookedUpInPathOnly();
    void bareNameOnlyInCurrentDirectoryIsNotStarted();
    void twoStartsRunTwice();
    void startedProgramIsOurChildInASessionOfItsOwn();
    void noDescriptorIsInherited();

    void exitReports_data();
    void exitReports();
    void chattyProgramNeverStalls();
    void endOfTheUsersOwnProgramIsNotReported();
    void waitingCallerIsToldInsteadOfTheBox();
    void slowProgramShowsTheBusySign();
    void scratchDirectoryStaysWhileItsStarterRuns();
    void programRunningOnIsAskedAboutAndStopped();
    void sameStartWhileItRunsStartsNothing();
};

void TestLauncher::initTestCase()
{
    // Created here rather than in a constructor, because the QTEST main makes its core application
    // object first. The one instance serves all tests.
    application_ = std::make_unique<TApplication>();
    application_->SetTitle("Livrix");
    // The seam answers at once, so a test never waits for a click. Confirmations get the answer
    // the running test has chosen; other boxes are simply acknowledged.
    application_->SetBoxSeam([this](const TBoxRequest &request) {
        boxes_ << request;
        return request.type == TMsgDlgType::mtConfirmation ? confirmationAnswer_ : int(mrOk);
    });
}

void TestLauncher::init()
{
    boxes_.clear();
    confirmationAnswer_ = mrIgnore;
}

void TestLauncher::cleanup()
{
    // Programs must have ended before the next row begins; otherwise a late report would land in
    // that row's boxes_ and be counted there.
    QVERIFY(WaitForStartedPrograms());
}

void TestLauncher::splitCommandLine_data()
{
    // The rows fix the splitting rules: blanks and tabs separate, quotes group, and backslashes
    // are special only directly before a quote. There each pair becomes one backslash, and an odd
    // one left over makes the quote literal.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("blanks and tabs only") << " \t  " << QStringList();
    QTest::newRow("blanks and tabs separate") << "  a \t\tb  c" << QStringList{"a", "b", "c"};
    QTest::newRow("newline does not separate") << "a\nb" << QStringList{"a\nb"};
    QTest::newRow("quotes group") << "\"a b\"\tc" << QStringList{"a b", "c"};
    QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
    // Quotes with nothing between them still make an argument, while blanks alone make none. This
    // is what lets an empty item survive QuoteArgument.
    QTest::newRow("empty quotes") << "\"\" x \"\"" << QStringList{"", "x", ""};
    QTest::newRow("unterminated quote") << "\"a b" << QStringList{"a b"};
    QTest::newRow("lone backslashes literal")
        << "C:\\car\\F1.JAM a\\\\b" << QStringList{"C:\\car\\F1.JAM", "a\\\\b"};
    QTest::newRow("trailing backslash") << "a\\ b\\" << QStringList{"a\\", "b\\"};
    QTest::newRow("1 backslash + quote") << "a\\\"b" << QStringList{"a\"b"};
    // The text is a\\"b c". The two backslashes become one and the quote, not being escaped, opens
    // a group, so the blank stays inside the single item a\b c.
    QTest::newRow("2 backslashes + quote") << "a\\\\\"b c\"" << QStringList{"a\\b c"};
    // The text is a\\\"b. The first two backslashes become one, the third makes the quote literal,
    // and the item is a\"b.
    QTest::newRow("3 backslashes + quote") << "a\\\\\\\"b" << QStringList{"a\\\"b"};
    // The four backslashes become two, and the quote after them still closes the group, so b is an
    // item of its own.
    QTest::newRow("4 backslashes + quote") << "\"a\\\\\\\\\" b" << QStringList{"a\\\\", "b"};
    // Inside a group a doubled quote gives one literal quote and the group goes on, which keeps
    // the later blank in the item. Outside a group, as in the next row, the pair merely opens and
    // closes and leaves nothing.
    QTest::newRow("two quotes inside quotes") << "\"a\"\"b c\"" << QStringList{"a\"b c"};
    QTest::newRow("two quotes outside quotes") << "a\"\"b c" << QStringList{"ab", "c"};
    QTest::newRow("non-ASCII") << "Café Ärger 日本" << QStringList{"Café", "Ärger", "日本"};
}

void TestLauncher::splitCommandLine()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitCommandLine(text), expected);
}

void TestLauncher::quoteArgument_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("quoted");

    // An item is quoted only when it is empty or holds a blank, a tab or a quote. Everything else
    // passes unchanged, which keeps ordinary parameter lines readable.
    QTest::newRow("plain") << "CAR.JAM"
                           << "CAR.JAM";
    // The last backslash needs no doubling here, because no closing quote is put after it.
    QTest::newRow("backslashes without blanks stay") << "a\\b\\"
                                                     << "a\\b\\";
    // These characters mean something only to a shell, and no shell reads the result, so they are
    // no reason to quote.
    QTest::newRow("shell characters stay") << "$(x);`y`*|&"
                                           << "$(x);`y`*|&";
    QTest::newRow("leading dash stays") << "-y"
                                        << "-y";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("blank") << "My Cars/F1.JAM"
                           << "\"My Cars/F1.JAM\"";
    QTest::newRow("tab") << "a\tb"
                         << "\"a\tb\"";
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \\\"hi\\\"\"";
    QTest::newRow("quote without blank") << "a\"b"
                                         << "\"a\\\"b\"";
    // The item is a\"b. Its backslash is doubled and the quote gets one of its own, which makes
    // three backslashes before the quote; splitting turns them back into one backslash and a
    // literal quote.
    QTest::newRow("backslash before quote") << "a\\\"b"
                                            << "\"a\\\\\\\"b\"";
    // The closing quote would follow the two trailing backslashes and halve them, so they are
    // written as four. Backslashes not followed by a quote, as in the next row, stay single.
    QTest::newRow("trailing backslashes") << "a b\\\\"
                                          << "\"a b\\\\\\\\\"";
    QTest::newRow("inner backslashes") << "a\\b c"
                                       << "\"a\\b c\"";
    QTest::newRow("only a quote") << "\""
                                  << "\"\\\"\"";
    QTest::newRow("non-ASCII with blank") << "Ärger 日本"
                                          << "\"Ärger 日本\"";
}

void TestLauncher::quoteArgument()
{
    QFETCH(QString, item);
    QFETCH(QString, quoted);
    QCOMPARE(QuoteArgument(item), quoted);
    // The exact text matters less than this round trip: one item must come back as exactly one
    // item, unchanged.
    QCOMPARE(SplitCommandLine(QuoteArgument(item)), QStringList{item});
}

void TestLauncher::quotedListSplitsBack()
{
    // Items that are hard to keep apart once joined: an empty one, a lone tab, blanks at either
    // end, and backslashes at the end of an item, which stand right before the separator or the
    // closing quote.
    const QStringList items{"-jMy Car.JAM", "",      "\\",     "a\\\\",          "\"\"",  "x\\\"y",
                            "\t",           " lead", "trail ", "$(touch pwned)", "plain", "Ärger \"日本\"\\"};
    QStringList quoted;
    for (const QString &item : items)
        quoted << QuoteArgument(item);
    // Comparing whole lists also catches an item that was lost, split in two or merged with its
    // neighbour. The second join shows that a tab separates as well as a blank does.
    QCOMPARE(SplitCommandLine(quoted.join(' ')), items);
    QCOMPARE(SplitCommandLine(quoted.join('\t')), items);
}

void TestLauncher::parametersArriveAsArguments_data()
{
    // The expected lists leave out the program itself, which the test checks separately as
    // argv[0].
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty text") << "" << QStringList();
    QTest::newRow("blanks and tabs") << "  a \t b  " << QStringList{"a", "b"};
    QTest::newRow("converter line") << "-jFERRARI.JAM -bFERRARI.BMP -y"
                                    << QStringList{"-jFERRARI.JAM", "-bFERRARI.BMP", "-y"};
    QTest::newRow("leading dash") << "-rf --help" << QStringList{"-rf", "--help"};
    QTest::newRow("quoted name") << "-j\"My Cars/F1.JAM\" x" << QStringList{"-jMy Cars/F1.JAM", "x"};
    QTest::newRow("escaped quotes") << "say \\\"hi\\\"" << QStringList{"say", "\"hi\""};
    QTest::newRow("backslashes") << "C:\\GP2\\CARS \"a\\\\\" b\\"
                                 << QStringList{"C:\\GP2\\CARS", "a\\", "b\\"};
    QTest::newRow("semicolon") << "a; touch pwned" << QStringList{"a;", "touch", "pwned"};
    QTest::newRow("command substitution") << "$(touch pwned)" << QStringList{"$(touch", "pwned)"};
    QTest::newRow("quoted substitution") << "\"$(touch pwned)\"" << QStringList{"$(touch pwned)"};
    QTest::newRow("backticks") << "`touch pwned`" << QStringList{"`touch", "pwned`"};
    // The operators arrive as plain arguments. A shell would have used them up and created the
    // files that VerifyNothingRanAsCommand looks for.
    QTest::newRow("pipe redirect and")
        << "a | touch pwned > out && b" << QStringList{"a", "|", "touch", "pwned", ">", "out", "&&", "b"};
    QTest::newRow("glob") << "* *.jsonl ?" << QStringList{"*", "*.jsonl", "?"};
    QTest::newRow("variables and tilde")
        << "$HOME ~ %PATH% ${X}" << QStringList{"$HOME", "~", "%PATH%", "${X}"};
    QTest::newRow("non-ASCII") << "Café \"Ärger 日本\"" << QStringList{"Café", "Ärger 日本"};
    // A QString can hold a NUL in its middle. What follows it is dropped, so "c d" never reaches
    // the program.
    QTest::newRow("NUL ends the text") << QString("a b") + QChar(u'\0') + "c d" << QStringList{"a", "b"};
    // The long text is passed once bare and once in quotes with a blank inside, so a length limit
    // in either way of reading an item would show.
    const QString longItem = QString(300, 'x');
    QTest::newRow("longer than 79") << longItem + " \"" + longItem + " y\""
                                    << QStringList{longItem, longItem + " y"};
}

void TestLauncher::parametersArriveAsArguments()
{
    QFETCH(QString, parameters);
    QFETCH(QStringList, expected);
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));

    const uint16_t result = RunProgram(Recorder::Program(), parameters, "", 5);

    QVERIFY2(ShellResult::Succeeded(result), qPrintable(QString::number(result)));
    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    // value(0) gives an empty string for an empty list, so a recording without arguments fails the
    // comparison instead of stopping the test program.
    QCOMPARE(Canonical(runs[0].argv.value(0)), Canonical(Recorder::Program()));
    QCOMPARE(runs[0].argv.mid(1), expected);
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::programNamesWithBlanksAndLongTexts()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // One path combines blanks, letters outside ASCII, parentheses and a command substitution, in
    // both a folder name and a file name.
    const QString program =
        InstallRecorder(place, "Program Files ü/" + QString(70, 'd') + "/récorder – copy (1) $(touch pwned)");
    // Guards the test itself: with a shorter path the checks below would no longer say anything
    // about long names.
    QVERIFY(program.size() > 79);

    QVERIFY(ShellResult::Succeeded(RunProgram(program, "one", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    // Compared without Canonical on purpose: a full path must reach the program as argv[0] exactly
    // as it was given.
    QCOMPARE(runs[0].argv, (QStringList{program, "one"}));
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::relativeProgramIsTakenFromCurrentDirectory()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    const QString program = InstallRecorder(place, "tools dir/rec");
    InstallRecorder(place, "work/tools dir/rec"); // would be the one if the working directory counted

    // Both copies could run, so the start succeeds either way. Only argv[0] tells which one was
    // taken, while cwd shows that "work" was still used as the directory to run in.
    QVERIFY(ShellResult::Succeeded(RunProgram("tools dir/rec", "", "work", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(Canonical(runs[0].argv.value(0)), Canonical(program));
    QCOMPARE(runs[0].cwd, Canonical(place.File("work")));
}

void TestLauncher::workingDirectory_data()
{
    QTest::addColumn<QString>("directory"); // as given, relative ones from the test's directory
    QTest::addColumn<bool>("absolute");     // hand over the full path
    QTest::addColumn<QString>("expected");  // where the program runs, from the test's directory

    QTest::newRow("empty is the current directory") << "" << false << "";
    QTest::newRow("absolute") << "work dir ü" << true << "work dir ü";
    QTest::newRow("relative to the current directory") << "a/b c" << false << "a/b c";
}

void TestLauncher::workingDirectory()
{
    QFETCH(QString, directory);
    QFETCH(bool, absolute);
    QFETCH(QString, expected);
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // An empty directory stands for the current one, so there is nothing to create for it.
    if (!directory.isEmpty())
        QDir().mkpath(place.File(directory));

    // The second column only changes how the folder is handed over; the folder itself lies in the
    // test's directory in each row.
    const QString given = absolute ? place.File(directory) : directory;
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", given, 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].cwd, Canonical(place.File(expected)));
}

void TestLauncher::failures_data()
{
    // The rows separate the result codes: FileNotFound when the last part of the path is missing,
    // PathNotFound when a folder before it or the working directory is at fault, AccessDenied when
    // something is there but cannot be run, and NoAssociation when a helper program would be
    // needed.
    QTest::addColumn<QString>("program"); // relative ones from the test's directory
    QTest::addColumn<QString>("directory");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("reason"); // as the error box gives it, after the program's name

    QTest::newRow("empty program") << ""
                                   << "" << int(ShellResult::FileNotFound) << "no program file is set";
    // A name without a slash is looked up in PATH, hence a reason of its own; the next row has a
    // slash and is taken as a path.
    QTest::newRow("bare name not on PATH")
        << "no-such-program"
        << "" << int(ShellResult::FileNotFound) << "no such program in PATH";
    QTest::newRow("missing file") << "./no-such-file"
                                  << "" << int(ShellResult::FileNotFound) << "no such file";
    // The link itself exists, but its target counts, so it is reported like a missing file.
    QTest::newRow("dangling link") << "./dangling"
                                   << "" << int(ShellResult::FileNotFound) << "no such file";
    QTest::newRow("missing directory part") << "no-such-dir/rec"
                                            << "" << int(ShellResult::PathNotFound) << "no such directory";
    QTest::newRow("missing absolute directory")
        << "/no-such-livrix-dir/rec"
        << "" << int(ShellResult::PathNotFound) << "no such directory";
    QTest::newRow("file as directory part")
        << "plain.txt/rec"
        << "" << int(ShellResult::PathNotFound) << "a part of its path is not a directory";
    QTest::newRow("directory") << "./sub dir"
                               << "" << int(ShellResult::AccessDenied) << "it is a directory";
    QTest::newRow("directory with slash") << "sub dir/"
                                          << "" << int(ShellResult::AccessDenied) << "it is a directory";
    QTest::newRow("root") << "/"
                          << "" << int(ShellResult::AccessDenied) << "it is a directory";
    QTest::newRow("special file") << "/dev/null"
                                  << "" << int(ShellResult::AccessDenied) << "it is not a regular file";
    // The copy inside has its run bits; it is the folder without permissions that denies access to
    // it.
    QTest::newRow("no permission") << "locked/rec"
                                   << "" << int(ShellResult::AccessDenied) << "permission denied";
    // The program is runnable here, so the failure must come from the directory and the text must
    // say so.
    QTest::newRow("missing working directory")
        << "./rec"
        << "no-such-dir" << int(ShellResult::PathNotFound) << "the working directory does not exist";
    QTest::newRow("file as working directory")
        << "./rec"
        << "plain.txt" << int(ShellResult::PathNotFound) << "the working directory is not a directory";
    // A shell would run these as scripts of its own; here they are simply not runnable.
    QTest::newRow("executable without #! line")
        << "./script"
        << "" << int(ShellResult::AccessDenied) << "the system cannot run this file";
    // An MZ image is a DOS program whatever its run bit; without DOSBox on PATH it cannot start.
    QTest::newRow("DOS program without DOSBox")
        << "./VARNEX.EXE"
        << "" << int(ShellResult::NoAssociation)
        << "it is a DOS program, and running it needs DOSBox (package dosbox), which is not installed";
    // Starting such a script fails with the same system error as a missing file, although the
    // script is there. The added words about the interpreter tell the two cases apart.
    QTest::newRow("missing interpreter") << "./bad-interpreter"
                                         << "" << int(ShellResult::FileNotFound)
                                         << "the system cannot run this file (its interpreter is missing)";
    QTest::newRow("document without a program for it")
        << "./notes.lvxdoc"
        << "" << int(ShellResult::NoAssociation)
        << "there is no program to open this kind of file (xdg-open is missing)";
}

void TestLauncher::failures()
{
    QFETCH(QString, program);
    QFETCH(QString, directory);
    QFETCH(int, expected);
    QFETCH(QString, reason);
    // Root passes permission checks, so the locked folder would not stop the start and the row
    // could not fail as expected.
    if (program.startsWith("locked/") && ::geteuid() == 0)
        QSKIP("permissions do not hold for root");
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // With no real program on PATH, neither an installed xdg-open nor DOSBox can change the
    // outcome of the rows that expect them to be missing.
    PathOverride path(EmptyBin(place));
    // The whole set of files is made for each row, and the row picks one of them by its name.
    InstallRecorder(place, "rec");
    InstallRecorder(place, "locked/rec");
    // Comes after the copy into the folder, since nothing can be added to it once its permissions
    // are gone.
    QFile::setPermissions(place.File("locked"), QFileDevice::Permissions());
    QDir().mkpath(place.File("sub dir"));
    place.Write("plain.txt", "text");
    QFile::link(place.File("no-such-target"), place.File("dangling"));
    WriteWithPermissions(place, "script", "touch pwned\n", Executable);
    // The length is given because the bytes include NULs, at the first of which a plain C string
    // would end.
    WriteWithPermissions(place, "VARNEX.EXE", QByteArray("MZ\x90\0\3\0\0\0", 8), Executable);
    WriteWithPermissions(place, "bad-interpreter", "#!/no-such-livrix-dir/sh\ntouch pwned\n", Executable);
    WriteWithPermissions(place, "notes.lvxdoc", "touch pwned\n", NotExecutable);

    // Each row also carries a command as its parameters, so a failing start that fell back to a
    // shell would leave "pwned" behind.
    QCOMPARE(int(RunProgram(program, "; touch pwned", directory, 5)), expected);

    // Before RunProgram returns, the error box names the program as given and says why.
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].caption, QString("Livrix"));
    QCOMPARE(boxes_[0].type, TMsgDlgType::mtError);
    // An empty name cannot be quoted usefully, so the box says "the program" instead. For
    // ./no-such-file the whole text is: Cannot start "./no-such-file": no such file.
    const QString named = program.isEmpty() ? QString("the program") : '"' + program + '"';
    QCOMPARE(boxes_[0].text, "Cannot start " + named + ": " + reason + ".");
    QTest::qWait(100); // room for anything wrongly started to show itself
    QVERIFY(recorder.Now().isEmpty());
    VerifyNothingRanAsCommand(place);
    // Gives the owner access again, without which the copy inside the folder could not be deleted.
    QFile::setPermissions(place.File("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestLauncher::documentWithoutOpener()
{
    TestPlace place;
    PathOverride path(EmptyBin(place));
    WriteWithPermissions(place, "notes.lvxdoc", "touch pwned\n", NotExecutable);

    // The content is a command line, but without a run bit the file is only a document, and PATH
    // holds nothing to open it with.
    QCOMPARE(RunProgram("./notes.lvxdoc", "", "", 5), ShellResult::NoAssociation);
    QCOMPARE(boxes_.size(), 1);
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::documentOpenedWithDesktopProgram()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // The recorder takes the place of xdg-open, so the arguments the opener receives can be read
    // back.
    const QString opener = InstallRecorder(place, "bin/xdg-open");
    // PATH holds this one folder, so an xdg-open installed on the system cannot be found instead.
    PathOverride path(place.File("bin"));
    const QString document =
        WriteWithPermissions(place, "my docs/-notes.lvxdoc", "touch pwned\n", NotExecutable);

    // The parameters given for a document are dropped: the opener gets the file and nothing more,
    // as the count of two below shows.
    QVERIFY(ShellResult::Succeeded(RunProgram("my docs/-notes.lvxdoc", "-x ignored", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    // Must come before the lines that index argv[1]; a failed QCOMPARE leaves the test, so they
    // run only when that entry exists.
    QCOMPARE(runs[0].argv.size(), 2);
    QCOMPARE(Canonical(runs[0].argv[0]), Canonical(opener));
    // The document was given relative to the current directory but must arrive as a full path.
    // Beginning with a slash, it cannot be mistaken for an option.
    QVERIFY(runs[0].argv[1].startsWith('/'));
    QCOMPARE(Canonical(runs[0].argv[1]), Canonical(document));
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::bareNameIsLookedUpInPathOnly()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // Decoys: the current directory, a relative PATH entry, and a non-executable file of that name.
    InstallRecorder(place, "lvx-rec");
    InstallRecorder(place, "relative-bin/lvx-rec");
    WriteWithPermissions(place, "plain-bin/lvx-rec", "touch pwned\n", NotExecutable);
    const QString program = InstallRecorder(place, "bin/lvx-rec");
    // Empty entries and "." traditionally mean the current directory. All decoys stand before the
    // right folder, so a lookup that honoured one of them would take it first. The search must
    // also go on past the file that cannot be run, and cope with the slash at the end of the last
    // entry.
    PathOverride path("::.:relative-bin:" + place.File("plain-bin") + ":" + place.File("bin") + "/");

    QVERIFY(ShellResult::Succeeded(RunProgram("lvx-rec", "a b", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    // The runnable decoys are copies of the same program and would record just the same, so only
    // the path tells which one ran.
    QCOMPARE(Canonical(runs[0].argv.value(0)), Canonical(program));
    QCOMPARE(runs[0].argv.mid(1), (QStringList{"a", "b"}));
}

void TestLauncher::bareNameOnlyInCurrentDirectoryIsNotStarted()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    InstallRecorder(place, "lvx-rec");
    // The copy in the current directory is the only file of that name, and the entries that would
    // lead to it must not count.
    PathOverride path("::.:" + EmptyBin(place));

    QCOMPARE(RunProgram("lvx-rec", "", "", 5), ShellResult::FileNotFound);

    // Gives a copy started by mistake time to write its recording; without the wait the check
    // could pass too early.
    QTest::qWait(100);
    QVERIFY(recorder.Now().isEmpty());
}

void TestLauncher::twoStartsRunTwice()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));

    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "first", "", 5)));
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "second", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(2);
    QCOMPARE(runs.size(), 2);
    // The two programs run side by side and may record in either order, so the arguments are
    // sorted before they are compared.
    QStringList seen{runs[0].argv.value(1), runs[1].argv.value(1)};
    seen.sort();
    QCOMPARE(seen, (QStringList{"first", "second"}));
}

// The started program is our own child, so that its end can be told, yet in a session of its own;
// once it has ended it is reaped, and no zombie is left.
void TestLauncher::startedProgramIsOurChildInASessionOfItsOwn()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // Keeps the recorder alive for a while after it has started, so that the test can look at it
    // as a running child.
    const EnvironmentSetting slow("LIVRIX_RECORD_DELAY_MS", "300");

    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    // The parent is this very process, so the start puts no process in between that would keep the
    // exit status from the launcher.
    QCOMPARE(runs[0].parent, int(::getpid()));
    // A session's number is the pid of the process that created it, so equality means the program
    // leads its own session.
    QCOMPARE(runs[0].session, runs[0].pid);
    QVERIFY(HaveChild());
    QVERIFY(WaitForStartedPrograms());
    // False only if the launcher has collected the exit status; an ended child not yet reaped
    // would still count.
    QVERIFY(!HaveChild());
    QVERIFY(boxes_.isEmpty());
}

void TestLauncher::noDescriptorIsInherited()
{
    TestPlace place;
    // The list appears whole (renamed into place), so that the wait below never reads half of it.
    const QString script =
        WriteWithPermissions(place, "list-fds",
                             "#!/bin/sh\nls /proc/$$/fd > \"$1.part\"\n"
                             "readlink /proc/$$/fd/2 >> \"$1.part\"\nmv \"$1.part\" \"$1\"\n",
                             Executable);
    // A descriptor opened without close-on-exec, as a careless library might leave one.
    const int stray = ::open(QFile::encodeName(script).constData(), O_RDONLY);
    QVERIFY(stray >= 0);
    // dup2 does not carry over close-on-exec, so 57 would be inherited unless the launcher
    // prevents it. A fixed number also gives the test a second descriptor to look for beside the
    // one open happened to return.
    QVERIFY(::dup2(stray, 57) == 57);

    // The target path holds a blank and would arrive as two arguments without the quoting.
    const uint16_t result = RunProgram(script, QuoteArgument(place.File("fds list")), "", 5);
    ::close(57);
    ::close(stray);

    QVERIFY(ShellResult::Succeeded(result));
    // A missing file has size 0 here, so this waits both for the file to appear and for it to have
    // content.
    QTRY_VERIFY(QFileInfo(place.File("fds list")).size() > 0);
    QFile list(place.File("fds list"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // The text ends with a newline, so splitting leaves an empty last entry. The target of
    // standard error is therefore the entry before it, at size() - 2.
    const QList<QByteArray> descriptors = list.readAll().split('\n');
    // Shows that the list was really read; the two checks for absence would also pass on an empty
    // one.
    QVERIFY(descriptors.contains("0"));
    QVERIFY(!descriptors.contains("57"));
    QVERIFY(!descriptors.contains(QByteArray::number(stray)));
    // Standard error, like standard output, goes to the pipe that Livrix drains.
    QVERIFY2(descriptors.value(descriptors.size() - 2).startsWith("pipe:"),
             descriptors.join(' ').constData());
}

// What the error box says when a converter or batch program ends; nothing when it succeeds.
void TestLauncher::exitReports_data()
{
    // A text rather than a number, because the recorder is also told to end by a signal, as in the
    // row with KILL.
    QTest::addColumn<QByteArray>("exit");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QString>("expected"); // after the program's quoted name; empty: no box

    // Success stays silent even when the program wrote to standard error, so warnings alone bring
    // up no box.
    QTest::newRow("status 0 with output")
        << QByteArray("0") << QByteArray("warning: old file\n") << QByteArray("converted\n") << QString();
    QTest::newRow("status 3 with its message")
        << QByteArray("3") << QByteArray("FERRARI.bmp: already exists (add -y to replace it)\n")
        << QByteArray()
        << " ended with exit status 3. Its last output:\n\nFERRARI.bmp: already exists (add -y to replace "
           "it)";
    QTest::newRow("status 1 without output")
        << QByteArray("1") << QByteArray() << QByteArray() << " ended with exit status 1.";
    // Both streams go into one pipe, so their lines appear together in the order they were written
    // and not grouped by stream.
    QTest::newRow("output and errors in the order written")
        << QByteArray("2") << QByteArray("second\n") << QByteArray("first\n")
        << " ended with exit status 2. Its last output:\n\nfirst\nsecond";
    QTest::newRow("ended by a signal")
        << QByteArray("KILL") << QByteArray() << QByteArray() << " was ended by signal 9 (Killed).";
    // Escape and bell become \x1B and \x07, the tab becomes a blank and the direction override
    // U+202E is spelled out, so output cannot disguise itself in the box. The tags stay as plain
    // text. The literal is split before "evil" because its e would otherwise be read as another
    // hex digit.
    QTest::newRow("control characters shown safely")
        << QByteArray("4")
        << QByteArray("\x1b[31mred\x1b[0m\a\tbell <b>x</b> \xe2\x80\xae"
                      "evil\r\n")
        << QByteArray()
        << " ended with exit status 4. Its last output:\n\n\\x1B[31mred\\x1B[0m\\x07 bell <b>x</b> "
           "\\u202Eevil";
    QByteArray thirty;
    for (int i = 1; i <= 30; ++i)
        thirty += "line " + QByteArray::number(i) + "\n";
    QString lastTen;
    for (int i = 21; i <= 30; ++i)
        lastTen += "\nline " + QString::number(i);
    QTest::newRow("only the last ten lines") << QByteArray("5") << thirty << QByteArray()
                                             << " ended with exit status 5. Its last output:\n" + lastTen;
    // The y line and "last" take 1506 bytes with their newlines, so a tail of 2 KB begins inside
    // the long x line. That cut line is left out rather than shown in part.
    QTest::newRow("only the last 2 KB, whole lines")
        << QByteArray("6") << QByteArray(100000, 'x') + "\n" + QByteArray(1500, 'y') + "\nlast\n"
        << QByteArray() << " ended with exit status 6. Its last output:\n\n" + QString(1500, 'y') + "\nlast";
}

void TestLauncher::exitReports()
{
    QFETCH(QByteArray, exit);
    QFETCH(QByteArray, standardError);
    QFETCH(QByteArray, standardOutput);
    QFETCH(QString, expected);
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // The settings must be in place before RunProgram, since a program receives its environment
    // when it starts.
    const EnvironmentSetting status("LIVRIX_RECORD_EXIT", exit);
    const EnvironmentSetting error("LIVRIX_RECORD_STDERR", standardError);
    const EnvironmentSetting output("LIVRIX_RECORD_STDOUT", standardOutput);

    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "-jFERRARI.JAM -bFERRARI.bmp", "", 5)));
    QVERIFY(boxes_.isEmpty()); // the end is reported when it comes, not before

    QVERIFY(WaitForStartedPrograms());
    // Lets the event loop run a little longer, so that a box arriving just after the end, or one
    // too many, is still counted.
    QTest::qWait(20);
    if (expected.isEmpty()) {
        QVERIFY(boxes_.isEmpty());
        return;
    }
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].caption, QString("Livrix"));
    QCOMPARE(boxes_[0].type, TMsgDlgType::mtError);
    QCOMPARE(boxes_[0].text, '"' + Recorder::Program() + '"' + expected);
}

// A program that writes far more than a pipe holds still runs to its end: the pipe is drained.
void TestLauncher::chattyProgramNeverStalls()
{
    TestPlace place;
    // Writes three million x without a newline, far beyond the capacity of a pipe, then ends that
    // line and writes "done" to standard error. The exit status of 2 is there to bring up the box,
    // through which the kept output can be checked.
    const QString chatty = WriteWithPermissions(
        place, "chatty", "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\0' x\necho\necho done >&2\nexit 2\n",
        Executable);

    QVERIFY(ShellResult::Succeeded(RunProgram(chatty, "", "", 5)));

    // Without draining, the script would block on a full pipe and never end, and this wait would
    // run out.
    QVERIFY(WaitForStartedPrograms(20000));
    // Polls, because the box may follow the end of the program by a turn of the event loop.
    QTRY_COMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_[0].text.endsWith("ended with exit status 2. Its last output:\n\ndone"),
             qPrintable(boxes_[0].text.right(200)));
}

// The bitmap editor is the user's own program: how it ends is not reported, only a failed start.
void TestLauncher::endOfTheUsersOwnProgramIsNotReported()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "3");
    const EnvironmentSetting error("LIVRIX_RECORD_STDERR", "cannot open the picture\n");

    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5, ExitReport::Ignore)));
    // Shows that the program really ran; otherwise the absence of a box would prove nothing.
    QCOMPARE(recorder.WaitFor(1).size(), 1);
    QVERIFY(WaitForStartedPrograms());
    QTest::qWait(20);
    QVERIFY(boxes_.isEmpty());

    // Ignore covers only the end of a program. A start that fails is still reported, and this is
    // the one box of the test.
    QCOMPARE(RunProgram(place.File("no-editor"), "", "", 5, ExitReport::Ignore), ShellResult::FileNotFound);
    QCOMPARE(boxes_.size(), 1);
}

// A caller that waits for the program is told how it ended, and no box is shown for it.
void TestLauncher::waitingCallerIsToldInsteadOfTheBox()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    QList<ProgramEnd> ends;
    // Holds a reference to ends, so the list must outlive the programs. Each block waits for its
    // call before it goes on.
    const auto collect = [&ends](const ProgramEnd &end) { ends << end; };
    {
        const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "0");
        QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5, collect)));
        QTRY_COMPARE(ends.size(), 1);
    }
    {
        // The first setting is gone with its block, so the second program sees only the status 7.
        const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "7");
        QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5, collect)));
        QTRY_COMPARE(ends.size(), 2);
    }
    QVERIFY(ends[0].succeeded && ends[0].failure.isEmpty());
    QVERIFY(!ends[1].succeeded);
    // The caller gets the same sentence the box would have shown, with the program's quoted name
    // in front.
    QCOMPARE(ends[1].failure, '"' + Recorder::Program() + "\" ended with exit status 7.");
    QVERIFY(boxes_.isEmpty());
}

// A watched program that runs longer than a second shows the busy sign until it ends; a quick one,
// and the user's own program, never do.
void TestLauncher::slowProgramShowsTheBusySign()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    {
        // Two seconds leave a window between the moment the sign should appear, after one second,
        // and the end of the program. The timeout of 1900 ms below keeps the check inside it.
        const EnvironmentSetting delay("LIVRIX_RECORD_DELAY_MS", "2000");
        QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5)));
        QVERIFY(!BusySign::Shown());
        QTRY_VERIFY_WITH_TIMEOUT(BusySign::Shown(), 1900);
        QVERIFY(WaitForStartedPrograms());
        // Polls, since the sign may go a moment after the program has been reaped.
        QTRY_VERIFY(!BusySign::Shown());

        // The delay still holds in this block. After 1300 ms the program is past the one-second
        // mark and still running, so a missing sign is due to ExitReport::Ignore.
        QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5, ExitReport::Ignore)));
        QTest::qWait(1300);
        QVERIFY(!BusySign::Shown());
        QVERIFY(WaitForStartedPrograms());
    }
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5)));
    QVERIFY(WaitForStartedPrograms());
    // Waits past the one-second mark after a quick program has ended, so a timer left running
    // would have shown the sign by now.
    QTest::qWait(1200);
    QVERIFY(!BusySign::Shown());
    QVERIFY(boxes_.isEmpty());
}

// A DOS start's scratch directory is another start's to remove only once both its DOSBox and the
// program that started it (which reads the results after DOSBox has ended) are gone.
void TestLauncher::scratchDirectoryStaysWhileItsStarterRuns()
{
    // A process that has ended, reaped: its pid names nobody (or, reused, another start time).
    const pid_t ended = ::fork();
    // _exit leaves the child at once, without running exit handlers or flushing buffers copied
    // from the test process.
    if (ended == 0)
        ::_exit(0);
    QVERIFY(ended > 0);
    // Reaping frees the pid; until then the ended child would still exist as a zombie.
    QCOMPARE(::waitpid(ended, nullptr, 0), ended);

    QString reason;
    const QString ours = DosScratch::Make(reason);
    QVERIFY2(!ours.isEmpty(), qPrintable(reason));
    DosScratch::RecordUser(ours, int(ended)); // its DOSBox gone, its starter (this test) running
    const QString orphan = DosScratch::Make(reason);
    QVERIFY2(!orphan.isEmpty(), qPrintable(reason));
    // Written by hand, since Make and RecordUser would name this test as the starter. Both pairs
    // of pid and start time refer to the ended process, so neither user of the directory is left.
    QFile record(orphan + "/USER");
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(QByteArray::number(ended) + " 1 " + QByteArray::number(ended) + " 1\n");
    // Closing flushes the record to disk, so RemoveAbandoned reads all of it.
    record.close();
    // RecordUser must leave only the finished USER file behind, with no USER.new beside it.
    QVERIFY(!QFileInfo::exists(ours + "/USER.new"));

    DosScratch::RemoveAbandoned();

    QVERIFY(QFileInfo::exists(ours));
    QVERIFY(!QFileInfo::exists(orphan));
    // This test is still running as the starter, so the directory counts as in use and has to be
    // removed explicitly.
    DosScratch::Remove(ours);
}

// A converter that runs on (here one that asked a question and waits): five seconds after its start
// a box shows its output so far and asks; Stop ends it, and its end says that it was stopped.
void TestLauncher::programRunningOnIsAskedAboutAndStopped()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    const EnvironmentSetting question("LIVRIX_RECORD_STDOUT", "Overwrite (Y/N)?\n");
    // Far longer than the test is willing to wait, so the program can end in time only by being
    // stopped.
    const EnvironmentSetting waits("LIVRIX_RECORD_DELAY_MS", "60000");
    // The answer that means Stop; it must be set before the question comes, because the seam
    // replies at once.
    confirmationAnswer_ = mrAbort;
    QElapsedTimer clock;
    // Started before the program, so the measured time includes the whole wait and cannot come out
    // shorter than it.
    clock.start();

    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "-jA.JAM -bA.BMP", "", 5)));

    // The first box is the question and the second the report of the end that the answer caused.
    // The limit leaves ten seconds beyond the five after which the question is due.
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 2, 15000);
    QVERIFY2(clock.elapsed() >= StillRunningAfterMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(boxes_[0].type, TMsgDlgType::mtConfirmation);
    QCOMPARE(boxes_[0].text,
             '"' + Recorder::Program() +
                 "\" is still running after 5 seconds. Its output so far:\n\nOverwrite "
                 "(Y/N)?\n\nNobody can answer it here if it waits for a key. Stop it, or wait "
                 "for it to end?");
    QCOMPARE(boxes_[1].type, TMsgDlgType::mtError);
    // Says "was stopped" rather than naming a signal, because the end was asked for by the user
    // and is not a crash.
    QCOMPARE(boxes_[1].text,
             '"' + Recorder::Program() + "\" was stopped. Its last output:\n\nOverwrite (Y/N)?");
}

// The same start while it runs starts nothing: a caller that waits is told of the running one's end;
// any other start just after the first brings up no box yet. Other parameters are another run.
void TestLauncher::sameStartWhileItRunsStartsNothing()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    // Long enough for the first program to be still running while the three calls after it are
    // made.
    const EnvironmentSetting slow("LIVRIX_RECORD_DELAY_MS", "1500");
    QList<ProgramEnd> ends;
    const auto collect = [&ends](const ProgramEnd &end) { ends << end; };

    // The first call starts a program and the second joins it with its own callback. The third has
    // neither other parameters nor a callback and still succeeds without a box. The fourth differs
    // in its parameters and starts a second program.
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "-jA.JAM", "", 5, collect)));
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "-jA.JAM", "", 5, collect)));
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "-jA.JAM", "", 5)));
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "-jB.JAM", "", 5)));

    QVERIFY(boxes_.isEmpty());
    // Two reports from a single run: each waiting caller gets its own, and the third call adds
    // none.
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 2, 10000);
    QVERIFY(ends[0].succeeded && ends[1].succeeded);
    const QList<Recording> runs = recorder.WaitFor(2);
    // Four successful calls, but only two recordings, one for each set of parameters.
    QCOMPARE(runs.size(), 2);
    QStringList seen{runs[0].argv.value(1), runs[1].argv.value(1)};
    seen.sort();
    QCOMPARE(seen, (QStringList{"-jA.JAM", "-jB.JAM"}));
}

// Runs without a GUI application, so no display is needed. The moc output follows because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
