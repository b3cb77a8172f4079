#pragma once
// What every suite needs: a private temporary directory as current directory and settings directory,
// the recordings of started programs, and a seam that answers the boxes the program shows.
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Makes a fresh temporary directory the current directory and XDG_CONFIG_HOME (its "config"
// subfolder) for as long as it lives; restores the old current directory afterwards.
class TestPlace {
public:
    TestPlace();
    ~TestPlace();
    QString Path() const { return dir_.path(); }
    QString ConfigDir() const { return dir_.path() + "/config"; }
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
};

// The recorder writes to the file named by LIVRIX_RECORD_FILE; Recorder sets it for its lifetime.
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

// ---------------------------------------------------------------------------------------------
// A whole run of Livrix inside a test: its own place, the seven windows, and seams that record the
// boxes and answer the modal dialogs.
#include "Forms.h"
#include <functional>

class LivrixRun {
public:
    // Writes `settings` (when not empty) as Livrix.INI into the place's settings directory, puts the
    // files of `files` (name -> content) into the place, then creates the windows as the program
    // does at start-up, in the place as current directory.
    explicit LivrixRun(const QByteArray &settings = QByteArray(),
                       const QList<QPair<QString, QByteArray>> &files = {});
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
};

// A valid Windows bitmap of the given size (24-bit, one colour) for fixtures.
QByteArray MakeBitmap(int width, int height, QRgb colour = 0xff3366);
