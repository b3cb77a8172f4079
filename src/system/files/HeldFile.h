#pragma once
// A file held by a descriptor. While it is held its inode stays in use, even after its name has been
// deleted or given to another file, so no new file can get its device and inode number: comparing a
// name's identity with the held file's tells for certain whether the name still is this file. A
// program that may delete a file it wrote, and only that file, holds it from the moment it takes the
// file as its own until it deletes it.

#include "base/SysUtils.h"
#include "files/FileIdentity.h"

#include <QString>
#include <optional>

class THeldFile {
public:
    // Holds nothing.
    THeldFile() = default;
    // Holds the entry at `path` itself (a symbolic link is a file of its own, as for FileIdentity),
    // without opening it for reading or writing; holds nothing when there is no such entry.
    explicit THeldFile(const QString &path);
    THeldFile(THeldFile &&other) noexcept;
    THeldFile &operator=(THeldFile &&other) noexcept;
    THeldFile(const THeldFile &) = delete;
    THeldFile &operator=(const THeldFile &) = delete;
    ~THeldFile();

    bool IsHeld() const { return fd_ >= 0; }
    // The held file's device and inode; none when nothing is held.
    std::optional<TFileIdentity> Identity() const;
    // Whether the entry at `path` is the held file.
    bool IsAt(const QString &path) const;
    // Deletes the entry at `path` when it is the held file, and returns whether it did; a file of
    // another identity under that name stays. The file stays held either way.
    bool DeleteIfAt(const QString &path) const;

private:
    void Release();

    int fd_ = -1;
};
