#include "files/WrittenFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QSaveFile>

#include <optional>
#include <sys/stat.h>

namespace {

// What the record keeps of one file.
struct TWritten {
    QByteArray path; // the file's name as the system has it
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t changed = 0; // modification time, nanoseconds

    bool operator==(const TWritten &other) const
    {
        return path == other.path && device == other.device && inode == other.inode && size == other.size &&
               changed == other.changed;
    }
};

// The entry at `path` itself (a link is not followed), when it is a regular file.
std::optional<TWritten> FileNow(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return TWritten{name, uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
                    int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QByteArray Line(const TWritten &file)
{
    return QByteArray::number(file.device) + ' ' + QByteArray::number(file.inode) + ' ' +
           QByteArray::number(file.size) + ' ' + QByteArray::number(file.changed) + ' ' +
           file.path.toPercentEncoding("/") + '\n';
}

// The record's entries; a line that is not one (a record of another version) is passed over.
QList<TWritten> Read(const QString &record)
{
    QList<TWritten> files;
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 5)
            continue;
        bool numbers[4] = {};
        TWritten written{QByteArray::fromPercentEncoding(fields[4]), fields[0].toULongLong(&numbers[0]),
                         fields[1].toULongLong(&numbers[1]), fields[2].toLongLong(&numbers[2]),
                         fields[3].toLongLong(&numbers[3])};
        if (numbers[0] && numbers[1] && numbers[2] && numbers[3])
            files << written;
    }
    return files;
}

// The record's folder, made private to the user when it is missing.
void MakeFolderOf(const QString &record)
{
    const QString folder = QFileInfo(record).path();
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool Write(const QString &record, const QList<TWritten> &files)
{
    QSaveFile file(record);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const TWritten &written : files)
        file.write(Line(written));
    return file.commit();
}

// Two runs of the program may change the record at once: each change reads and writes it whole
// under a lock beside it (one that a killed run left is taken over). Without the lock, a change
// goes ahead all the same: a lost entry only makes its file count as the user's.
class RecordLock {
public:
    explicit RecordLock(const QString &record) : lock_(record + QStringLiteral(".lock"))
    {
        MakeFolderOf(record);
        // Not taken within a second: the change goes ahead all the same (see above).
        static_cast<void>(lock_.tryLock(1000));
    }

private:
    QLockFile lock_;
};

QList<TWritten> WithoutPath(QList<TWritten> files, const QByteArray &path)
{
    files.removeIf([&path](const TWritten &written) { return written.path == path; });
    return files;
}

} // namespace

namespace WrittenFiles {

QString StateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.startsWith(QLatin1Char('/')))
        return state;
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(QLatin1Char('/')))
        return home + QStringLiteral("/.local/state");
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.startsWith(QLatin1Char('/')) ? runtime : QString();
}

bool Add(const QString &record, const QString &path)
{
    const std::optional<TWritten> now = FileNow(path);
    if (!now)
        return false;
    const RecordLock lock(record);
    QList<TWritten> files = WithoutPath(Read(record), now->path);
    files << *now;
    return Write(record, files);
}

bool Holds(const QString &record, const QString &path)
{
    const std::optional<TWritten> now = FileNow(path);
    return now && Read(record).contains(*now);
}

void Forget(const QString &record, const QString &path)
{
    const RecordLock lock(record);
    const QList<TWritten> files = Read(record);
    const QList<TWritten> kept = WithoutPath(files, QFile::encodeName(path));
    if (kept.size() != files.size())
        Write(record, kept);
}

} // namespace WrittenFiles
