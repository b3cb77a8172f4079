/*
 * Rewrites outside text so that control and formatting characters show as escapes instead of
 * taking effect. VisibleBytes cuts its bytes into UTF-8 sequences and hands each valid one to
 * VisibleText, so names and texts are escaped by the same rules.
 */
#include "base/VisibleText.h"

#include <QByteArray>
#include <QByteArrayView>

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

namespace {
// How many bytes the UTF-8 sequence that `lead` begins should have; 0 for a byte no sequence begins
// with.
qsizetype Utf8SequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    // 0xc0 and 0xc1 could only begin overlong forms of ASCII, so they count as no lead.
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}
} // namespace

QString VisibleBytes(const QByteArray &bytes)
{
    QString visible;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = Utf8SequenceLength(uchar(bytes.at(i)));
        // The bytes may end inside a sequence, and sliced must not reach past them.
        const QByteArrayView sequence = QByteArrayView(bytes).sliced(i, qMin(length, bytes.size() - i));
        if (length > 0 && sequence.size() == length && sequence.isValidUtf8()) {
            visible += VisibleText(QString::fromUtf8(sequence));
            i += length;
        } else {
            // Only this byte is given up and the next is tried as a lead: E2 82 41 gives
            // \xE2\x82A.
            visible += QString::asprintf("\\x%02X", unsigned(uchar(bytes.at(i))));
            ++i;
        }
    }
    return visible;
}
