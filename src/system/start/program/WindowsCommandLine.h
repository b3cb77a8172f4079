#pragma once
// The Windows command-line rules: how one parameter text becomes a program's arguments, and how one
// argument is written so that it comes back whole. The programs started here were written for these
// rules, so no shell's rules apply: nothing is expanded, globbed or run.

#include <QString>
#include <QStringList>

// Splits a parameter text into arguments by the Windows command-line convention (the MS C runtime's):
// - blanks and tabs outside double quotes separate arguments; other characters, newlines too, do not;
// - a double quote toggles quoting and is dropped;
// - 2n backslashes followed by a double quote give n backslashes, and the quote toggles quoting;
//   2n+1 backslashes followed by a double quote give n backslashes and a literal double quote;
// - backslashes not followed by a double quote are literal;
// - inside quotes, two double quotes in a row give one literal double quote and quoting goes on
//   (the rule of the current Microsoft C runtime).
// An empty or blank text gives no arguments; "" gives one empty argument.
QStringList SplitCommandLine(const QString &parameters);

// One argument of a parameter text and where it stands in that text.
struct TArgumentPlace {
    qsizetype start = 0;  // of its first character in the text
    qsizetype length = 0; // of its characters in the text, quotes and backslashes included
    QString value;        // as SplitCommandLine gives it
};
// The arguments of SplitCommandLine with their places, so that one can be rewritten in the text and
// the rest left exactly as written.
QList<TArgumentPlace> LocateArguments(const QString &parameters);

// The inverse for one argument: the item itself unless it is empty or holds a blank, a tab or a double
// quote; otherwise the item in double quotes, with its quotes and the backslashes before them escaped,
// so that SplitCommandLine gives it back as exactly one argument.
QString QuoteArgument(const QString &item);
