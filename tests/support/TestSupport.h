#pragma once
// What every suite needs: a private temporary directory as current directory and settings directory,
// the recordings of started programs, and a seam that answers the boxes the program shows.
#include <QFile>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// Makes a fresh temporary directory the current directory and XDG_CONFIG_HOME (its "config"
// subfolder), and its "state" subfolder XDG_STATE_HOME, for as long as it lives; restores the old
// current directory afterwards.
class TestPlace {
public:
    TestPlace();
    ~TestPlace();
    QString Path() const { return dir_.path(); }
    QString ConfigDir() const { return dir_.path() + "/config"; }
    // XDG_STATE_HOME: made when something is written there.
    QString StateDir() const { return dir_.path() + "/state"; }
    QString File(const QString &name) const { return dir_.path() + "/" + name; }
    // Writes a file (creating folders on the way) and returns its full path.
    QString Write(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir dir_;
    QString oldCurrent_;
};

// One run of the recorder program.
struct Recording {
    QString cwd;
    QStringList argv;
    int pid = 0;
    int parent = 0;
    int session = 0;
};

// The recorder writes to the file named by LIVRIX_RECORD_FILE; Recorder sets it for its lifetime.
// It acts as a converter when asked, through these variables (each one left out: not done):
// - LIVRIX_RECORD_BITMAP: a file whose bytes it writes as the destination, the name of its second
//   argument after the "-b" (written under another name, then renamed, so it appears whole);
// - LIVRIX_RECORD_WORK_MS: how long it works before it writes that destination;
// - LIVRIX_RECORD_STDOUT, LIVRIX_RECORD_STDERR: texts it writes there;
// - LIVRIX_RECORD_DELAY_MS: how long it then waits before it ends;
// - LIVRIX_RECORD_EXIT: its exit status (a number), or "KILL" to end by that signal.
class Recorder {
public:
    explicit Recorder(const QString &logFile);
    ~Recorder();
    static QString Program();
    // Waits (up to timeoutMs) until at least `count` runs are recorded, and returns all of them.
    QList<Recording> WaitFor(int count, int timeoutMs = 10000) const;
    QList<Recording> Now() const;

private:
    QString logFile_;
};

// Sets an environment variable for as long as it lives, then gives it back its earlier value (or
// removes it when it had none).
class EnvironmentSetting {
public:
    EnvironmentSetting(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    EnvironmentSetting(const char *name, const QString &value)
        : EnvironmentSetting(name, QFile::encodeName(value))
    {
    }
    EnvironmentSetting(const char *name, const char *value) : EnvironmentSetting(name, QByteArray(value)) {}
    ~EnvironmentSetting()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvironmentSetting(const EnvironmentSetting &) = delete;
    EnvironmentSetting &operator=(const EnvironmentSetting &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

// The stand-in programs, run to their end (at most two minutes) as a user would from a terminal.
struct ToolRun {
    int exitCode = -1; // -1: it did not end normally in time
    QString out;
    QString err;
};
QString ToolsDir();
ToolRun RunTool(const QString &program, const QStringList &arguments, const QString &workingDirectory);
QByteArray ReadAll(const QString &path);

// Lets the event loop run until every program started through the program start has ended and been reaped
// (at most timeoutMs); true if they all have.
bool WaitForStartedPrograms(int timeoutMs = 10000);

// ---------------------------------------------------------------------------------------------
// A whole run of Livrix inside a test: its own place, the seven windows, and seams that record the
// boxes and answer the modal dialogs.
#include "Application.h"
#include <functional>

class LivrixRun {
public:
    // Writes `settings` (when not empty) as Livrix.INI into the place's settings directory, puts the
    // files of `files` (name -> content) into the place, then creates the windows as the program
    // does at start-up, in the place as current directory. The preferences of a first start find no
    // program to propose until the test sets the places to look at (TestSeam::SetProposalPlaces).
    // With a start argument, the windows start as the program does when given that folder or file
    // (relative to the place); a refused one leaves its reason in startRefusal and starts as without.
    explicit LivrixRun(const QByteArray &settings = QByteArray(),
                       const QList<QPair<QString, QByteArray>> &files = {},
                       const QString &startArgument = QString());
    ~LivrixRun();

    // Shows the main window as the event loop does at start-up: first reading of the file list,
    // the first evaluation, then the activation.
    void Start();

    TestPlace place;
    std::unique_ptr<TApplication> application;
    // Every box shown, in order.
    QList<TBoxRequest> boxes;
    // Answers a box; by default OK.
    std::function<int(const TBoxRequest &)> answerBox;
    // Answers a modal window once it is shown; by default it ends with Cancel. Set the form's
    // ModalResult (or click one of its buttons) to end it.
    std::function<void(TForm *)> answerModal;
    // The modal windows shown, in order.
    QList<TForm *> modals;
    QString startRefusal;
};

// A run whose converter is the recorder (and whose editor is too, when asked), with the recorder's log
// in the run's place: what the suites of the commands watch the started programs with.
class RecordedRun : public LivrixRun {
public:
    enum class Editor { None, Recorder };
    explicit RecordedRun(const QList<QPair<QString, QByteArray>> &files = {}, Editor editor = Editor::None);
    Recorder recorder;
};

// The settings of a run whose converter and editor are these programs.
QByteArray SettingsFor(const QString &converter, const QString &editor = QStringLiteral("/usr/bin/true"));

// The user picks a file of the main window's file list, as by a click.
void SelectFile(const QString &name);
// The user clicks "View Image".
void ClickView();
// The texts of every box the run has shown, for a failure's message.
QString BoxTexts(const LivrixRun &run);

// A copy of `program` at `path`, as a painter has it: with the run bit (a Linux program) or without
// it (a DOS or Windows program, which needs none). Folders on the way are made.
enum class RunBit { Set, Clear };
QString InstallProgram(const QString &program, const QString &path, RunBit runBit);

// What the suites of the painter's own programs run in: a private home, temporary folder, runtime
// folder, cache and Wine prefix, so that DOSBox and Wine write nothing of the user's and every
// scratch folder can be looked at.
class ProgramEnvironment {
public:
    ProgramEnvironment();
    bool IsValid() const { return root_.isValid(); }
    QString Root() const { return root_.path(); }
    QString Home() const { return root_.path() + "/home"; }
    QString TemporaryFolder() const { return root_.path() + "/tmp"; }
    QString RuntimeFolder() const { return root_.path() + "/run"; }
    QString CacheFolder() const { return root_.path() + "/cache"; }

private:
    // Made before the variables point into it.
    QTemporaryDir root_;
    std::vector<std::unique_ptr<EnvironmentSetting>> settings_;
};

// A valid Windows bitmap of the given size (24-bit, one colour) for fixtures.
QByteArray MakeBitmap(int width, int height, QRgb colour = 0xff3366);

// The numbers of file headers, least significant byte first.
void AppendLittleEndian16(QByteArray &bytes, quint16 value);
void AppendLittleEndian32(QByteArray &bytes, quint32 value);

// The headers of a Windows bitmap that a test encodes itself, so that each variant of the format is
// exactly what the case says. Every field is written as it stands, so a case can also state what no
// sound writer would (a negative width, 7 bits a pixel, an offset past the end) and still carry the
// rest of a proper file.
struct BitmapHeaders {
    int width = 0;
    int height = 0; // written negated when topDown
    bool topDown = false;
    int bits = 24;
    int headerBytes = 40; // 12 (the oldest header), 40 or one of the longer versions
    quint32 compression = 0;
    quint32 statedColours = 0; // the palette length the header states; 0 for as many as the bits allow
    QList<quint32> masks;      // written right after the first 40 bytes of a longer header
    quint32 pixelOffset = 0;   // the offset of the pixels the file header states; 0 for the true one
};
// The whole file around a palette and pixels the test encoded: file header, bitmap header (padded
// to its stated size), the palette (with a fourth byte a colour but in the oldest header) and pixels.
QByteArray AssembleBitmap(const BitmapHeaders &headers, const QList<QRgb> &palette, const QByteArray &pixels);

// A dark colour scheme as desktops give it: light text on dark grey.
QPalette DarkPalette();
