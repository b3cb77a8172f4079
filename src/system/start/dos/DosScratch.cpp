#include "start/dos/DosScratch.h"

#include "start/program/StartResults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString UserFile = QStringLiteral("USER");
constexpr qint64 StartGraceSeconds = 60;

// The kernel's start time of a process (field 22 of /proc/<pid>/stat), so that a process id used
// again by another process is not taken for the one recorded; empty when there is no such process.
QByteArray StartTimeOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    // The command name (field 2) is in parentheses and may hold blanks: count after its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int StartTimeAfterName = 22 - 3;
    // A zombie (state Z) has ended; it only waits to be reaped.
    if (fields.size() <= StartTimeAfterName || fields.at(0) == "Z")
        return QByteArray();
    return fields.at(StartTimeAfterName);
}

bool IsPrivateFolder(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0077) == 0;
}

// Whether the process recorded as `pid` and `startTime` still runs.
bool Runs(const QByteArray &pid, const QByteArray &startTime)
{
    const QByteArray now = StartTimeOf(pid.toInt());
    return !now.isEmpty() && now == startTime;
}

// A directory is abandoned once both its DOSBox and the program that started it are gone: the
// starter reads the results after DOSBox has ended and removes the directory itself. A directory
// without a whole record is given a minute, in which its start may still be writing it.
bool IsAbandoned(const QString &scratch)
{
    QFile user(scratch + QLatin1Char('/') + UserFile);
    const QList<QByteArray> record =
        user.open(QIODevice::ReadOnly) ? user.readAll().trimmed().split(' ') : QList<QByteArray>();
    if (record.size() != 4) {
        const QDateTime made = QFileInfo(scratch).lastModified();
        return made.secsTo(QDateTime::currentDateTime()) > StartGraceSeconds;
    }
    return !Runs(record.at(0), record.at(1)) && !Runs(record.at(2), record.at(3));
}

} // namespace

namespace DosScratch {

QString Folder()
{
    return QDir::tempPath() + QStringLiteral("/dos-scratch-%1").arg(::geteuid());
}

QString Make(QString &reason)
{
    const QString folderName = Folder();
    const QByteArray folder = QFile::encodeName(folderName);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        reason = QStringLiteral("its scratch directory cannot be made in %1 (%2)")
                     .arg(QDir::tempPath(), StartResults::SystemText(errno));
        return QString();
    }
    if (!IsPrivateFolder(folder)) {
        reason = QStringLiteral("the folder %1 for its scratch directory is not the user's own private "
                                "folder")
                     .arg(folderName);
        return QString();
    }
    RemoveAbandoned();
    QByteArray pattern = folder + "/XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        reason =
            QStringLiteral("its scratch directory cannot be made (%1)").arg(StartResults::SystemText(errno));
        return QString();
    }
    return QFile::decodeName(pattern);
}

void RecordUser(const QString &scratch, int pid)
{
    // Written under another name and renamed into place, so that a reader never sees half of it.
    const QString record = scratch + QLatin1Char('/') + UserFile;
    QFile user(record + QStringLiteral(".new"));
    const int starter = int(::getpid());
    if (user.open(QIODevice::WriteOnly) &&
        user.write(QByteArray::number(pid) + ' ' + StartTimeOf(pid) + ' ' + QByteArray::number(starter) +
                   ' ' + StartTimeOf(starter) + '\n') > 0 &&
        user.flush())
        QFile::rename(user.fileName(), record);
}

void Remove(const QString &scratch)
{
    QDir(scratch).removeRecursively();
}

void RemoveAbandoned()
{
    const QDir folder(Folder());
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString scratch = folder.absoluteFilePath(name);
        if (IsAbandoned(scratch))
            Remove(scratch);
    }
}

} // namespace DosScratch
