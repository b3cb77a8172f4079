// What a program file is, told by its bytes before it is started: Linux, Windows (32, 64 or 16-bit)
// for Wine, DOS for DOSBox, or nothing of these (the run bit decides, as for any file).
#include "TestSupport.h"
#include "start/program/ProgramFormat.h"

#include <QtTest>

// Builds small file images in memory, writes them to disk under chosen names and checks which
// TProgramFormat ProgramFormatOf gives for the path. The helpers assemble MZ and PE headers byte
// by byte, the data slot pairs a name and contents with the expected format, and the test slot
// runs once per row. Names vary along with contents because the extension counts only where the
// bytes carry no known signature. Declaring the enum as a metatype lets it travel through a QTest
// column.
Q_DECLARE_METATYPE(TProgramFormat)

namespace {

// An MZ header of 64 bytes whose new-header offset (at 0x3C) is `offset`, then `newHeader` there.
QByteArray MzImage(quint32 offset, const QByteArray &newHeader, const char *signature = "MZ")
{
    // Two signature bytes and 58 zeros reach 0x3C (60), so the four offset bytes end the header at
    // 64.
    QByteArray bytes(signature, 2);
    bytes.append(QByteArray(0x3C - 2, '\0'));
    AppendLittleEndian32(bytes, offset);
    if (!newHeader.isEmpty()) {
        // Offset 0x80 adds 64 zeros before the new header, 0x40 adds none. An offset below 0x40
        // would leave the header at 0x40, not where the field points.
        bytes.append(QByteArray(qMax<int>(0, int(offset) - bytes.size()), '\0'));
        bytes.append(newHeader);
    }
    return bytes;
}

QByteArray PeHeader(quint16 machine)
{
    // The explicit length keeps the two NULs of the signature. With the machine word and 18 zeros
    // this makes 24 bytes: signature plus a whole COFF file header.
    QByteArray header("PE\0\0", 4);
    AppendLittleEndian16(header, machine);
    header.append(QByteArray(18, '\0'));
    return header;
}

} // namespace

class TestProgramFormat : public QObject {
    Q_OBJECT

private slots:
    void recognition_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TProgramFormat>("format");

        // The literal is split after \x7f because the E of ELF would otherwise be read as a
        // further hex digit.
        const QByteArray elf = QByteArray("\x7f"
                                          "ELF\x02\x01\x01",
                                          7) +
                               QByteArray(57, '\0');
        QTest::newRow("ELF") << "varnex" << elf << TProgramFormat::Linux;
        QTest::newRow("ELF named .COM") << "LX_JB.COM" << elf << TProgramFormat::Linux;
        QTest::newRow("script") << "lx_jb.com" << QByteArray("#!/bin/sh\nexit 0\n") << TProgramFormat::Linux;
        QTest::newRow("MZ only") << "VARNEX.EXE" << QByteArray("MZ\x90\0\3\0\0\0", 8) << TProgramFormat::Dos;
        // With no new header given, the image stays 64 bytes long, so offset 0x10000 points far
        // past its end.
        QTest::newRow("MZ, new header outside the file")
            << "VARNEX.EXE" << MzImage(0x10000, QByteArray()) << TProgramFormat::Dos;
        QTest::newRow("MZ, new header neither PE nor NE")
            << "VARNEX.EXE" << MzImage(0x40, "XY\0\0") << TProgramFormat::Dos;
        QTest::newRow("MZ+PE 32-bit")
            << "VARNEX.EXE" << MzImage(0x80, PeHeader(0x14C)) << TProgramFormat::Windows32;
        QTest::newRow("MZ+PE 64-bit")
            << "varnex.exe" << MzImage(0x80, PeHeader(0x8664)) << TProgramFormat::Windows64;
        QTest::newRow("ZM+PE") << "VARNEX.EXE" << MzImage(0x40, PeHeader(0x14C), "ZM")
                               << TProgramFormat::Windows32;
        // The file ends right after the PE signature, so there is no machine word to tell 32 from
        // 64 bits.
        QTest::newRow("MZ+PE, header cut short")
            << "VARNEX.EXE" << MzImage(0x40, QByteArray("PE\0\0", 4)) << TProgramFormat::Dos;
        QTest::newRow("NE") << "EDITOR.EXE" << MzImage(0x40, QByteArray("NE\x05\x0a", 4))
                            << TProgramFormat::Windows16;
        QTest::newRow("LE") << "VARNEX.EXE" << MzImage(0x40, QByteArray("LE\0\0", 4)) << TProgramFormat::Dos;
        QTest::newRow("LX") << "VARNEX.EXE" << MzImage(0x40, QByteArray("LX\0\0", 4)) << TProgramFormat::Dos;
        // Raw machine code has no signature, so here the extension alone decides.
        QTest::newRow(".COM text") << "LX_JB.COM" << QByteArray("\xb4\x4c\xcd\x21", 4) << TProgramFormat::Dos;
        QTest::newRow(".com, lower case") << "lx_bj.com" << QByteArray("\xc3", 1) << TProgramFormat::Dos;
        QTest::newRow(".BAT") << "CONVERT.BAT" << QByteArray("@ECHO OFF\r\nVARNEX %1\r\n")
                              << TProgramFormat::DosBatch;
        QTest::newRow(".Bat, mixed case")
            << "convert.Bat" << QByteArray("echo\r\n") << TProgramFormat::DosBatch;
        QTest::newRow("MZ named .COM")
            << "LX_JB.COM" << QByteArray("MZ\x90\0\3\0\0\0", 8) << TProgramFormat::Dos;
        // Contents outrank the name: .COM does not turn a PE program into a DOS one.
        QTest::newRow("MZ+PE named .COM")
            << "LX_JB.COM" << MzImage(0x80, PeHeader(0x8664)) << TProgramFormat::Windows64;
        QTest::newRow("junk") << "notes.txt" << QByteArray("touch pwned\n") << TProgramFormat::Unknown;
        QTest::newRow("empty") << "empty" << QByteArray() << TProgramFormat::Unknown;
        QTest::newRow("a name ending in COM without the dot")
            << "SITCOM" << QByteArray("text") << TProgramFormat::Unknown;
    }
    void recognition()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(TProgramFormat, format);
        TestPlace place;
        QCOMPARE(ProgramFormatOf(place.Write(name, bytes)), format);
    }

    void unreadableFileIsNoneOfThem()
    {
        // A path that cannot be opened gives the same answer as an empty file.
        QCOMPARE(ProgramFormatOf("/no-such-livrix-dir/VARNEX.EXE"), TProgramFormat::Unknown);
    }
};

QTEST_GUILESS_MAIN(TestProgramFormat)
#include "tst_programformat.moc"
