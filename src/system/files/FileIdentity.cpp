#include "files/FileIdentity.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>

#include <dirent.h>

std::optional<TFileIdentity> FileIdentity(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return TFileIdentity::Of(info);
}

QStringList EntriesNamedLike(const QString &directory, const QString &name)
{
    QStringList found;
    const QDir dir(directory);
    DIR *handle = ::opendir(QFile::encodeName(dir.path()).constData());
    if (!handle)
        return found;
    while (const dirent *entry = ::readdir(handle)) {
        // A name that is not UTF-8 has no text of its own: as a text (its odd bytes U+FFFD) it would
        // name another entry, or none. It is nobody's twin.
        const QByteArrayView bytes(entry->d_name);
        if (bytes == "." || bytes == ".." || !bytes.isValidUtf8())
            continue;
        const QString entryName = QString::fromUtf8(bytes);
        if (entryName.compare(name, Qt::CaseInsensitive) == 0)
            found << dir.absoluteFilePath(entryName);
    }
    ::closedir(handle);
    return found;
}

bool EntryExists(const QString &path)
{
    return FileIdentity(path).has_value();
}

QString EntryMeant(const QString &path, bool (*counts)(const QString &entry))
{
    if (counts(path))
        return path;
    const qsizetype slash = path.lastIndexOf('/');
    QStringList taken;
    for (const QString &entry : EntriesNamedLike(path.left(slash + 1), path.mid(slash + 1)))
        if (counts(entry))
            taken << entry;
    return taken.size() == 1 ? taken.first() : QString();
}
