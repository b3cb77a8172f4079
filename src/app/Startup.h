#pragma once
// The start-up sequence of Livrix, shared by the program, the tests and the start-up benchmark.
#include <QString>
#include <optional>

// Where the main window starts when the program is given a folder or a car file: the folder it
// shows and, for a file, the name to select in it under the filter of its kind. Left empty: the
// current directory, the first filter, nothing selected.
struct StartPlace {
    QString directory; // absolute
    QString file;      // a bare name in `directory`, as the folder spells it
    bool bitmap = false;
};

// What the program's one argument names (a path relative to the current directory, or absolute): a
// folder, or a JAM file or bitmap (".jam" or ".bmp" in any letter case) that exists. A file not
// found under its own name is taken under the one name of that folder that differs only in letter
// case, by Windows' rule. Anything else gives nothing, with the reason written into `refusal`.
std::optional<StartPlace> FindStartPlace(const QString &argument, QString &refusal);

// Every name Livrix works with is a text, and a text gives the system back UTF-8: a name in another
// encoding would turn into another name (its odd bytes into U+FFFD), perhaps that of another folder.
// The reason that refuses such a name, `what` ("the argument") shown with its odd bytes as \xHH;
// empty for a name that is UTF-8.
QString NotNameable(const QByteArray &name, const QString &what);

// Sets the application title and creates the seven windows in their fixed order; the first, the
// main window, loads the settings while it is created. Needs a TApplication. With a start place, its
// folder becomes the current directory first, so the file selection starts there, and its file is
// selected in the file list, as by the user, as soon as the main window's controls have first read
// the folder, before the window is first drawn. Returns why it could not start, empty when it did: a
// start folder that cannot be entered (gone since FindStartPlace) leaves everything as it was.
QString CreateLivrixWindows(const StartPlace &start = {});

// What the program does between making its QApplication and TApplication and running: names the
// program to Qt, gives it its look and icon, and creates the windows (CreateLivrixWindows). Not for
// the tests: it replaces the box seam while it builds. Returns why it could not start, as
// CreateLivrixWindows does.
QString StartLivrix(const StartPlace &start = {});

// What the program does once its event loop has ended, in order: its own temporary bitmaps go.
void FinishLivrix();
