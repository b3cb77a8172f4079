#include "Names.h"

#include "base/SysUtils.h"
#include "start/program/WindowsCommandLine.h"

namespace Names {
QString ReplaceExtension(const QString &name, const QString &extension)
{
    const qsizetype dot = name.lastIndexOf('.');
    const qsizetype slash = name.lastIndexOf('/');
    const QString stem = dot > slash ? name.left(dot) : name;
    return ShortString(stem + extension);
}

QString FilePart(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QString DirectoryPart(const QString &path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

QString WithSlash(const QString &directory)
{
    // Never cut: the directory goes into texts passed to started programs, where a cut path names
    // another directory. The length estimate is cut where it is built.
    return directory.endsWith('/') ? directory : directory + '/';
}

QString ParameterItem(const QString &item)
{
    // Names here may hold blanks, which the started program would split; such an item is quoted.
    // An empty item stays empty: its switch then stands alone, as the command lines have it.
    return item.isEmpty() ? item : QuoteArgument(item);
}
} // namespace Names
