#include "files/FileIdentity.h"

#include <QDir>
#include <QFile>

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
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found << dir.absoluteFilePath(entry);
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
