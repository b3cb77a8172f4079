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
