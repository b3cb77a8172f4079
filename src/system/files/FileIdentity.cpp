/*
 * Finds directory entries by exact path or by case-folded name. EntryMeant tries the path as given
 * and reads the folder only when that does not count, through EntriesNamedLike, the one-name form
 * of EntriesNamedLikeAny.
 */
#include "files/FileIdentity.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QSet>

#include <dirent.h>

std::optional<TFileIdentity> FileIdentity(const QString &path)
{
    struct stat info {};
    // Every failure of lstat gives none, so an entry that may not be reached also counts as
    // missing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return TFileIdentity::Of(info);
}

QMultiHash<QString, QString> EntriesNamedLikeAny(const QString &directory, const QStringList &names)
{
    QMultiHash<QString, QString> found;
    QSet<QString> wanted;
    for (const QString &name : names)
        wanted.insert(name.toCaseFolded());
    const QDir dir(directory);
    DIR *handle = ::opendir(QFile::encodeName(dir.path()).constData());
    // A folder that cannot be opened looks the same to the caller as one without a match.
    if (!handle)
        return found;
    while (const dirent *entry = ::readdir(handle)) {
        // A name that is not UTF-8 has no text of its own: as a text (its odd bytes U+FFFD) it would
        // name another entry, or none. It is nobody's twin.
        const QByteArrayView bytes(entry->d_name);
        if (bytes == "." || bytes == ".." || !bytes.isValidUtf8())
            continue;
        const QString entryName = QString::fromUtf8(bytes);
        const QString folded = entryName.toCaseFolded();
        if (wanted.contains(folded))
            found.insert(folded, dir.absoluteFilePath(entryName));
    }
    ::closedir(handle);
    return found;
}

QStringList EntriesNamedLike(const QString &directory, const QString &name)
{
    return EntriesNamedLikeAny(directory, {name}).values();
}

bool EntryExists(const QString &path)
{
    return FileIdentity(path).has_value();
}

QString EntryMeant(const QString &path, bool (*counts)(const QString &entry))
{
    if (counts(path))
        return path;
    // Without a slash the index is -1: the folder part is empty, which QDir takes as the current
    // directory, and mid(0) is the whole name. "/a/Readme" gives "/a/" and "Readme".
    const qsizetype slash = path.lastIndexOf('/');
    QStringList taken;
    for (const QString &entry : EntriesNamedLike(path.left(slash + 1), path.mid(slash + 1)))
        if (counts(entry))
            taken << entry;
    return taken.size() == 1 ? taken.first() : QString();
}
