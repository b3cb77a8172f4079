#pragma once
// The texts that the commands and the preferences build from names and paths: parts of a path, a
// changed extension, an item of a parameter text.

#include <QString>

namespace Names {
// The name with its extension replaced by the given one (".bmp" or ".jam").
QString ReplaceExtension(const QString &name, const QString &extension);
// The text after the last "/" (the whole text when it has none).
QString FilePart(const QString &path);
// The text up to and including the last "/" (empty when it has none).
QString DirectoryPart(const QString &path);
// The directory with one "/" at its end (the root "/" already has it).
QString WithSlash(const QString &directory);
// A name or path as one item of a parameter text: quoted when it holds a blank, a tab or a double
// quote; an empty item stays empty.
QString ParameterItem(const QString &item);
} // namespace Names
