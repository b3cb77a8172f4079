// The settings file: how hand-written files are read, and that a write changes nothing but its line.
#include "IniFiles.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QString IniName = QStringLiteral("Livrix.INI");

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message of the settings error a call raises; empty when it raises none.
QString SettingsError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EIniFileException &error) {
        return error.Message();
    }
    return QString();
}

// Hands the directory and everything in it to the user; false when one of them cannot be handed over.
bool GiveAway(const QString &directory, uid_t user)
{
    QStringList paths{directory};
    for (QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        paths << it.next();
    for (const QString &path : paths) {
        if (::lchown(QFile::encodeName(path).constData(), user, user) != 0)
            return false;
    }
    return true;
}

// Root passes every permission check, so under root the call runs in a child process as an
// unprivileged user who is given the test's directory; the child sends back the error's message.
QString SettingsErrorAsUser(const QString &directory, const std::function<void()> &call)
{
    if (::geteuid() != 0)
        return SettingsError(call);
    const uid_t nobody = 65534;
    int channel[2];
    if (!GiveAway(directory, nobody) || ::pipe(channel) != 0)
        return QStringLiteral("(cannot prepare the unprivileged run)");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const QByteArray message = SettingsError(call).toUtf8();
        const bool sent = ::write(channel[1], message.constData(), size_t(message.size())) == message.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray message;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("(the unprivileged run failed)");
    return QString::fromUtf8(message);
}

// Which file a path is and when it was last changed: a rewrite through a temporary file changes the
// first, a write in place the second.
struct FileStamp {
    ino_t inode = 0;
    timespec changed{};
    bool operator==(const FileStamp &other) const
    {
        return inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileStamp StampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_mtim};
}

// Sets the time of last change far back, so that any later write shows.
void MakeOld(const QString &path)
{
    const utimbuf times{1000000000, 1000000000};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

QString Repeat(char c, int count)
{
    return QString(count, QChar::fromLatin1(c));
}

// Restores an environment variable when the test ends, however it ends.
class EnvGuard {
public:
    explicit EnvGuard(const char *name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace

class TstIniFile : public QObject {
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void missingFileGivesDefaults();
    void everyOperationOpensTheFileAnew();
    void filePath_data();
    void filePath();
    void write_data();
    void write();
    void sameValueLeavesFileUntouched_data();
    void sameValueLeavesFileUntouched();
    void writtenValueReadsBack_data();
    void writtenValueReadsBack();
    void saveOfTheMainSection_data();
    void saveOfTheMainSection();
    void createsMissingSettingsDirectory();
    void keepsPermissions();
    void writesThroughSymbolicLink();
    void refusedWrites_data();
    void refusedWrites();
    void readOnlyPlaces_data();
    void readOnlyPlaces();
};

void TstIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");

    const QString long300 = Repeat('p', 300);
    const QString name130 = Repeat('n', 130);

    QTest::newRow("plain") << QByteArray("[Main]\nBmpEditor=/usr/bin/gimp\n") << "Main"
                           << "BmpEditor"
                           << ""
                           << "/usr/bin/gimp";
    QTest::newRow("backslashes unchanged")
        << QByteArray("[Main]\nVarnexPath=C:\\LIVRIX\\VARNEX.EXE\n") << "Main"
        << "VarnexPath"
        << ""
        << "C:\\LIVRIX\\VARNEX.EXE";
    QTest::newRow("empty value is no default") << QByteArray("[Extensions]\nJam2Bmp=\n") << "Extensions"
                                               << "Jam2Bmp"
                                               << "lx_jb.com"
                                               << "";
    QTest::newRow("missing key") << QByteArray("[Extensions]\nBmp2Jam=x\n") << "Extensions"
                                 << "Jam2Bmp"
                                 << "lx_jb.com"
                                 << "lx_jb.com";
    QTest::newRow("missing section") << QByteArray("[Main]\nJam2Bmp=x\n") << "Extensions"
                                     << "Jam2Bmp"
                                     << "lx_jb.com"
                                     << "lx_jb.com";
    QTest::newRow("key before any section") << QByteArray("Jam2Bmp=x\n[Extensions]\n") << "Extensions"
                                            << "Jam2Bmp"
                                            << "d"
                                            << "d";
    QTest::newRow("key of the next section")
        << QByteArray("[Extensions]\n[Main]\nJam2Bmp=x\n") << "Extensions"
        << "Jam2Bmp"
        << "d"
        << "d";
    QTest::newRow("empty file") << QByteArray() << "Main"
                                << "K"
                                << "d"
                                << "d";

    // Quotes: one matching pair around the whole value goes, nothing else.
    QTest::newRow("double quotes") << QByteArray("[M]\nK=\"a b\"\n") << "M"
                                   << "K"
                                   << "d"
                                   << "a b";
    QTest::newRow("single quotes") << QByteArray("[M]\nK='a b'\n") << "M"
                                   << "K"
                                   << "d"
                                   << "a b";
    QTest::newRow("empty quotes") << QByteArray("[M]\nK=\"\"\n") << "M"
                                  << "K"
                                  << "d"
                                  << "";
    QTest::newRow("blanks inside quotes stay") << QByteArray("[M]\nK=\" a \"\n") << "M"
                                               << "K"
                                               << "d"
                                               << " a ";
    QTest::newRow("one pair only") << QByteArray("[M]\nK=\"\"a\"\"\n") << "M"
                                   << "K"
                                   << "d"
                                   << "\"a\"";
    QTest::newRow("unbalanced quote") << QByteArray("[M]\nK=\"abc\n") << "M"
                                      << "K"
                                      << "d"
                                      << "\"abc";
    QTest::newRow("mixed quotes") << QByteArray("[M]\nK=\"abc'\n") << "M"
                                  << "K"
                                  << "d"
                                  << "\"abc'";
    QTest::newRow("inner quotes") << QByteArray("[M]\nK=a\"b\"c\n") << "M"
                                  << "K"
                                  << "d"
                                  << "a\"b\"c";
    QTest::newRow("lone quote") << QByteArray("[M]\nK=\"\n") << "M"
                                << "K"
                                << "d"
                                << "\"";

    // Blanks and tabs around names and values, in the file and in the names asked for.
    QTest::newRow("blanks in the file") << QByteArray(" \t[ Main \t] \t\n \tK \t= \tv a l \t \n") << "Main"
                                        << "K"
                                        << "d"
                                        << "v a l";
    QTest::newRow("blanks in the names asked") << QByteArray("[Main]\nK=v\n") << " \tMain\t"
                                               << "  K "
                                               << "d"
                                               << "v";
    QTest::newRow("later equals signs belong to the value") << QByteArray("[M]\nK=a=b\n") << "M"
                                                            << "K"
                                                            << "d"
                                                            << "a=b";

    QTest::newRow("ASCII case ignored") << QByteArray("[mAIN]\nbmpEDITOR=v\n") << "Main"
                                        << "BmpEditor"
                                        << "d"
                                        << "v";
    QTest::newRow("other letters keep their case") << QByteArray("[Ärger]\nK=v\n") << "ärger"
                                                   << "K"
                                                   << "d"
                                                   << "d";
    QTest::newRow("UTF-8 names and value") << QByteArray("[Ärger]\nSchlüssel=Grüße\n") << "Ärger"
                                           << "Schlüssel"
                                           << "d"
                                           << "Grüße";

    QTest::newRow("first section wins") << QByteArray("[Main]\nA=1\n[Other]\n[MAIN]\nA=2\nB=3\n") << "Main"
                                        << "B"
                                        << "d"
                                        << "d";
    QTest::newRow("first section's key") << QByteArray("[Main]\nA=1\n[MAIN]\nA=2\n") << "Main"
                                         << "A"
                                         << "d"
                                         << "1";
    QTest::newRow("first key wins") << QByteArray("[Main]\nA=1\na=2\n") << "Main"
                                    << "A"
                                    << "d"
                                    << "1";

    QTest::newRow("text after the bracket ignored") << QByteArray("[Main] ; note\nK=v\n") << "Main"
                                                    << "K"
                                                    << "d"
                                                    << "v";
    QTest::newRow("unclosed header opens nothing") << QByteArray("[Main]\n[Other\nK=v\n") << "Main"
                                                   << "K"
                                                   << "d"
                                                   << "v";
    QTest::newRow("unclosed header is no section") << QByteArray("[Main]\n[Other\nK=v\n") << "Other"
                                                   << "K"
                                                   << "d"
                                                   << "d";
    QTest::newRow("semicolon line is a key") << QByteArray("[Main]\n;K=x\nK=y\n") << "Main"
                                             << ";K"
                                             << "d"
                                             << "x";
    QTest::newRow("commented key does not hide the key") << QByteArray("[Main]\n;K=x\n#K=z\nK=y\n") << "Main"
                                                         << "K"
                                                         << "d"
                                                         << "y";
    QTest::newRow("line without equals is no key") << QByteArray("[Main]\nFlag\n") << "Main"
                                                   << "Flag"
                                                   << "d"
                                                   << "d";

    QTest::newRow("CRLF") << QByteArray("[Main]\r\nA=1\r\nB=2\r\n") << "Main"
                          << "A"
                          << "d"
                          << "1";
    QTest::newRow("lone CR") << QByteArray("[Main]\rA=1\rB=2") << "Main"
                             << "B"
                             << "d"
                             << "2";
    QTest::newRow("mixed endings, none at the end") << QByteArray("[Main]\nA=1\r\nB=2\rC=3") << "Main"
                                                    << "C"
                                                    << "d"
                                                    << "3";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Main]\nK=v\n") << "Main"
                                     << "K"
                                     << "d"
                                     << "v";

    QTest::newRow("300 characters cut to 255") << ("[Main]\nBmpEditor=" + long300.toUtf8() + "\n") << "Main"
                                               << "BmpEditor"
                                               << "" << long300.left(255);
    QTest::newRow("cut after the quotes go") << ("[Main]\nK=\"" + long300.toUtf8() + "\"\n") << "Main"
                                             << "K"
                                             << "" << long300.left(255);
    QTest::newRow("default cut to 255") << QByteArray() << "Main"
                                        << "K" << long300 << long300.left(255);
    QTest::newRow("long names match on 127 characters")
        << ("[" + name130.toUtf8() + "x]\n" + name130.toUtf8() + "y=v\n") << name130 + "z" << name130 << "d"
        << "v";
    QTest::newRow("126 characters are another name")
        << ("[" + name130.toUtf8() + "]\nK=v\n") << name130.left(126) << "K"
        << "d"
        << "d";
}

void TstIniFile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    TestPlace place;
    place.Write("config/" + IniName, file);

    QCOMPARE(TIniFile(IniName).ReadString(section, key, fallback), expected);
}

void TstIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // The "Restriction" texts; the range check against 16 bits is the caller's.
    QTest::newRow("0x64") << QByteArray("0x64") << 100;
    QTest::newRow("0X64") << QByteArray("0X64") << 100;
    QTest::newRow("$64") << QByteArray("$64") << 100;
    QTest::newRow("+100") << QByteArray("+100") << 100;
    QTest::newRow("100abc") << QByteArray("100abc") << 90;
    QTest::newRow("0x alone") << QByteArray("0x") << 90;
    QTest::newRow("empty") << QByteArray("") << 90;
    QTest::newRow("32767") << QByteArray("32767") << 32767;
    QTest::newRow("32768") << QByteArray("32768") << 32768;
    QTest::newRow("-32769") << QByteArray("-32769") << -32769;
    QTest::newRow("-5") << QByteArray("-5") << -5;

    QTest::newRow("$FFFFFFFF is -1") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("hex letters in either case") << QByteArray("$aBcD") << 0xABCD;
    QTest::newRow("9 significant hex digits") << QByteArray("$100000000") << 90;
    QTest::newRow("leading zeros are not significant") << QByteArray("$000000001") << 1;
    QTest::newRow("sign before $") << QByteArray("-$1") << -1;
    QTest::newRow("$ alone") << QByteArray("$") << 90;
    QTest::newRow("sign alone") << QByteArray("-") << 90;
    QTest::newRow("two signs") << QByteArray("+-5") << 90;
    QTest::newRow("largest") << QByteArray("2147483647") << INT32_MAX;
    QTest::newRow("smallest") << QByteArray("-2147483648") << INT32_MIN;
    QTest::newRow("above 32 bits") << QByteArray("2147483648") << 90;
    QTest::newRow("below 32 bits") << QByteArray("-2147483649") << 90;
    QTest::newRow("many leading zeros") << QByteArray("000000000000000000042") << 42;
    QTest::newRow("leading spaces skipped") << QByteArray("\"  42\"") << 42;
    QTest::newRow("leading tab not skipped") << QByteArray("\"\t42\"") << 90;
    QTest::newRow("trailing blank") << QByteArray("\"42 \"") << 90;
    QTest::newRow("0x only as the first two characters") << QByteArray("\" 0x10\"") << 90;
    QTest::newRow("sign before 0x") << QByteArray("-0x10") << 90;
    QTest::newRow("sign after 0x") << QByteArray("0x-5") << 90;
    QTest::newRow("exponent") << QByteArray("1e3") << 90;
    QTest::newRow("non-ASCII digit") << QByteArray("\xd9\xa3") << 90;
}

void TstIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    TestPlace place;
    place.Write("config/" + IniName, "[Extensions]\nRestriction=" + value + "\n");

    QCOMPARE(TIniFile(IniName).ReadInteger("Extensions", "Restriction", 90), expected);
}

void TstIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("2") << QByteArray("2") << false << true;
    QTest::newRow("-1") << QByteArray("-1") << false << true;
    QTest::newRow("0x1") << QByteArray("0x1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("true reads as the default false") << QByteArray("true") << false << false;
    QTest::newRow("true reads as the default true") << QByteArray("true") << true << true;
    QTest::newRow("yes") << QByteArray("yes") << false << false;
    QTest::newRow("empty") << QByteArray("") << true << true;
}

void TstIniFile::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);
    TestPlace place;
    place.Write("config/" + IniName, "[Main]\nOverWrite=" + value + "\n");

    QCOMPARE(TIniFile(IniName).ReadBool("Main", "OverWrite", fallback), expected);
}

void TstIniFile::missingFileGivesDefaults()
{
    TestPlace place;
    // A file of that name in the current directory is not the settings file.
    place.Write(IniName, "[Extensions]\nRestriction=5\n");
    const TIniFile ini(IniName);

    QCOMPARE(ini.FileName(), IniName);
    QCOMPARE(ini.ReadString("Main", "BmpEditor", ""), QString());
    QCOMPARE(ini.ReadString("Extensions", "Jam2Bmp", "lx_jb.com"), QString("lx_jb.com"));
    QCOMPARE(ini.ReadInteger("Extensions", "Restriction", 90), 90);
    QCOMPARE(ini.ReadBool("Main", "OverWrite", false), false);
    QCOMPARE(ini.ReadBool("Main", "OverWrite", true), true);
    QVERIFY(!QFileInfo::exists(ini.FilePath()));
}

void TstIniFile::everyOperationOpensTheFileAnew()
{
    TestPlace place;
    TIniFile ini(IniName);
    const QString path = place.Write("config/" + IniName, "[Main]\nK=1\n");
    QCOMPARE(ini.ReadInteger("Main", "K", 0), 1);

    place.Write("config/" + IniName, "[Main]\nK=2\nOther=x\n");
    QCOMPARE(ini.ReadInteger("Main", "K", 0), 2);

    ini.WriteString("Main", "K", "3");
    QCOMPARE(Contents(path), QByteArray("[Main]\nK=3\nOther=x\n"));
}

void TstIniFile::filePath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("configHome"); // "<place>" is the test's directory
    QTest::addColumn<QString>("expected");

    const QString unset = QStringLiteral("(unset)");
    QTest::newRow("bare name") << IniName << "<place>/config"
                               << "<place>/config/" + IniName;
    QTest::newRow("settings directory unset") << IniName << unset << "<place>/home/.config/" + IniName;
    QTest::newRow("relative settings directory ignored") << IniName << "relative"
                                                         << "<place>/home/.config/" + IniName;
    QTest::newRow("relative path") << "sub/" + IniName << "<place>/config"
                                   << "sub/" + IniName;
    QTest::newRow("absolute path") << "/etc/livrix/x.ini"
                                   << "<place>/config"
                                   << "/etc/livrix/x.ini";
}

void TstIniFile::filePath()
{
    QFETCH(QString, fileName);
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    TestPlace place;
    EnvGuard homeGuard("HOME");
    EnvGuard configGuard("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(place.File("home")));
    if (configHome == QLatin1String("(unset)"))
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.replace("<place>", place.Path())));

    QCOMPARE(TIniFile(fileName).FilePath(), expected.replace("<place>", place.Path()));
}

void TstIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before"); // a null array: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << "Main"
                              << "BmpEditor"
                              << "/usr/bin/gimp" << QByteArray("[Main]\nBmpEditor=/usr/bin/gimp\n");
    QTest::newRow("empty file") << QByteArray("") << "Main"
                                << "K"
                                << "v" << QByteArray("[Main]\nK=v\n");
    QTest::newRow("empty value writes the key") << QByteArray() << "Main"
                                                << "BmpEditor"
                                                << "" << QByteArray("[Main]\nBmpEditor=\n");
    QTest::newRow("only the value changes")
        << QByteArray(
               "; mine\n\n[Main]\n  BmpEditor = /old/gimp   \nVarnexPath=x\n\n[Extensions]\nRestriction=5\n")
        << "Main"
        << "BmpEditor"
        << "/new/gimp"
        << QByteArray(
               "; mine\n\n[Main]\n  BmpEditor = /new/gimp   \nVarnexPath=x\n\n[Extensions]\nRestriction=5\n");
    QTest::newRow("the key keeps its spelling") << QByteArray("[main]\nbmpeditor=/old\n") << "Main"
                                                << "BmpEditor"
                                                << "/new" << QByteArray("[main]\nbmpeditor=/new\n");
    QTest::newRow("quoted value replaced") << QByteArray("[M]\nK=\"old\"\n") << "M"
                                           << "K"
                                           << "new" << QByteArray("[M]\nK=new\n");
    QTest::newRow("empty value replaced") << QByteArray("[M]\nK=\nL=1\n") << "M"
                                          << "K"
                                          << "v" << QByteArray("[M]\nK=v\nL=1\n");
    QTest::newRow("added after the section's last key")
        << QByteArray("[Main]\nA=1\nB=2\n\n; end of main\n[Extensions]\nR=5\n") << "Main"
        << "C"
        << "3" << QByteArray("[Main]\nA=1\nB=2\nC=3\n\n; end of main\n[Extensions]\nR=5\n");
    QTest::newRow("added to an empty section") << QByteArray("[Main]\n\n[Ext]\n") << "Main"
                                               << "K"
                                               << "v" << QByteArray("[Main]\nK=v\n\n[Ext]\n");
    QTest::newRow("section added at the end") << QByteArray("[Extensions]\nR=5\n") << "Main"
                                              << "K"
                                              << "v" << QByteArray("[Extensions]\nR=5\n[Main]\nK=v\n");
    QTest::newRow("section after a last line without ending")
        << QByteArray("[Extensions]\nR=5") << "Main"
        << "K"
        << "v" << QByteArray("[Extensions]\nR=5\n[Main]\nK=v\n");
    QTest::newRow("key after a last line without ending") << QByteArray("[Main]\nA=1") << "Main"
                                                          << "K"
                                                          << "v" << QByteArray("[Main]\nA=1\nK=v");
    QTest::newRow("CRLF key") << QByteArray("[Main]\r\nA=1\r\n") << "Main"
                              << "K"
                              << "v" << QByteArray("[Main]\r\nA=1\r\nK=v\r\n");
    QTest::newRow("CRLF section") << QByteArray("[Ext]\r\nR=5\r\n") << "Main"
                                  << "K"
                                  << "v" << QByteArray("[Ext]\r\nR=5\r\n[Main]\r\nK=v\r\n");
    QTest::newRow("CRLF value") << QByteArray("[Main]\r\nK=old\r\nL=1\r\n") << "Main"
                                << "K"
                                << "v" << QByteArray("[Main]\r\nK=v\r\nL=1\r\n");
    QTest::newRow("lone CR") << QByteArray("[Main]\rA=1\r") << "Main"
                             << "K"
                             << "v" << QByteArray("[Main]\rA=1\rK=v\r");
    QTest::newRow("mixed endings keep their lines") << QByteArray("[Main]\rA=1\n\n[Ext]\n") << "Main"
                                                    << "K"
                                                    << "v" << QByteArray("[Main]\rA=1\nK=v\n\n[Ext]\n");
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[Main]\nK=old\n") << "Main"
                                          << "K"
                                          << "new" << QByteArray("\xEF\xBB\xBF[Main]\nK=new\n");
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << "Main"
                                           << "K"
                                           << "v" << QByteArray("\xEF\xBB\xBF[Main]\nK=v\n");
    QTest::newRow("first of duplicate sections") << QByteArray("[Main]\nA=1\n[MAIN]\nK=old\n") << "Main"
                                                 << "K"
                                                 << "v" << QByteArray("[Main]\nA=1\nK=v\n[MAIN]\nK=old\n");
    QTest::newRow("first of duplicate keys") << QByteArray("[Main]\nK=1\nK=2\n") << "Main"
                                             << "K"
                                             << "v" << QByteArray("[Main]\nK=v\nK=2\n");
    QTest::newRow("unclosed header stays in the section") << QByteArray("[Main]\n[Other\nA=1\n") << "Main"
                                                          << "K"
                                                          << "v" << QByteArray("[Main]\n[Other\nA=1\nK=v\n");
    QTest::newRow("commented key stays") << QByteArray("[Main]\n;K=x\n") << "Main"
                                         << "K"
                                         << "v" << QByteArray("[Main]\n;K=x\nK=v\n");
    QTest::newRow("blanks at the value's ends cut") << QByteArray() << "Main"
                                                    << "K"
                                                    << " \t/a b\t " << QByteArray("[Main]\nK=/a b\n");
    QTest::newRow("names trimmed") << QByteArray() << " Main\t"
                                   << "\tK "
                                   << "v" << QByteArray("[Main]\nK=v\n");
    QTest::newRow("value with its own quotes") << QByteArray() << "Main"
                                               << "K"
                                               << "'x'" << QByteArray("[Main]\nK=\"'x'\"\n");
    QTest::newRow("UTF-8") << QByteArray() << "Main"
                           << "K"
                           << "/home/jürgen/grüße" << QByteArray("[Main]\nK=/home/jürgen/grüße\n");
}

void TstIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TestPlace place;
    if (!before.isNull())
        place.Write("config/" + IniName, before);
    TIniFile ini(IniName);

    ini.WriteString(section, key, value);
    QCOMPARE(Contents(ini.FilePath()), after);
}

void TstIniFile::sameValueLeavesFileUntouched_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("[Main]\nK=v\n") << "v";
    QTest::newRow("quoted in the file") << QByteArray("[Main]\nK=\"v\"\n") << "v";
    QTest::newRow("blanks around") << QByteArray("[Main]\nK = v  \n") << " v ";
    QTest::newRow("empty") << QByteArray("[Main]\nK=\n") << "";
    QTest::newRow("other key spelling") << QByteArray("[MAIN]\r\nk=1\r\n") << "1";
}

void TstIniFile::sameValueLeavesFileUntouched()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    TestPlace place;
    const QString path = place.Write("config/" + IniName, file);
    MakeOld(path);
    const FileStamp before = StampOf(path);

    TIniFile(IniName).WriteString("Main", "K", value);
    QVERIFY(StampOf(path) == before);
    QCOMPARE(Contents(path), file);
}

void TstIniFile::writtenValueReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("path") << "/opt/varnex/varnex"
                          << "/opt/varnex/varnex";
    QTest::newRow("blanks at the ends go") << "  /a b  "
                                           << "/a b";
    QTest::newRow("own double quotes") << "\"x\""
                                       << "\"x\"";
    QTest::newRow("own single quotes") << "'x'"
                                       << "'x'";
    QTest::newRow("quotes and blanks") << "\" x \""
                                       << "\" x \"";
    QTest::newRow("one quote") << "\"x"
                               << "\"x";
    QTest::newRow("equals and semicolon") << "a=b;c"
                                          << "a=b;c";
    QTest::newRow("brackets") << "[x]"
                              << "[x]";
}

void TstIniFile::writtenValueReadsBack()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    TestPlace place;
    place.Write("config/" + IniName, "[Main]\nK=old\n");
    TIniFile ini(IniName);

    ini.WriteString("Main", "K", value);
    QCOMPARE(ini.ReadString("Main", "K", "d"), expected);
    ini.WriteString("Main", "New", value);
    QCOMPARE(ini.ReadString("Main", "New", "d"), expected);
}

// The save at Exit writes the three keys of "Main" one by one and leaves the rest of the file alone.
void TstIniFile::saveOfTheMainSection_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file") << QByteArray()
                             << QByteArray(
                                    "[Main]\nBmpEditor=\nVarnexPath=/opt/varnex/varnex\nOverWrite=1\n");
    QTest::newRow("hand-written file")
        << QByteArray("\xEF\xBB\xBF; Livrix settings\r\n\r\n[Extensions]\r\nJam2Bmp = \"lx_jb.com\"\r\n"
                      "Restriction=0x64\r\n\r\n[ main ]  ; paths\r\nbmpeditor = C:\\PAINT.EXE\r\n"
                      "OverWrite=2\r\n; keep me\r\n[Main]\r\nVarnexPath=ignored\r\n")
        << QByteArray("\xEF\xBB\xBF; Livrix settings\r\n\r\n[Extensions]\r\nJam2Bmp = \"lx_jb.com\"\r\n"
                      "Restriction=0x64\r\n\r\n[ main ]  ; paths\r\nbmpeditor = \r\n"
                      "OverWrite=1\r\nVarnexPath=/opt/varnex/varnex\r\n; keep "
                      "me\r\n[Main]\r\nVarnexPath=ignored\r\n");
}

void TstIniFile::saveOfTheMainSection()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestPlace place;
    if (!before.isNull())
        place.Write("config/" + IniName, before);

    TIniFile save(IniName);
    save.WriteString("Main", "BmpEditor", "");
    save.WriteString("Main", "VarnexPath", "/opt/varnex/varnex");
    save.WriteBool("Main", "OverWrite", true);
    QCOMPARE(Contents(save.FilePath()), after);

    const TIniFile load(IniName);
    QCOMPARE(load.ReadString("Main", "BmpEditor", "d"), QString());
    QCOMPARE(load.ReadString("Main", "VarnexPath", ""), QString("/opt/varnex/varnex"));
    QCOMPARE(load.ReadBool("Main", "OverWrite", false), true);
}

void TstIniFile::createsMissingSettingsDirectory()
{
    TestPlace place;
    EnvGuard configGuard("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.File("home/.config")));
    TIniFile ini(IniName);

    ini.WriteBool("Main", "OverWrite", false);
    QCOMPARE(Contents(place.File("home/.config/" + IniName)), QByteArray("[Main]\nOverWrite=0\n"));
    // A settings directory made here is its owner's alone.
    const QFileDevice::Permissions made = QFileInfo(place.File("home/.config")).permissions();
    QVERIFY(made.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(!(made & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)));
}

void TstIniFile::keepsPermissions()
{
    TestPlace place;
    const QString path = place.Write("config/" + IniName, "[Main]\nK=old\n");
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));

    TIniFile(IniName).WriteString("Main", "K", "new");
    QCOMPARE(Contents(path), QByteArray("[Main]\nK=new\n"));
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

// Settings kept elsewhere and linked in stay linked: the write goes to the link's target.
void TstIniFile::writesThroughSymbolicLink()
{
    TestPlace place;
    const QString target = place.Write("dotfiles/livrix.ini", "[Main]\nK=old\n");
    const QString link = place.File("config/" + IniName);
    QVERIFY(QFile::link(target, link));

    TIniFile(IniName).WriteString("Main", "K", "new");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(Contents(target), QByteArray("[Main]\nK=new\n"));
}

enum class Obstacle { None, SettingsBelowRegularFile, DirectoryInPlace };

void TstIniFile::refusedWrites_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Failures that hold even for root.
    QTest::newRow("settings directory below a regular file")
        << IniName << int(Obstacle::SettingsBelowRegularFile) << "Main"
        << "K"
        << "v";
    QTest::newRow("directory in place of the file") << IniName << int(Obstacle::DirectoryInPlace) << "Main"
                                                    << "K"
                                                    << "v";
    QTest::newRow("missing directory of a path") << "missing/" + IniName << int(Obstacle::None) << "Main"
                                                 << "K"
                                                 << "v";
    // Writes that would put lines into the file that nobody asked for.
    QTest::newRow("LF in the value") << IniName << int(Obstacle::None) << "Main"
                                     << "K"
                                     << "a\n[Extensions]";
    QTest::newRow("CR in the value") << IniName << int(Obstacle::None) << "Main"
                                     << "K"
                                     << "a\rRestriction=1";
    QTest::newRow("CRLF at the value's end") << IniName << int(Obstacle::None) << "Main"
                                             << "K"
                                             << "a\r\n";
    QTest::newRow("LF in the key") << IniName << int(Obstacle::None) << "Main"
                                   << "K\nX"
                                   << "v";
    QTest::newRow("CR in the section") << IniName << int(Obstacle::None) << "Ma\rin"
                                       << "K"
                                       << "v";
    QTest::newRow("equals sign in the key") << IniName << int(Obstacle::None) << "Main"
                                            << "K=X"
                                            << "v";
    QTest::newRow("bracket in the section") << IniName << int(Obstacle::None) << "Ma]in"
                                            << "K"
                                            << "v";
    QTest::newRow("key line reading as a section") << IniName << int(Obstacle::None) << "Main"
                                                   << "[K"
                                                   << "v]";
}

void TstIniFile::refusedWrites()
{
    QFETCH(QString, fileName);
    QFETCH(int, obstacle);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TestPlace place;
    EnvGuard configGuard("XDG_CONFIG_HOME");
    const QByteArray original("[Main]\nK=old\n");
    const QString path = place.Write("config/" + IniName, original);
    if (Obstacle(obstacle) == Obstacle::SettingsBelowRegularFile) {
        place.Write("plain", "not a directory");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.File("plain/config")));
    } else if (Obstacle(obstacle) == Obstacle::DirectoryInPlace) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    TIniFile ini(fileName);

    const QString error = SettingsError([&] { ini.WriteString(section, key, value); });
    QCOMPARE(error, PlatformText::CannotWrite(fileName));
    if (Obstacle(obstacle) == Obstacle::None)
        QCOMPARE(Contents(path), original);
    QVERIFY(!QFileInfo::exists(place.File("missing")));
}

// Permissions stop only an unprivileged user; under root these writes run as one.
void TstIniFile::readOnlyPlaces_data()
{
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<bool>("directoryWritable");
    QTest::addColumn<bool>("fails");

    const int readOnly = int(QFileDevice::ReadOwner);
    const int writeOnly = int(QFileDevice::WriteOwner);
    const int readWrite = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTest::newRow("read-only file") << readOnly << true << true;
    QTest::newRow("unreadable file") << writeOnly << true << true;
    QTest::newRow("read-only directory, no file") << -1 << false << true;
    QTest::newRow("read-only directory, writable file") << readWrite << false << false;
}

void TstIniFile::readOnlyPlaces()
{
    QFETCH(int, fileMode);
    QFETCH(bool, directoryWritable);
    QFETCH(bool, fails);
    TestPlace place;
    const QByteArray original("[Main]\nK=old\n");
    const QString path = place.File("config/" + IniName);
    if (fileMode >= 0) {
        place.Write("config/" + IniName, original);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions::fromInt(fileMode)));
    }
    if (!directoryWritable)
        QVERIFY(QFile::setPermissions(place.ConfigDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const QString error =
        SettingsErrorAsUser(place.Path(), [&] { TIniFile(IniName).WriteString("Main", "K", "new"); });
    QFile::setPermissions(place.ConfigDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QCOMPARE(error, fails ? PlatformText::CannotWrite(IniName) : QString());
    if (fileMode >= 0)
        QCOMPARE(Contents(path), fails ? original : QByteArray("[Main]\nK=new\n"));
    else
        QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
