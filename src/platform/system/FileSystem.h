#pragma once
// The file system as the file-selection controls see it: paths, masks, one reading of a directory
// into the names of its files and subdirectories, the order the lists show them in, and the roots
// of the mounted file systems. No widget in here: the controls in FileCtrl.h draw what this reads.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

// A file mask of "*" (any run of characters) and "?" (one character), compared regardless of letter
// case. Several masks may be given separated by ";". A mask ending in ".*" also takes names without
// any dot, so that "*.*" takes every name, as Windows' masks do.
//
// The mask "*.exe" (in any letter case) is Windows' way of asking for programs. Programs
// here carry no extension, so that mask also takes the regular files the user may execute, whatever
// their names; only a reading of a directory can tell which they are (FileSystem::MatchingFiles).
class TFileMask {
public:
    explicit TFileMask(const QString &mask = QStringLiteral("*.*"));
    // By the name alone: an executable file without ".exe" is not taken here.
    bool Matches(QStringView name) const;
    // The same for a name in valid UTF-8, as a directory gives it.
    bool Matches(std::string_view utf8Name) const;
    // Whether the mask asks for programs: one of its parts is "*.exe".
    bool TakesPrograms() const { return takesPrograms_; }
    // Whether the text holds a wildcard, so that it is a mask rather than a name.
    static bool IsMask(const QString &text);

private:
    struct Pattern {
        std::vector<char32_t> chars;
        // The part before a final ".*", which a name without a dot must match instead.
        std::vector<char32_t> stem;
        bool endsInDotStar = false;
    };
    std::vector<Pattern> patterns_;
    bool takesPrograms_ = false;
};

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

// ---------------------------------------------------------------------------------------------
// Mounted file systems

enum class DriveKind { Fixed, Removable, Network, CdRom };

// The roots of the mounted real file systems, "/" first, without the system's pseudo file systems
// and without volumes that are not ready. The volumes are looked up once and again only after a
// mount or an unmount, however often this is asked.
QStringList MountedRoots();
// The kind of the mounted volume at that root; Fixed for a root that is no mount point.
DriveKind KindOfRoot(const QString &root);
// The roots cleaned, without duplicates, sorted, "/" first (and always there).
QStringList RootFirst(QStringList roots);

} // namespace FileSystem
