/*
 * Classifies a file by its leading bytes and falls back on its name when no signature matches.
 * Signatures are tested first, so a .com file that begins with MZ is judged as an MZ image. Only
 * such an image can need a second read, at the offset its header names, which goes through readAt;
 * ProgramFormatOf supplies that from the open file.
 */
#include "start/program/ProgramFormat.h"

#include <QFile>
#include <QFileInfo>

namespace {

quint32 LittleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    // Runs from the highest byte down: the bytes 4C 01 give 0x01, then 0x014C. The caller must
    // have checked that at + size lies within bytes.
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

constexpr qint64 NewHeaderOffsetAt = 0x3C;
constexpr quint32 Machine386 = 0x14C;

bool IsMzImage(const QByteArray &head)
{
    return head.startsWith("MZ") || head.startsWith("ZM");
}

// An MZ image: its new header, if there is a valid one, says Windows; else it is DOS.
TProgramFormat FormatOfMzImage(const QByteArray &head, qint64 fileSize,
                               const std::function<QByteArray(qint64, qsizetype)> &readAt)
{
    if (head.size() < NewHeaderOffsetAt + 4)
        return TProgramFormat::Dos;
    const qint64 offset = LittleEndian(head, NewHeaderOffsetAt, 4);
    // The offset must lie past the MZ mark and leave room for two signature bytes; in qint64 the
    // sum cannot overflow.
    if (offset < 2 || offset + 2 > fileSize)
        return TProgramFormat::Dos;
    // Six bytes hold the PE signature (four) and the machine (two); NE needs only two, so it is
    // tested before the size.
    const QByteArray header = readAt(offset, 6);
    if (header.startsWith("NE"))
        return TProgramFormat::Windows16;
    if (!header.startsWith(QByteArray("PE\0\0", 4)))
        return TProgramFormat::Dos; // "LE" or "LX" of a DOS extender, or no new header at all
    if (header.size() < 6)
        return TProgramFormat::Dos;
    return LittleEndian(header, 4, 2) == Machine386 ? TProgramFormat::Windows32 : TProgramFormat::Windows64;
}

} // namespace

TProgramFormat ProgramFormatOfBytes(const QByteArray &head, qint64 fileSize, const QString &name,
                                    const std::function<QByteArray(qint64 offset, qsizetype count)> &readAt)
{
    if (head.startsWith("\x7f"
                        "ELF") ||
        head.startsWith("#!"))
        return TProgramFormat::Linux;
    if (IsMzImage(head))
        return FormatOfMzImage(head, fileSize, readAt);
    if (name.endsWith(QLatin1String(".com"), Qt::CaseInsensitive))
        return TProgramFormat::Dos;
    if (name.endsWith(QLatin1String(".bat"), Qt::CaseInsensitive))
        return TProgramFormat::DosBatch;
    return TProgramFormat::Unknown;
}

TProgramFormat ProgramFormatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TProgramFormat::Unknown;
    const QByteArray head = file.read(ProgramFormatHeadBytes);
    return ProgramFormatOfBytes(head, file.size(), QFileInfo(path).fileName(),
                                [&file](qint64 offset, qsizetype count) {
                                    // A failed seek yields no bytes, which match no signature, so
                                    // the image counts as DOS.
                                    return file.seek(offset) ? file.read(count) : QByteArray();
                                });
}

bool IsDosFormat(TProgramFormat format)
{
    return format == TProgramFormat::Dos || format == TProgramFormat::DosBatch;
}

bool IsWindowsFormat(TProgramFormat format)
{
    return format == TProgramFormat::Windows32 || format == TProgramFormat::Windows64 ||
           format == TProgramFormat::Windows16;
}
