#pragma once
// Removing a directory with everything in it, without following any link: a link inside goes as
// itself, and a directory is entered only through a descriptor opened with O_NOFOLLOW, so that an
// entry exchanged for a link meanwhile is never entered. Nothing outside the directory can go.
// Only system calls and no allocation, so that a process forked from a program with threads (the
// warden of a child that outlives us) can use it too. Trees deeper than 16 levels are left alone.

#include <QByteArray>

namespace TreeRemoval {
// Empties the opened directory `fd`.
void EmptyDirectory(int fd);
// Removes the directory at `path` (not a link to one) with everything in it.
void RemoveTree(const QByteArray &path);
} // namespace TreeRemoval
