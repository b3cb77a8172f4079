#include "base/VisibleText.h"

QString VisibleText(const QString &text)
{
    QString visible;
    visible.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (c == QLatin1Char('\t')) {
            visible += QLatin1Char(' ');
        } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
            visible += QString::asprintf("\\x%02X", unsigned(code));
        } else if (c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line ||
                   c.category() == QChar::Separator_Paragraph) {
            visible += QString::asprintf("\\u%04X", unsigned(code));
        } else {
            visible += c;
        }
    }
    return visible;
}
