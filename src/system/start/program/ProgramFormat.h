#pragma once
// What a program file is, told by its first bytes (and, for a DOS memory image or batch file, by its
// name), never by its run bit: a Linux program, a Windows program for Wine, a DOS program for DOSBox,
// or none of these (a document, or a file the system itself must judge).
//
// - ELF or "#!": a Linux program.
// - "MZ" or "ZM" whose new-header offset (at 0x3C) points inside the file at "PE\0\0": a Windows
//   program, 32-bit for machine 0x14C, 64-bit for any other; at "NE": a 16-bit Windows program.
// - Any other "MZ" or "ZM" image (no new header, an offset outside the file, "LE" or "LX" of a DOS
//   extender): a DOS program, whatever its name says.
// - No such signature and a name ending in ".COM" (any letter case): a DOS memory image; ".BAT": a DOS
//   batch file.

#include <QByteArray>
#include <QString>
#include <functional>

enum class TProgramFormat {
    Linux,
    Windows32,
    Windows64,
    Windows16,
    Dos,
    DosBatch,
    Unknown, // none of the above: the run bit decides, as for any other file
};

// How many bytes of the file's start the judgement needs at most.
constexpr qsizetype ProgramFormatHeadBytes = 64;

// The format of a file whose first bytes are `head` (at most ProgramFormatHeadBytes, fewer for a
// short file), `fileSize` bytes long, called `name`; `readAt` gives up to `count` bytes at an offset
// (the new header of an MZ image lies anywhere in the file).
TProgramFormat ProgramFormatOfBytes(const QByteArray &head, qint64 fileSize, const QString &name,
                                    const std::function<QByteArray(qint64 offset, qsizetype count)> &readAt);

// The format of the file at `path`; Unknown when it cannot be read.
TProgramFormat ProgramFormatOf(const QString &path);

// True for the formats that run under DOSBox, and for those that run under Wine.
bool IsDosFormat(TProgramFormat format);
bool IsWindowsFormat(TProgramFormat format);
