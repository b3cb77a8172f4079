#include "DosScratch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

bool IsAbandoned(const QString &scratch)
{
    QFile user(scratch + QLatin1Char('/') + UserFile);
    if (!user.open(QIODevice::ReadOnly)) {
        const QDateTime made = QFileInfo(scratch).lastModified();
        return made.secsTo(QDateTime::currentDateTime()) > StartGraceSeconds;
    }
    const QList<QByteArray> record = user.readAll().trimmed().split(' ');
    if (record.size() != 2)
        return true;
    const QByteArray startTime = StartTimeOf(record.at(0).toInt());
    return startTime.isEmpty() || startTime != record.at(1);
}

} // namespace

namespace DosScratch {

QString Folder()
{
    return QDir::tempPath() + QStringLiteral("/dos-scratch-%1").arg(::geteuid());
}

QString Make(QString &reason)
{
    const QByteArray folder = QFile::encodeName(Folder());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        reason = QStringLiteral("its scratch directory cannot be made in %1 (%2)")
                     .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (!IsPrivateFolder(folder)) {
        reason = QStringLiteral("the folder %1 for its scratch directory is not the user's own private "
                                "folder")
                     .arg(Folder());
        return QString();
    }
    RemoveAbandoned();
    QByteArray pattern = folder + "/XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        reason = QStringLiteral("its scratch directory cannot be made (%1)")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return QFile::decodeName(pattern);
}

void RecordUser(const QString &scratch, int pid)
{
    QFile user(scratch + QLatin1Char('/') + UserFile);
    if (user.open(QIODevice::WriteOnly))
        user.write(QByteArray::number(pid) + ' ' + StartTimeOf(pid) + '\n');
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
