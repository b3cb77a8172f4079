#pragma once
// Finding the program file of a start: a bare name in PATH, a path from the current directory, and
// what the file found is (a program to run, a document to open, or nothing that can start), with the
// check of the working directory.
//
// - A program file holding "/" is a path, relative to the current directory when not absolute (never
//   to the working directory).
// - A bare name is looked up in PATH only: never in the current directory, and empty or relative PATH
//   entries are skipped, since they would mean the current directory.
// - What the file is comes from its bytes (ProgramFormat.h): a DOS or Windows program is one whatever
//   its run bit says. Any other existing regular file that we may execute is a program; one that we
//   may not is a document.

#include "start/program/ProgramFormat.h"
#include "start/program/StartResults.h"

#include <QString>

// The folders in which a bare program name is looked up: the process's PATH, ":"-separated.
QString ProgramSearchPath();
// The first executable regular file called `name` (a bare name) in the folders of `searchPath`, in
// their order, as a full path; empty when there is none. Empty and relative folders are skipped, as
// for a start: they would mean the current directory.
QString FindOnPath(const QString &name, const QString &searchPath = ProgramSearchPath());
// True for a regular file (a link to one counts) that we may execute.
bool IsExecutableFile(const QString &path);

namespace ProgramFile {

enum class Kind { Program, Document, Failed };

struct TResolved {
    Kind kind = Kind::Failed;
    QString path;                                    // absolute
    TProgramFormat format = TProgramFormat::Unknown; // for a Program
    TShellStart failure;                             // when Failed
};

// What the program text of a start names.
TResolved Resolve(const QString &file);

// Whether a start may run in `directory` (empty: the current directory, always fine).
TShellStart CheckWorkingDirectory(const QString &directory);

} // namespace ProgramFile
