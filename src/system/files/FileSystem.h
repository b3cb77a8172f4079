#pragma once
// The file system as the file-selection controls see it: paths, one reading of a directory into the
// names of its files and subdirectories, the order the lists show them in and the files a mask takes.
// No widget in here: the controls in FileCtrl.h draw what this reads.

#include "files/FileMask.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

namespace FileSystem {

// ---------------------------------------------------------------------------------------------
// Paths

QString JoinPath(const QString &directory, const QString &name);
// Whether the path is the root itself or lies below it.
bool IsAtOrBelow(const QString &path, const QString &root);

// Raises EInOutError when the process cannot change to the directory.
void ChangeCurrentDirectory(const QString &directory);
// Both follow links.
bool IsRegularFileAt(const QString &path);
bool IsDirectoryAt(const QString &path);
// A missing path (or one that is not a directory) raises EInvalidFileName with the name as given;
// a path that exists but cannot be looked at raises EInOutError.
void RequireDirectory(const QString &path, const QString &asGiven);

// ---------------------------------------------------------------------------------------------
// Reading a directory

// The visible entries of one directory at one reading, in the directory's own order: regular files
// and directories (a link counts as what it points to). Hidden names (a leading ".") are left out,
// and so are names that are not valid UTF-8: they could not be named back to the system through
// any text of the program.
struct DirectoryScan {
    // The directory read, as it was named.
    QString directory;
    // The file names in UTF-8, one after another, each ending where fileEnds says: a directory of
    // 300,000 files costs two buffers, and only the names a mask takes become texts.
    std::string fileNames;
    std::vector<size_t> fileEnds;
    QStringList subdirectories;

    size_t FileCount() const { return fileEnds.size(); }
    std::string_view File(size_t i) const
    {
        const size_t start = i == 0 ? 0 : fileEnds[i - 1];
        return std::string_view(fileNames).substr(start, fileEnds[i] - start);
    }
};

// One pass over the directory; raises EInOutError when it cannot be read.
DirectoryScan ReadDirectory(const QString &directory);

// The order of the lists: by name regardless of letter case (Qt's case-insensitive comparison),
// names that differ only in case by their exact text. Each name is folded once, not at every
// comparison.
QStringList SortedByName(QStringList names);

// The files of the scan that match the mask, in the order of the lists. A mask that asks for
// programs also takes the files that the effective user may execute; their permissions are looked
// up only for the names that the mask does not take by name, and only for such a mask.
QStringList MatchingFiles(const DirectoryScan &scan, const TFileMask &mask);

} // namespace FileSystem
