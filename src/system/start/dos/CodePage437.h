#pragma once
// Code page 437, the character set of DOS text: what a DOS program writes is read with it, and what
// it is given (its command tail, the batch file that starts it) is written with it.

#include <QByteArray>
#include <QString>
#include <optional>

namespace CodePage437 {
QString Decode(const QByteArray &bytes);
// The bytes of `text`; none when it holds a character that code page 437 has not.
std::optional<QByteArray> Encode(const QString &text);
} // namespace CodePage437
