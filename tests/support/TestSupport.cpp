/*
 * Builds the surroundings in which a test runs the program: a temporary current directory,
 * recorded child programs, scripted answers to boxes and modal windows, and bitmap fixtures built
 * byte by byte. LivrixRun ties these together: it writes settings and files first, installs the
 * seams next and creates the windows last, while showing them waits for Start. Child programs find
 * the recorder's log through an environment variable, and the log is read back from disk whenever
 * a test asks. Current directory, environment and application are state of the whole process, so
 * the destructors depend on their order.
 */
#include "TestSupport.h"

#include "start/program/ChildProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QProcess>
#include <QTest>

#include "start/ShellApi.h"

// The old directory is read in the initialiser, before the body changes it.
TestPlace::TestPlace() : oldCurrent_(QDir::currentPath())
{
    QDir().mkpath(ConfigDir());
    qputenv("XDG_CONFIG_HOME", ConfigDir().toLocal8Bit());
    qputenv("XDG_STATE_HOME", StateDir().toLocal8Bit());
    QDir::setCurrent(dir_.path());
}

TestPlace::~TestPlace()
{
    // Runs before the member dir_ is destroyed, so the process has left the temporary directory by
    // the time that is removed.
    QDir::setCurrent(oldCurrent_);
}

QString TestPlace::Write(const QString &relative, const QByteArray &content) const
{
    const QString path = File(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too. qFatal ends the whole test program, so callers get a
    // path only to a complete fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

Recorder::Recorder(const QString &logFile) : logFile_(logFile)
{
    // A log left by an earlier recorder would count towards WaitFor, so each recorder starts with
    // none.
    QFile::remove(logFile_);
    qputenv("LIVRIX_RECORD_FILE", logFile_.toLocal8Bit());
}

Recorder::~Recorder()
{
    qunsetenv("LIVRIX_RECORD_FILE");
}

QString Recorder::Program()
{
    return QStringLiteral(LIVRIX_RECORDER);
}

// Reads the whole log anew on each call, one JSON object a line. Before the first program has
// written, there is no file and the list is empty.
QList<Recording> Recorder::Now() const
{
    QList<Recording> runs;
    QFile file(logFile_);
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Splitting leaves an empty piece after the last newline: two recorded lines give three
        // pieces, and the third is skipped here.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        Recording run;
        run.cwd = object.value("cwd").toString();
        run.pid = object.value("pid").toInt();
        run.parent = object.value("ppid").toInt();
        run.session = object.value("sid").toInt();
        for (const QJsonValue &arg : object.value("argv").toArray())
            run.argv << arg.toString();
        runs << run;
    }
    return runs;
}

bool WaitForStartedPrograms(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // qWait keeps the event loop running, so the ends of programs can be noticed while this waits.
    while (WatchedProgramCount() > 0 && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    // Counted again rather than judged by the clock, so programs that end just at the limit still
    // give true.
    return WatchedProgramCount() == 0;
}

QString ToolsDir()
{
    return QStringLiteral(LIVRIX_TOOLS_DIR);
}

ToolRun RunTool(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ToolRun run;
    // A program that cannot start, runs too long or crashes gives the default ToolRun: exit code
    // -1 and no texts.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<Recording> Recorder::WaitFor(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (Now().size() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    // After a timeout this holds fewer than `count` runs, so callers check the size before they
    // index into it.
    return Now();
}

#include "Main.h"
#include "Proposals.h"
#include "Startup.h"
#include "TestSeam.h"
#include "Unit1.h"

#include <QBuffer>
#include <QImage>

// The member place is built before this body runs, so the temporary directory is already current
// and relative names resolve in it.
LivrixRun::LivrixRun(const QByteArray &settings, const QList<QPair<QString, QByteArray>> &files,
                     const QString &startArgument)
{
    if (!settings.isEmpty())
        place.Write("config/Livrix.INI", settings);
    for (const auto &file : files)
        place.Write(file.first, file.second);
    TestSeam::StartAfresh();
    // No run finds this machine's programs for the first start's proposals unless its test says where.
    TestSeam::SetProposalPlaces(Proposals::TPlaces{});
    application = std::make_unique<TApplication>();
    answerBox = [](const TBoxRequest &) { return int(mrOk); };
    answerModal = [](TForm *form) { form->SetModalResult(mrCancel); };
    // The seam looks up answerBox at each call, so a test can replace the answer after
    // construction. The request is recorded first, so an answer already finds it as the last of
    // boxes. The captured pointer ties the seam to this object's address.
    application->SetBoxSeam([this](const TBoxRequest &request) {
        boxes << request;
        return answerBox(request);
    });
    application->SetModalSeam([this](TForm *form) {
        modals << form;
        answerModal(form);
    });
    std::optional<StartPlace> start;
    // Null means no argument at all; an empty but non-null string is still passed on as one.
    if (!startArgument.isNull())
        start = FindStartPlace(startArgument, startRefusal);
    CreateLivrixWindows(start.value_or(StartPlace{}));
}

LivrixRun::~LivrixRun()
{
    // The run ends as the program does: the helpers that nobody sees end with it. Any other program
    // that this run started reports its end to this run, not to the next test's.
    ChildProgram::EndChildrenTiedToUs();
    // Needs the application and its event loop, hence before the reset. The place is removed last,
    // as a member, after the programs have ended or the wait has run out.
    WaitForStartedPrograms();
    application.reset();
    TestSeam::StartAfresh();
    TestSeam::SetProposalPlaces(std::nullopt);
}

void LivrixRun::Start()
{
    application->ShowMainForm();
}

QByteArray MakeBitmap(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    // Takes the raw pixel value, so the colour needs no alpha: the default 0xff3366 is red ff,
    // green 33, blue 66.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix to tell it.
    image.save(&buffer, "BMP");
    return bytes;
}

void AppendLittleEndian16(QByteArray &bytes, quint16 value)
{
    // 0x1234 becomes the bytes 34 12.
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

void AppendLittleEndian32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// Pixels are appended untouched, so the caller pads each row to four bytes. A 2 x 2 picture of 24
// bits has rows of 6 + 2 bytes: 16 bytes of pixels at offset 14 + 40 = 54, in a file of 70.
QByteArray AssembleBitmap(const BitmapHeaders &headers, const QList<QRgb> &palette, const QByteArray &pixels)
{
    const BitmapHeaders &h = headers;
    QByteArray info;
    AppendLittleEndian32(info, quint32(h.headerBytes));
    // The oldest header has 16-bit sizes and ends after the bit count, so topDown, compression,
    // statedColours and masks have no effect here. A width of -1 is written as 65535.
    if (h.headerBytes == 12) {
        AppendLittleEndian16(info, quint16(h.width));
        AppendLittleEndian16(info, quint16(h.height));
        AppendLittleEndian16(info, 1);
        AppendLittleEndian16(info, quint16(h.bits));
    } else {
        AppendLittleEndian32(info, quint32(h.width));
        // A negative height marks rows stored from the top; 2 becomes FE FF FF FF in the file.
        AppendLittleEndian32(info, quint32(h.topDown ? -h.height : h.height));
        AppendLittleEndian16(info, 1);
        AppendLittleEndian16(info, quint16(h.bits));
        AppendLittleEndian32(info, h.compression);
        AppendLittleEndian32(info, quint32(pixels.size()));
        AppendLittleEndian32(info, 2835);
        AppendLittleEndian32(info, 2835);
        AppendLittleEndian32(info, h.statedColours);
        AppendLittleEndian32(info, 0);
        // With a 40-byte header the masks follow it and lengthen info beyond headerBytes; in a
        // longer header they are part of it.
        for (quint32 mask : h.masks)
            AppendLittleEndian32(info, mask);
        // A 108-byte header with four masks has 56 bytes so far and gets 52 zeros. Nothing is ever
        // cut off when info is already longer.
        if (h.headerBytes > info.size())
            info.append(QByteArray(h.headerBytes - info.size(), '\0'));
    }
    QByteArray colours;
    for (const QRgb colour : palette) {
        // Palette entries are stored blue, green, red; 256 colours take 768 bytes in the oldest
        // header and 1024 in the others.
        colours.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        if (h.headerBytes != 12)
            colours.append('\0');
    }
    QByteArray file("BM");
    // Counts what was really written, masks included, not the sizes that the headers state.
    const int offset = 14 + info.size() + colours.size();
    AppendLittleEndian32(file, quint32(offset + pixels.size()));
    AppendLittleEndian32(file, 0);
    // A stated offset changes only this number; the pixels stay where they are.
    AppendLittleEndian32(file, h.pixelOffset ? h.pixelOffset : quint32(offset));
    return file + info + colours + pixels;
}

// The recorder is built after the base and destroyed before it, so its variable is set once the
// windows exist and is gone before the base waits for started programs.
RecordedRun::RecordedRun(const QList<QPair<QString, QByteArray>> &files, Editor editor)
    : LivrixRun(SettingsFor(Recorder::Program(), editor == Editor::Recorder
                                                     ? Recorder::Program()
                                                     : QStringLiteral("/usr/bin/true")),
                files),
      recorder(place.File("record.log"))
{
}

QByteArray SettingsFor(const QString &converter, const QString &editor)
{
    return "[Main]\nBmpEditor=" + editor.toLocal8Bit() + "\nVarnexPath=" + converter.toLocal8Bit() + "\n";
}

void SelectFile(const QString &name)
{
    const int index = FileCtrls->FileListBox1->Items().indexOf(name);
    // On failure this returns from SelectFile only: the selection stays as it was, and the calling
    // test goes on unless it checks for the failure.
    QVERIFY2(index >= 0, qPrintable(name + " is not in " + FileCtrls->FileListBox1->Items().join(", ")));
    FileCtrls->FileListBox1->SelectIndex(index);
}

void ClickView()
{
    QTest::mouseClick(FileCtrls->BitBtn3->Widget(), Qt::LeftButton);
}

QString BoxTexts(const LivrixRun &run)
{
    QStringList texts;
    for (const TBoxRequest &box : run.boxes)
        texts << box.text;
    return texts.join(" | ");
}

QString InstallProgram(const QString &program, const QString &path, RunBit runBit)
{
    // Set outright, because a copy takes over the permissions of its source: Clear gives 0644 even
    // for an executable source, Set gives 0755.
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (runBit == RunBit::Set)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QDir().mkpath(QFileInfo(path).path());
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(path);
    if (!QFile::copy(program, path) || !QFile::setPermissions(path, permissions))
        qFatal("cannot copy %s to %s", qPrintable(program), qPrintable(path));
    return path;
}

ProgramEnvironment::ProgramEnvironment()
{
    // Without a root no variable is changed, so a suite checks IsValid before it starts programs.
    if (!root_.isValid())
        return;
    for (const char *folder : {"tmp", "run", "home", "cache"})
        QDir(root_.path()).mkpath(folder);
    // A runtime folder is private to its user.
    QFile::setPermissions(RuntimeFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // settings_ is declared after root_ and so destroyed first: the variables have their old
    // values back before the folders vanish.
    settings_.push_back(std::make_unique<EnvironmentSetting>("TMPDIR", TemporaryFolder()));
    settings_.push_back(std::make_unique<EnvironmentSetting>("XDG_RUNTIME_DIR", RuntimeFolder()));
    settings_.push_back(std::make_unique<EnvironmentSetting>("HOME", Home()));
    // Font caches and the like go here, not into the home.
    settings_.push_back(std::make_unique<EnvironmentSetting>("XDG_CACHE_HOME", CacheFolder()));
    settings_.push_back(std::make_unique<EnvironmentSetting>("WINEPREFIX", root_.path() + "/wine"));
}

// A dark colour scheme as desktops give it: light text on dark grey.
QPalette DarkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    // Both groups get the same colours, so a window looks alike with and without the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::Light, QColor(90, 90, 90));
        dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Dark, QColor(25, 25, 25));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(130, 130, 130));
    // The disabled group needs its own backgrounds, or disabled controls would not share the dark
    // ones set above.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        dark.setColor(QPalette::Disabled, role, window);
    dark.setColor(QPalette::Disabled, QPalette::Base, base);
    return dark;
}
