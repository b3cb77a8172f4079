// The launcher and the layer's shell start: what a started program receives, where it runs, which
// files start at all, and that no text is ever run as a command.
#include "Launcher.h"
#include "ShellApi.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets PATH for as long as it lives and puts the old value back.
class PathOverride {
public:
    explicit PathOverride(const QString &path)
        : hadPath_(qEnvironmentVariableIsSet("PATH")), oldPath_(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride()
    {
        if (hadPath_)
            qputenv("PATH", oldPath_);
        else
            qunsetenv("PATH");
    }

private:
    bool hadPath_;
    QByteArray oldPath_;
};

const QFileDevice::Permissions Executable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
const QFileDevice::Permissions NotExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A copy of the recorder program under another name (folders made on the way); returns its full path.
QString InstallRecorder(const TestPlace &place, const QString &relative)
{
    const QString path = place.File(relative);
    QDir().mkpath(QFileInfo(path).path());
    if (!QFile::copy(Recorder::Program(), path) || !QFile::setPermissions(path, Executable))
        qFatal("cannot copy the recorder to %s", qPrintable(path));
    return path;
}

QString WriteWithPermissions(const TestPlace &place, const QString &relative, const QByteArray &content,
                             QFileDevice::Permissions permissions)
{
    const QString path = place.Write(relative, content);
    QFile::setPermissions(path, permissions);
    return path;
}

QString Canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// A PATH that holds only an empty folder of the test, so no real program is ever found.
QString EmptyBin(const TestPlace &place)
{
    QDir().mkpath(place.File("empty-bin"));
    return place.File("empty-bin");
}

// Nothing a text holds may run: the tests' parameters and files try to create these.
void VerifyNothingRanAsCommand(const TestPlace &place)
{
    QVERIFY(!QFile::exists(place.File("pwned")));
    QVERIFY(!QFile::exists(place.File("out")));
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT

private slots:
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
    void noChildIsLeft();
    void noDescriptorIsInherited();
};

void TestLauncher::splitCommandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("blanks and tabs only") << " \t  " << QStringList();
    QTest::newRow("blanks and tabs separate") << "  a \t\tb  c" << QStringList{"a", "b", "c"};
    QTest::newRow("newline does not separate") << "a\nb" << QStringList{"a\nb"};
    QTest::newRow("quotes group") << "\"a b\"\tc" << QStringList{"a b", "c"};
    QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
    QTest::newRow("empty quotes") << "\"\" x \"\"" << QStringList{"", "x", ""};
    QTest::newRow("unterminated quote") << "\"a b" << QStringList{"a b"};
    QTest::newRow("lone backslashes literal")
        << "C:\\car\\F1.JAM a\\\\b" << QStringList{"C:\\car\\F1.JAM", "a\\\\b"};
    QTest::newRow("trailing backslash") << "a\\ b\\" << QStringList{"a\\", "b\\"};
    QTest::newRow("1 backslash + quote") << "a\\\"b" << QStringList{"a\"b"};
    QTest::newRow("2 backslashes + quote") << "a\\\\\"b c\"" << QStringList{"a\\b c"};
    QTest::newRow("3 backslashes + quote") << "a\\\\\\\"b" << QStringList{"a\\\"b"};
    QTest::newRow("4 backslashes + quote") << "\"a\\\\\\\\\" b" << QStringList{"a\\\\", "b"};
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

    QTest::newRow("plain") << "CAR.JAM"
                           << "CAR.JAM";
    QTest::newRow("backslashes without blanks stay") << "a\\b\\"
                                                     << "a\\b\\";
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
    QTest::newRow("backslash before quote") << "a\\\"b"
                                            << "\"a\\\\\\\"b\"";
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
    QCOMPARE(SplitCommandLine(QuoteArgument(item)), QStringList{item});
}

void TestLauncher::quotedListSplitsBack()
{
    const QStringList items{"-jMy Car.JAM", "",      "\\",     "a\\\\",          "\"\"",  "x\\\"y",
                            "\t",           " lead", "trail ", "$(touch pwned)", "plain", "Ärger \"日本\"\\"};
    QStringList quoted;
    for (const QString &item : items)
        quoted << QuoteArgument(item);
    QCOMPARE(SplitCommandLine(quoted.join(' ')), items);
    QCOMPARE(SplitCommandLine(quoted.join('\t')), items);
}

void TestLauncher::parametersArriveAsArguments_data()
{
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
    QTest::newRow("pipe redirect and")
        << "a | touch pwned > out && b" << QStringList{"a", "|", "touch", "pwned", ">", "out", "&&", "b"};
    QTest::newRow("glob") << "* *.jsonl ?" << QStringList{"*", "*.jsonl", "?"};
    QTest::newRow("variables and tilde")
        << "$HOME ~ %PATH% ${X}" << QStringList{"$HOME", "~", "%PATH%", "${X}"};
    QTest::newRow("non-ASCII") << "Café \"Ärger 日本\"" << QStringList{"Café", "Ärger 日本"};
    QTest::newRow("NUL ends the text") << QString("a b") + QChar(u'\0') + "c d" << QStringList{"a", "b"};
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
    QCOMPARE(Canonical(runs[0].argv.value(0)), Canonical(Recorder::Program()));
    QCOMPARE(runs[0].argv.mid(1), expected);
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::programNamesWithBlanksAndLongTexts()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    const QString program =
        InstallRecorder(place, "Program Files ü/" + QString(70, 'd') + "/récorder – copy (1) $(touch pwned)");
    QVERIFY(program.size() > 79);

    QVERIFY(ShellResult::Succeeded(RunProgram(program, "one", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].argv, (QStringList{program, "one"}));
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::relativeProgramIsTakenFromCurrentDirectory()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    const QString program = InstallRecorder(place, "tools dir/rec");
    InstallRecorder(place, "work/tools dir/rec"); // would be the one if the working directory counted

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
    if (!directory.isEmpty())
        QDir().mkpath(place.File(directory));

    const QString given = absolute ? place.File(directory) : directory;
    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", given, 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].cwd, Canonical(place.File(expected)));
}

void TestLauncher::failures_data()
{
    QTest::addColumn<QString>("program"); // relative ones from the test's directory
    QTest::addColumn<QString>("directory");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty program") << ""
                                   << "" << int(ShellResult::FileNotFound);
    QTest::newRow("bare name not on PATH") << "no-such-program"
                                           << "" << int(ShellResult::FileNotFound);
    QTest::newRow("missing file") << "./no-such-file"
                                  << "" << int(ShellResult::FileNotFound);
    QTest::newRow("dangling link") << "./dangling"
                                   << "" << int(ShellResult::FileNotFound);
    QTest::newRow("missing directory part") << "no-such-dir/rec"
                                            << "" << int(ShellResult::PathNotFound);
    QTest::newRow("missing absolute directory") << "/no-such-livrix-dir/rec"
                                                << "" << int(ShellResult::PathNotFound);
    QTest::newRow("file as directory part") << "plain.txt/rec"
                                            << "" << int(ShellResult::PathNotFound);
    QTest::newRow("directory") << "./sub dir"
                               << "" << int(ShellResult::AccessDenied);
    QTest::newRow("directory with slash") << "sub dir/"
                                          << "" << int(ShellResult::AccessDenied);
    QTest::newRow("root") << "/"
                          << "" << int(ShellResult::AccessDenied);
    QTest::newRow("missing working directory") << "./rec"
                                               << "no-such-dir" << int(ShellResult::PathNotFound);
    QTest::newRow("file as working directory") << "./rec"
                                               << "plain.txt" << int(ShellResult::PathNotFound);
    // A shell would run these as scripts of its own; here they are simply not runnable.
    QTest::newRow("executable without #! line") << "./script"
                                                << "" << int(ShellResult::AccessDenied);
    QTest::newRow("missing interpreter") << "./bad-interpreter"
                                         << "" << int(ShellResult::FileNotFound);
}

void TestLauncher::failures()
{
    QFETCH(QString, program);
    QFETCH(QString, directory);
    QFETCH(int, expected);
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    PathOverride path(EmptyBin(place));
    InstallRecorder(place, "rec");
    QDir().mkpath(place.File("sub dir"));
    place.Write("plain.txt", "text");
    QFile::link(place.File("no-such-target"), place.File("dangling"));
    WriteWithPermissions(place, "script", "touch pwned\n", Executable);
    WriteWithPermissions(place, "bad-interpreter", "#!/no-such-livrix-dir/sh\ntouch pwned\n", Executable);

    QCOMPARE(int(RunProgram(program, "; touch pwned", directory, 5)), expected);

    QTest::qWait(100); // room for anything wrongly started to show itself
    QVERIFY(recorder.Now().isEmpty());
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::documentWithoutOpener()
{
    TestPlace place;
    PathOverride path(EmptyBin(place));
    WriteWithPermissions(place, "notes.lvxdoc", "touch pwned\n", NotExecutable);

    QCOMPARE(RunProgram("./notes.lvxdoc", "", "", 5), ShellResult::NoAssociation);
    VerifyNothingRanAsCommand(place);
}

void TestLauncher::documentOpenedWithDesktopProgram()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    const QString opener = InstallRecorder(place, "bin/xdg-open");
    PathOverride path(place.File("bin"));
    const QString document =
        WriteWithPermissions(place, "my docs/-notes.lvxdoc", "touch pwned\n", NotExecutable);

    QVERIFY(ShellResult::Succeeded(RunProgram("my docs/-notes.lvxdoc", "-x ignored", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].argv.size(), 2);
    QCOMPARE(Canonical(runs[0].argv[0]), Canonical(opener));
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
    PathOverride path("::.:relative-bin:" + place.File("plain-bin") + ":" + place.File("bin") + "/");

    QVERIFY(ShellResult::Succeeded(RunProgram("lvx-rec", "a b", "", 5)));

    const QList<Recording> runs = recorder.WaitFor(1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(Canonical(runs[0].argv.value(0)), Canonical(program));
    QCOMPARE(runs[0].argv.mid(1), (QStringList{"a", "b"}));
}

void TestLauncher::bareNameOnlyInCurrentDirectoryIsNotStarted()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));
    InstallRecorder(place, "lvx-rec");
    PathOverride path("::.:" + EmptyBin(place));

    QCOMPARE(RunProgram("lvx-rec", "", "", 5), ShellResult::FileNotFound);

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
    QStringList seen{runs[0].argv.value(1), runs[1].argv.value(1)};
    seen.sort();
    QCOMPARE(seen, (QStringList{"first", "second"}));
}

void TestLauncher::noChildIsLeft()
{
    TestPlace place;
    Recorder recorder(place.File("runs.jsonl"));

    QVERIFY(ShellResult::Succeeded(RunProgram(Recorder::Program(), "", "", 5)));
    // The started program is not our child, running or ended; the helper in between is reaped.
    errno = 0;
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), pid_t(-1));
    QCOMPARE(errno, ECHILD);

    QCOMPARE(recorder.WaitFor(1).size(), 1);
    errno = 0;
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), pid_t(-1));
    QCOMPARE(errno, ECHILD);
}

void TestLauncher::noDescriptorIsInherited()
{
    TestPlace place;
    const QString script =
        WriteWithPermissions(place, "list-fds", "#!/bin/sh\nls /proc/$$/fd > \"$1\"\n", Executable);
    // A descriptor opened without close-on-exec, as a careless library might leave one.
    const int stray = ::open(QFile::encodeName(script).constData(), O_RDONLY);
    QVERIFY(stray >= 0);
    QVERIFY(::dup2(stray, 57) == 57);

    const uint16_t result = RunProgram(script, QuoteArgument(place.File("fds list")), "", 5);
    ::close(57);
    ::close(stray);

    QVERIFY(ShellResult::Succeeded(result));
    QTRY_VERIFY(QFileInfo(place.File("fds list")).size() > 0);
    QFile list(place.File("fds list"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> descriptors = list.readAll().split('\n');
    QVERIFY(descriptors.contains("0"));
    QVERIFY(!descriptors.contains("57"));
    QVERIFY(!descriptors.contains(QByteArray::number(stray)));
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
