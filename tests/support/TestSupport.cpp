#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

TestPlace::TestPlace() : oldCurrent_(QDir::currentPath())
{
    QDir().mkpath(ConfigDir());
    qputenv("XDG_CONFIG_HOME", ConfigDir().toLocal8Bit());
    QDir::setCurrent(dir_.path());
}

TestPlace::~TestPlace() { QDir::setCurrent(oldCurrent_); }

QString TestPlace::Write(const QString &relative, const QByteArray &content) const
{
    const QString path = File(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

Recorder::Recorder(const QString &logFile) : logFile_(logFile)
{
    QFile::remove(logFile_);
    qputenv("LIVRIX_RECORD_FILE", logFile_.toLocal8Bit());
}

Recorder::~Recorder() { qunsetenv("LIVRIX_RECORD_FILE"); }

QString Recorder::Program() { return QStringLiteral(LIVRIX_RECORDER); }

QList<Recording> Recorder::Now() const
{
    QList<Recording> runs;
    QFile file(logFile_);
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        Recording run;
        run.cwd = object.value("cwd").toString();
        for (const QJsonValue &arg : object.value("argv").toArray())
            run.argv << arg.toString();
        runs << run;
    }
    return runs;
}

QList<Recording> Recorder::WaitFor(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (Now().size() < count && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return Now();
}
