#pragma once

#include <QString>

// An outside text (a program's output, a file name) fit to be shown: control and formatting characters
// (terminal escapes, bidirectional overrides, line breaks) are written as \xHH or \uHHHH, tabs as blanks.
QString VisibleText(const QString &text);
