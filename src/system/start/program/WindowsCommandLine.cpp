#include "start/program/WindowsCommandLine.h"

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Walks a parameter text one argument at a time. Within an argument it reads pieces: a run of
// backslashes with what follows it, which is either a double quote (the backslash rules apply) or one
// ordinary character.
class ArgumentReader {
public:
    explicit ArgumentReader(const QString &text) : text_(text) {}

    // Skips the blanks before the next argument; true when none is left.
    bool AtEnd()
    {
        while (i_ < text_.size() && IsSeparator(text_[i_]))
            ++i_;
        return i_ == text_.size();
    }

    qsizetype Position() const { return i_; }

    QString Next()
    {
        QString argument;
        quoted_ = false;
        while (InArgument())
            ReadPiece(argument);
        return argument;
    }

private:
    bool InArgument() const { return i_ < text_.size() && (quoted_ || !IsSeparator(text_[i_])); }
    bool At(qsizetype at, QChar c) const { return at < text_.size() && text_[at] == c; }

    qsizetype SkipBackslashes()
    {
        qsizetype count = 0;
        for (; At(i_, QLatin1Char('\\')); ++i_)
            ++count;
        return count;
    }

    void ReadPiece(QString &argument)
    {
        const qsizetype backslashes = SkipBackslashes();
        if (At(i_, QLatin1Char('"'))) {
            ReadQuote(argument, backslashes);
            return;
        }
        argument.append(QString(backslashes, QLatin1Char('\\')));
        if (InArgument())
            argument.append(text_[i_++]);
    }

    // A double quote after `backslashes` backslashes.
    void ReadQuote(QString &argument, qsizetype backslashes)
    {
        argument.append(QString(backslashes / 2, QLatin1Char('\\')));
        if (backslashes % 2 == 1) {
            argument.append(QLatin1Char('"'));
        } else if (quoted_ && At(i_ + 1, QLatin1Char('"'))) {
            argument.append(QLatin1Char('"'));
            ++i_;
        } else {
            quoted_ = !quoted_;
        }
        ++i_;
    }

    const QString &text_;
    qsizetype i_ = 0;
    bool quoted_ = false;
};

} // namespace

QStringList SplitCommandLine(const QString &parameters)
{
    QStringList arguments;
    ArgumentReader reader(parameters);
    while (!reader.AtEnd())
        arguments << reader.Next();
    return arguments;
}

QList<TArgumentPlace> LocateArguments(const QString &parameters)
{
    QList<TArgumentPlace> places;
    ArgumentReader reader(parameters);
    while (!reader.AtEnd()) {
        TArgumentPlace place;
        place.start = reader.Position();
        place.value = reader.Next();
        place.length = reader.Position() - place.start;
        places << place;
    }
    return places;
}

QString QuoteArgument(const QString &item)
{
    const bool needsQuotes = item.isEmpty() || item.contains(QLatin1Char(' ')) ||
                             item.contains(QLatin1Char('\t')) || item.contains(QLatin1Char('"'));
    if (!needsQuotes)
        return item;
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : item) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        if (c == QLatin1Char('"'))
            quoted.append(QString(backslashes * 2 + 1, QLatin1Char('\\')));
        else
            quoted.append(QString(backslashes, QLatin1Char('\\')));
        backslashes = 0;
        quoted.append(c);
    }
    // Trailing backslashes come before the closing quote, so they are doubled too.
    quoted.append(QString(backslashes * 2, QLatin1Char('\\')));
    quoted.append(QLatin1Char('"'));
    return quoted;
}
