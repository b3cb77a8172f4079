#pragma once

#include <QString>

// An outside text (a program's output, a file name) fit to be shown: control and formatting characters
// (terminal escapes, bidirectional overrides, line breaks) are written as \xHH or \uHHHH, tabs as blanks.
QString VisibleText(const QString &text);

// A name as the system gives it, in bytes, fit to be shown exactly: what is UTF-8 as VisibleText
// shows it, every byte that is not (a name written in another encoding) as \xHH, so that two names
// never look alike.
QString VisibleBytes(const QByteArray &bytes);
