// The settings file: how hand-written files are read, and that a write changes nothing but its line.
#include "TestSupport.h"
#include "base/SysUtils.h"
#include "settings/IniFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A bare file name, with no directory in it. Tests that plant "config/" plus this name and then
// open the bare name rely on the settings directory being the test place's config directory.
const QString IniName = QStringLiteral("Livrix.INI");

// The message of the settings error a call raises; empty when it raises none.
QString SettingsError(const std::function<void()> &call)
{
    // Catches the settings error alone; another exception type passes through to the caller.
    // Callers compare the result with an empty string to prove that a call succeeded, so the
    // message has to be non-empty for a refusal to show.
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
    // The directory itself comes first, and the whole list is collected before the first change of
    // owner, so the walk does not depend on entries that have already been handed over.
    QStringList paths{directory};
    for (QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        paths << it.next();
    for (const QString &path : paths) {
        // lchown changes a symbolic link itself and leaves its target alone, so a link that points
        // out of the directory does not hand over a file elsewhere. The user number is used as the
        // group number too.
        if (::lchown(QFile::encodeName(path).constData(), user, user) != 0)
            return false;
    }
    return true;
}

// Serves as user id and as group id alike: for GiveAway, for the child's setgid and setuid, and
// for the chown calls in the tests that need root.
const uid_t Nobody = 65534;

// Runs `work` in a child process and returns what it returned, or a text in parentheses when the child
// failed or missed the deadline, so that a call that waits for ever fails the test instead of hanging
// it. With a directory, the child runs as an unprivileged user who is given that directory.
QString InChild(const std::function<QString()> &work, const QString &userDirectory = QString(),
                int deadlineMs = 10000)
{
    // The child writes its answer to channel[1] and the parent reads it from channel[0]. The
    // directory is handed over before the fork, while the process still has the right to do it.
    // The text returned on failure matches no expected value in these tests, so a failed
    // preparation fails the test.
    int channel[2];
    if ((!userDirectory.isEmpty() && !GiveAway(userDirectory, Nobody)) || ::pipe(channel) != 0)
        return QStringLiteral("(cannot prepare the run in a child process)");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups, so the supplementary groups and the group go first. A failure ends the child
        // with status 2, since running on as root would make the permission tests meaningless.
        if (!userDirectory.isEmpty() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        // An empty answer is a valid one: SettingsError returns it when nothing was raised. It
        // sends zero bytes, which counts as sent, and the parent then reads an empty string from a
        // child that ended with status 0.
        const QByteArray message = work().toUtf8();
        // A short or failed write becomes exit status 3, so the parent does not take half a
        // message for the whole. The child leaves through _exit, which runs neither the
        // destructors of the objects copied from the parent's stack nor the exit handlers; a
        // normal exit could clean up what the parent still uses.
        const bool sent = ::write(channel[1], message.constData(), size_t(message.size())) == message.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    // The parent has just closed its own copy of the write end. While that copy stayed open, the
    // read below would not report the end of the stream after the child is gone, and the loop
    // would run into the deadline.
    QByteArray message;
    // One deadline for the whole exchange, not for each poll: if the first poll uses 4000 of 10000
    // ms, the next one waits at most 6000.
    const QDeadlineTimer deadline(deadlineMs);
    bool late = false;
    for (;;) {
        pollfd ready{channel[0], POLLIN, 0};
        // The remaining time is computed anew on each round, so a wait interrupted by a signal and
        // repeated does not extend the deadline.
        const int waited = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (waited < 0 && errno == EINTR)
            continue;
        // poll returns 0 only when the time ran out. Any other way out of the loop, such as the
        // end of the stream or a failed poll, leaves this false, and the child's exit status then
        // decides the result.
        late = waited == 0;
        char buffer[256];
        // A message longer than the buffer arrives over several rounds, up to 256 bytes at a time.
        // Zero bytes read means that the write end is closed, which ends the loop just as a read
        // error does.
        const ssize_t got = waited > 0 ? ::read(channel[0], buffer, sizeof buffer) : 0;
        if (got <= 0)
            break;
        message.append(buffer, got);
    }
    ::close(channel[0]);
    // The kill has to come before waitpid: a child stuck in a blocking call would not end by
    // itself, and the parent would then hang in its place.
    if (late)
        ::kill(child, SIGKILL);
    // Also collects a child that was just killed, so that none stays behind as a zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Asked before the exit status, because a killed child did not exit normally either and would
    // otherwise be reported with the general failure text below.
    if (late)
        return QStringLiteral("(no answer within %1 ms)").arg(deadlineMs);
    // Covers status 2 for a user change that failed, status 3 for an answer not sent in full, and
    // a child ended by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("(the run in a child process failed)");
    // Decoded only when all the bytes are together, so a UTF-8 character that falls across two
    // reads comes out whole.
    return QString::fromUtf8(message);
}

// Root passes every permission check, so under root the call runs in a child process as an
// unprivileged user who is given the test's directory; the child sends back the error's message.
QString SettingsErrorAsUser(const QString &directory, const std::function<void()> &call)
{
    // An unprivileged user meets the permission checks anyway, so the call can run in this process
    // without a fork.
    if (::geteuid() != 0)
        return SettingsError(call);
    // An exception cannot cross from one process to another, so it is caught inside the child and
    // only its text travels back. The directory still belongs to the other user after the return,
    // which does not hinder root in the checks that follow.
    return InChild([&] { return SettingsError(call); }, directory);
}

// Which file a path is and when it was last changed: a rewrite through a temporary file changes the
// first, a write in place the second.
struct FileStamp {
    // The zero defaults are what StampOf returns when stat fails, so two stamps of a missing file
    // compare equal. Tests using a stamp therefore check the contents as well.
    ino_t inode = 0;
    timespec changed{};
    // Compares the nanoseconds as well as the seconds, since two writes of one test can easily
    // fall within the same second.
    bool operator==(const FileStamp &other) const
    {
        return inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileStamp StampOf(const QString &path)
{
    // stat follows symbolic links, so the stamp describes the file that a link leads to and not
    // the link.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_mtim};
}

// Sets the time of last change far back, so that any later write shows.
void MakeOld(const QString &path)
{
    // Access time and change time both go to 1000000000 seconds after the epoch, in September
    // 2001. Without that, a write following the setup at once could get the same time as the
    // setup, within the clock's granularity, and stay unnoticed. QVERIFY leaves only this helper
    // when it fails; the test is marked as failed, but its caller goes on.
    const utimbuf times{1000000000, 1000000000};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

// With an ASCII character the count is the number of UTF-16 code units and of UTF-8 bytes alike,
// which keeps the length limits in the tests easy to follow.
QString Repeat(char c, int count)
{
    return QString(count, QChar::fromLatin1(c));
}

// Restores an environment variable when the test ends, however it ends.
class EnvGuard {
public:
    // The old value is read here, so the guard has to be created before the test changes the
    // variable. Destructors run in reverse order, so a guard declared after the test's place
    // restores its variable before that place goes.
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
    // Only the pointer is kept, so the text has to outlive the guard; the string literals used
    // here do.
    const char *name_;
    // Keeps a variable that was set but empty apart from one that was not set, because the two can
    // lead to different directories. The first is put back as empty, the second is removed again.
    bool had_;
    QByteArray old_;
};

// Gives 0 when the path does not exist, because StampOf then returns its defaults.
ino_t InodeOf(const QString &path)
{
    return StampOf(path).inode;
}

// Hidden and system entries are included, so leftover temporaries, FIFOs and dangling links show
// up too. Tests compare the result with a list holding just the settings file to prove that
// nothing was left beside it.
QStringList EntriesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A small file system of its own, for as long as it lives; mounting one takes root.
class SmallDisk {
public:
    // The directory has to exist before something can be mounted on it. The size option caps the
    // file system, so it can be filled quickly. A failed mount is only recorded; the caller has to
    // ask IsMounted before relying on the limit, since files would otherwise land on the ordinary
    // disk.
    SmallDisk(const QString &where, int kilobytes) : where_(QFile::encodeName(where))
    {
        QDir().mkpath(where);
        const QByteArray size = "size=" + QByteArray::number(kilobytes) + "k";
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", 0, size.constData()) == 0;
    }
    // MNT_DETACH takes the mount out of the tree at once even if something still has a file open
    // there, so the directory below it can be removed afterwards. Nothing is unmounted when the
    // constructor mounted nothing.
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(where_.constData(), MNT_DETACH);
    }
    bool IsMounted() const { return mounted_; }

    // Fills what is left of it with one file.
    bool Fill() const
    {
        // The filler is left in place after the call, because its blocks are what keeps the disk
        // full for the write under test.
        const int fd = ::open(where_ + "/filler", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const QByteArray block(4096, 'f');
        // A write that stores only part of a block still returns more than zero, so the loop goes
        // on until the disk takes nothing at all.
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        // errno is read before close, which could overwrite it. Only a lack of space counts as
        // full; another error returns false and fails the calling test.
        const bool full = errno == ENOSPC;
        if (fd >= 0)
            ::close(fd);
        return full;
    }

private:
    // Kept in the file system's encoding, since mount, open and umount2 all take bytes.
    QByteArray where_;
    bool mounted_ = false;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs a function once for each row of
// the slot with the same name plus _data. The test functions create their own TestPlace, so a row
// does not see the files of the row before. A new test has to be declared here as a slot, or it
// does not run.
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
    void rewritesInPlace_data();
    void rewritesInPlace();
    void fullDiskLeavesTheFile_data();
    void fullDiskLeavesTheFile();
    void rootKeepsModeAndOwner();
    void removesOnlyItsOwnTemporaries();
    void specialFilesFailAtOnce_data();
    void specialFilesFailAtOnce();
    void namesCutBetweenCharacters();
};

void TstIniFile::readString_data()
{
    // The file is a byte array because many rows hold bytes that are not valid UTF-8; names and
    // values are text. The column types and names have to match the QFETCH lines in readString.
    // The fallback is mostly a visible text, so that a default can be told from a value found
    // empty.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");

    // Both lengths lie beyond a limit: 300 is 45 more than the 255 characters kept of a value, 130
    // is 3 more than the 127 kept of a name.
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
    // The default stands in for a missing key only. A key that is there with nothing after the
    // equals sign gives an empty string.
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
    // Lines ahead of the first header belong to no section, so no section name can reach them.
    QTest::newRow("key before any section") << QByteArray("Jam2Bmp=x\n[Extensions]\n") << "Extensions"
                                            << "Jam2Bmp"
                                            << "d"
                                            << "d";
    // A section ends at the next header, even when it holds nothing itself.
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
    // Blanks are cut around the quoted text before the quotes go, and not again afterwards. That
    // makes quotes the way to keep blanks at the ends of a value.
    QTest::newRow("blanks inside quotes stay") << QByteArray("[M]\nK=\" a \"\n") << "M"
                                               << "K"
                                               << "d"
                                               << " a ";
    // The value \""a"\" in the file, with two quotes at either end, loses just the outer one on
    // each side, so one pair around the letter remains.
    QTest::newRow("one pair only") << QByteArray("[M]\nK=\"\"a\"\"\n") << "M"
                                   << "K"
                                   << "d"
                                   << "\"a\"";
    QTest::newRow("unbalanced quote") << QByteArray("[M]\nK=\"abc\n") << "M"
                                      << "K"
                                      << "d"
                                      << "\"abc";
    // The first and last characters have to be the same kind of quote; a double one and a single
    // one do not form a pair, and both stay.
    QTest::newRow("mixed quotes") << QByteArray("[M]\nK=\"abc'\n") << "M"
                                  << "K"
                                  << "d"
                                  << "\"abc'";
    QTest::newRow("inner quotes") << QByteArray("[M]\nK=a\"b\"c\n") << "M"
                                  << "K"
                                  << "d"
                                  << "a\"b\"c";
    // A single quote character is the first and the last character at once. It must not count as a
    // pair, so removing quotes needs at least two characters.
    QTest::newRow("lone quote") << QByteArray("[M]\nK=\"\n") << "M"
                                << "K"
                                << "d"
                                << "\"";

    // Blanks and tabs around names and values, in the file and in the names asked for.
    QTest::newRow("blanks in the file") << QByteArray(" \t[ Main \t] \t\n \tK \t= \tv a l \t \n") << "Main"
                                        << "K"
                                        << "d"
                                        << "v a l";
    // The names asked for get the same trimming as those in the file, so a caller's stray blanks
    // do not turn an existing key into a missing one.
    QTest::newRow("blanks in the names asked") << QByteArray("[Main]\nK=v\n") << " \tMain\t"
                                               << "  K "
                                               << "d"
                                               << "v";
    // The line is split at its first equals sign, giving the key K and the value a=b.
    QTest::newRow("later equals signs belong to the value") << QByteArray("[M]\nK=a=b\n") << "M"
                                                            << "K"
                                                            << "d"
                                                            << "a=b";

    QTest::newRow("ASCII case ignored") << QByteArray("[mAIN]\nbmpEDITOR=v\n") << "Main"
                                        << "BmpEditor"
                                        << "d"
                                        << "v";
    // Case is folded for the letters A to Z only, so Ä and ä make two different sections and the
    // default comes back.
    QTest::newRow("other letters keep their case") << QByteArray("[Ärger]\nK=v\n") << "ärger"
                                                   << "K"
                                                   << "d"
                                                   << "d";
    QTest::newRow("UTF-8 names and value") << QByteArray("[Ärger]\nSchlüssel=Grüße\n") << "Ärger"
                                           << "Schlüssel"
                                           << "d"
                                           << "Grüße";

    // Sections of the same name are not merged: B stands only in the second one, which is not
    // searched, so the default is returned.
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
    // The line "[Other" has no closing bracket and no equals sign, so it is neither header nor
    // key. The section Main goes on past it, and K still belongs to Main.
    QTest::newRow("unclosed header opens nothing") << QByteArray("[Main]\n[Other\nK=v\n") << "Main"
                                                   << "K"
                                                   << "d"
                                                   << "v";
    QTest::newRow("unclosed header is no section") << QByteArray("[Main]\n[Other\nK=v\n") << "Other"
                                                   << "K"
                                                   << "d"
                                                   << "d";
    // There is no comment syntax for key lines: ";K" is an ordinary key with the semicolon in its
    // name. The next row follows from that, since ";K" and "#K" are other names than "K".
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
    // A carriage return alone ends a line, and the last line needs no ending at all.
    QTest::newRow("lone CR") << QByteArray("[Main]\rA=1\rB=2") << "Main"
                             << "B"
                             << "d"
                             << "2";
    QTest::newRow("mixed endings, none at the end") << QByteArray("[Main]\nA=1\r\nB=2\rC=3") << "Main"
                                                    << "C"
                                                    << "d"
                                                    << "3";
    // The mark is passed over before the first line is looked at; otherwise that line would not
    // begin with a bracket and the whole section would be missed.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Main]\nK=v\n") << "Main"
                                     << "K"
                                     << "d"
                                     << "v";

    // Bytes that are not UTF-8 read as their Latin-1 characters, as Windows wrote them.
    QTest::newRow("Latin-1 value") << QByteArray("[Main]\nK=Caf\xE9 cr\xE8me\n") << "Main"
                                   << "K"
                                   << "d"
                                   << "Café crème";
    // The choice is made per sequence and not per file: C3 A9 is a valid pair and gives one é, and
    // the E9 after it does not start a valid sequence and gives another é as a Latin-1 character.
    QTest::newRow("Latin-1 beside UTF-8") << QByteArray("[Main]\nK=\xC3\xA9\xE9\n") << "Main"
                                          << "K"
                                          << "d"
                                          << "éé";
    // E2 announces three bytes but only 82 follows, so both bytes are read singly, as U+00E2 and
    // U+0082.
    QTest::newRow("UTF-8 sequence cut short") << QByteArray("[Main]\nK=a\xE2\x82\n") << "Main"
                                              << "K"
                                              << "d" << QStringLiteral("a\u00E2\u0082");
    // C0 AF would be a slash spelled in two bytes where one is enough. UTF-8 forbids such forms,
    // so the bytes become two Latin-1 characters and no slash appears.
    QTest::newRow("overlong form") << QByteArray("[Main]\nK=\xC0\xAF\n") << "Main"
                                   << "K"
                                   << "d" << QStringLiteral("\u00C0\u00AF");
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow, so
    // three separate characters come out.
    QTest::newRow("encoded surrogate") << QByteArray("[Main]\nK=\xED\xA0\x80\n") << "Main"
                                       << "K"
                                       << "d" << QStringLiteral("\u00ED\u00A0\u0080");
    QTest::newRow("four-byte UTF-8") << QByteArray("[Main]\nK=\xF0\x9F\x98\x80\n") << "Main"
                                     << "K"
                                     << "d"
                                     << "😀";
    QTest::newRow("Latin-1 section name") << QByteArray("[\xC4rger]\nK=v\n") << "Ärger"
                                          << "K"
                                          << "d"
                                          << "v";

    QTest::newRow("300 characters cut to 255") << ("[Main]\nBmpEditor=" + long300.toUtf8() + "\n") << "Main"
                                               << "BmpEditor"
                                               << "" << long300.left(255);
    // The order counts: were the text cut first, the closing quote would be lost, the opening one
    // would have no partner, and the result would be a quote and 254 letters.
    QTest::newRow("cut after the quotes go") << ("[Main]\nK=\"" + long300.toUtf8() + "\"\n") << "Main"
                                             << "K"
                                             << "" << long300.left(255);
    // The limit holds for the result wherever it comes from, so a caller's own default of 300
    // characters comes back with 255.
    QTest::newRow("default cut to 255") << QByteArray() << "Main"
                                        << "K" << long300 << long300.left(255);
    // The section is 130 letters and x in the file, 130 letters and z in the call. Cut to 127
    // letters both are equal, and the same goes for the key with its extra y.
    QTest::newRow("long names match on 127 characters")
        << ("[" + name130.toUtf8() + "x]\n" + name130.toUtf8() + "y=v\n") << name130 + "z" << name130 << "d"
        << "v";
    // The emoji takes two UTF-16 code units, the 127th and 128th. A cut at 127 would leave its
    // first half, so the whole character is dropped. The names in the file and in the call both
    // end up as 126 letters and match.
    QTest::newRow("the cut does not split a character")
        << ("[" + name130.left(126).toUtf8() + "😀]\nK=v\n") << name130.left(126) + "😀x"
        << "K"
        << "d"
        << "v";
    // The name in the file is cut to 127 letters and the one asked for has 126. Names have to
    // agree in full after the cut; being the beginning of the other is not enough.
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
    // The default passed by readInteger is 90, so a row expecting 90 says that its text is not
    // accepted as a number.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // The "Restriction" texts; the range check against 16 bits is the caller's.
    QTest::newRow("0x64") << QByteArray("0x64") << 100;
    // The prefix is accepted in either case, and the dollar sign means hexadecimal as well: 6 * 16
    // + 4 = 100 in all three spellings.
    QTest::newRow("0X64") << QByteArray("0X64") << 100;
    QTest::newRow("$64") << QByteArray("$64") << 100;
    QTest::newRow("+100") << QByteArray("+100") << 100;
    // The whole text has to be a number; the digits at the start are not used when something else
    // follows.
    QTest::newRow("100abc") << QByteArray("100abc") << 90;
    QTest::newRow("0x alone") << QByteArray("0x") << 90;
    QTest::newRow("empty") << QByteArray("") << 90;
    QTest::newRow("32767") << QByteArray("32767") << 32767;
    QTest::newRow("32768") << QByteArray("32768") << 32768;
    QTest::newRow("-32769") << QByteArray("-32769") << -32769;
    QTest::newRow("-5") << QByteArray("-5") << -5;

    // Eight hexadecimal digits fill the 32 bits, and the pattern is taken as a signed number, so
    // all bits set give -1 and no overflow is reported.
    QTest::newRow("$FFFFFFFF is -1") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("hex letters in either case") << QByteArray("$aBcD") << 0xABCD;
    // A ninth digit no longer fits in 32 bits and the default is returned. Zeros in front do not
    // count, so the nine digits of the next row are accepted.
    QTest::newRow("9 significant hex digits") << QByteArray("$100000000") << 90;
    QTest::newRow("leading zeros are not significant") << QByteArray("$000000001") << 1;
    // A sign may stand before the dollar sign, giving -1 here, but not before 0x, as the row with
    // -0x10 shows.
    QTest::newRow("sign before $") << QByteArray("-$1") << -1;
    QTest::newRow("$ alone") << QByteArray("$") << 90;
    QTest::newRow("sign alone") << QByteArray("-") << 90;
    QTest::newRow("two signs") << QByteArray("+-5") << 90;
    QTest::newRow("largest") << QByteArray("2147483647") << INT32_MAX;
    QTest::newRow("smallest") << QByteArray("-2147483648") << INT32_MIN;
    // Unlike hexadecimal, decimal does not wrap: one more than the largest 32-bit value gives the
    // default and not the smallest value.
    QTest::newRow("above 32 bits") << QByteArray("2147483648") << 90;
    QTest::newRow("below 32 bits") << QByteArray("-2147483649") << 90;
    QTest::newRow("many leading zeros") << QByteArray("000000000000000000042") << 42;
    // The quotes in the file carry the blanks past the trimming of the value, so this number text
    // really begins with two spaces. Spaces in front are skipped; a tab in front or a blank behind
    // makes the text no number.
    QTest::newRow("leading spaces skipped") << QByteArray("\"  42\"") << 42;
    QTest::newRow("leading tab not skipped") << QByteArray("\"\t42\"") << 90;
    QTest::newRow("trailing blank") << QByteArray("\"42 \"") << 90;
    // The 0x prefix is looked for at the very start of the text. After a skipped space it is no
    // longer recognised, and the x then spoils the decimal number.
    QTest::newRow("0x only as the first two characters") << QByteArray("\" 0x10\"") << 90;
    QTest::newRow("sign before 0x") << QByteArray("-0x10") << 90;
    QTest::newRow("sign after 0x") << QByteArray("0x-5") << 90;
    QTest::newRow("exponent") << QByteArray("1e3") << 90;
    // The two bytes are valid UTF-8 for U+0663, the Arabic-Indic digit three. Only the ASCII
    // digits count, so a character test that accepts all Unicode digits would break this row.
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

    // The value is read as an integer, and one that is not zero means true, so 2, -1 and 0x1 all
    // do.
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("2") << QByteArray("2") << false << true;
    QTest::newRow("-1") << QByteArray("-1") << false << true;
    QTest::newRow("0x1") << QByteArray("0x1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    // The word itself has no meaning here: it is no integer, so the default comes back. This row
    // and the next give the same text with both defaults to show that.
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
    // Reading must not create the file, so that asking for settings leaves no trace on disk.
    QVERIFY(!QFileInfo::exists(ini.FilePath()));
}

void TstIniFile::everyOperationOpensTheFileAnew()
{
    TestPlace place;
    // The object is created before the file exists, and it still sees the file afterwards, so
    // nothing may be read or remembered at construction.
    TIniFile ini(IniName);
    const QString path = place.Write("config/" + IniName, "[Main]\nK=1\n");
    QCOMPARE(ini.ReadInteger("Main", "K", 0), 1);

    place.Write("config/" + IniName, "[Main]\nK=2\nOther=x\n");
    QCOMPARE(ini.ReadInteger("Main", "K", 0), 2);

    // The line "Other=x" came into the file after the object's first read. A write based on
    // remembered contents would lose it; the file is read again and only K changes.
    ini.WriteString("Main", "K", "3");
    QCOMPARE(ReadAll(path), QByteArray("[Main]\nK=3\nOther=x\n"));
}

void TstIniFile::filePath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("configHome"); // "<place>" is the test's directory
    QTest::addColumn<QString>("expected");

    const QString unset = QStringLiteral("(unset)");
    QTest::newRow("bare name") << IniName << "<place>/config"
                               << "<place>/config/" + IniName;
    // Without XDG_CONFIG_HOME the settings directory is .config in the home directory. A relative
    // value is treated in the same way, since the XDG rules accept absolute paths only.
    QTest::newRow("settings directory unset") << IniName << unset << "<place>/home/.config/" + IniName;
    QTest::newRow("relative settings directory ignored") << IniName << "relative"
                                                         << "<place>/home/.config/" + IniName;
    // A name with a directory in it is used as it stands, relative to the current directory, and
    // does not go through the settings directory.
    QTest::newRow("relative path") << "sub/" + IniName << "<place>/config"
                                   << "sub/" + IniName;
    // Only the path is asked for in this test, so nothing under /etc is opened.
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
    // Both guards are set up before the first qputenv, so they hold the values from before the
    // row's own changes and put them back even when the comparison fails and returns early.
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
    // The indentation, the blanks around the equals sign and those at the end of the line all
    // stay; just the characters of the value itself are exchanged.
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
    // The quotes belong to the replaced part. Were they left, the file would gain quotes that the
    // new value does not need.
    QTest::newRow("quoted value replaced") << QByteArray("[M]\nK=\"old\"\n") << "M"
                                           << "K"
                                           << "new" << QByteArray("[M]\nK=new\n");
    QTest::newRow("empty value replaced") << QByteArray("[M]\nK=\nL=1\n") << "M"
                                          << "K"
                                          << "v" << QByteArray("[M]\nK=v\nL=1\n");
    // The new line goes directly behind B=2, ahead of the blank line and the comment. "; end of
    // main" has no equals sign and so does not count as the last key.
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
    // The last line first gets the ending it lacks, or the new header would be glued to R=5. The
    // added key line is then ended as well.
    QTest::newRow("section after a last line without ending")
        << QByteArray("[Extensions]\nR=5") << "Main"
        << "K"
        << "v" << QByteArray("[Extensions]\nR=5\n[Main]\nK=v\n");
    // Here the key becomes the new last line and, like the old one, has no ending; only the
    // separator between the two is added. This differs from the row before, where a whole section
    // is appended.
    QTest::newRow("key after a last line without ending") << QByteArray("[Main]\nA=1") << "Main"
                                                          << "K"
                                                          << "v" << QByteArray("[Main]\nA=1\nK=v");
    // Added lines take over the kind of ending the file uses, so a file with CRLF does not become
    // a mixed one.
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
    // K already exists in the second section, but a read looks at the first one alone. Changing
    // the second would leave the new value out of reach, so the key is added to the first.
    QTest::newRow("first of duplicate sections") << QByteArray("[Main]\nA=1\n[MAIN]\nK=old\n") << "Main"
                                                 << "K"
                                                 << "v" << QByteArray("[Main]\nA=1\nK=v\n[MAIN]\nK=old\n");
    QTest::newRow("first of duplicate keys") << QByteArray("[Main]\nK=1\nK=2\n") << "Main"
                                             << "K"
                                             << "v" << QByteArray("[Main]\nK=v\nK=2\n");
    // The section runs on past the unclosed header, as it does for reading, so A=1 is its last key
    // and the new line follows that.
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
    // Written plainly, 'x' would lose its quotes at the next read. A pair of double quotes is put
    // around it, and the read takes off exactly that pair.
    QTest::newRow("value with its own quotes") << QByteArray() << "Main"
                                               << "K"
                                               << "'x'" << QByteArray("[Main]\nK=\"'x'\"\n");
    // Only the new value is written as UTF-8, where é is C3 A9. The E9 in the other line stays a
    // single byte, so the file may hold both encodings, and the reader decides for each sequence.
    QTest::newRow("Latin-1 lines kept byte for byte")
        << QByteArray("[Main]\nA=Caf\xE9\nK=old\n") << "Main"
        << "K"
        << "Café" << QByteArray("[Main]\nA=Caf\xE9\nK=Caf\xC3\xA9\n");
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
    // A null array leaves the file out, while an array that is empty but not null plants a file of
    // zero bytes. The rows "new file" and "empty file" differ in nothing else before the write.
    if (!before.isNull())
        place.Write("config/" + IniName, before);
    TIniFile ini(IniName);

    ini.WriteString(section, key, value);
    QCOMPARE(ReadAll(ini.FilePath()), after);
}

void TstIniFile::sameValueLeavesFileUntouched_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("[Main]\nK=v\n") << "v";
    // The comparison is with the value as a read returns it, not with the bytes, so a value in
    // quotes equals the same value without them and the quotes survive.
    QTest::newRow("quoted in the file") << QByteArray("[Main]\nK=\"v\"\n") << "v";
    // Blanks are trimmed from the new value as well as from the one in the file, so both come down
    // to v.
    QTest::newRow("blanks around") << QByteArray("[Main]\nK = v  \n") << " v ";
    QTest::newRow("empty") << QByteArray("[Main]\nK=\n") << "";
    QTest::newRow("other key spelling") << QByteArray("[MAIN]\r\nk=1\r\n") << "1";
    // The value read and written back at every Exit: a Latin-1 one keeps its byte, a longer one the
    // characters after the 255 that were read.
    QTest::newRow("Latin-1 value") << QByteArray("[Main]\nK=Caf\xE9\n") << "Café";
    QTest::newRow("value longer than what is read")
        << ("[Main]\nK=" + Repeat('p', 300).toUtf8() + "\n") << Repeat('p', 255);
}

void TstIniFile::sameValueLeavesFileUntouched()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    TestPlace place;
    const QString path = place.Write("config/" + IniName, file);
    MakeOld(path);
    // Taken after the time was set back; a stamp from before that would differ from the later one
    // even without a write.
    const FileStamp before = StampOf(path);

    TIniFile(IniName).WriteString("Main", "K", value);
    // The contents alone would not show a rewrite with equal bytes. The inode reveals a replaced
    // file, and the time reveals a write in place.
    QVERIFY(StampOf(path) == before);
    QCOMPARE(ReadAll(path), file);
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
    // The value begins and ends with a quote itself, so it needs another pair around it. The read
    // removes the outer pair and leaves the inner one with its blanks.
    QTest::newRow("quotes and blanks") << "\" x \""
                                       << "\" x \"";
    QTest::newRow("one quote") << "\"x"
                               << "\"x";
    QTest::newRow("equals and semicolon") << "a=b;c"
                                          << "a=b;c";
    // The brackets cause no confusion here because the line starts with the key: "K=[x]" does not
    // begin with a bracket and is no header.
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

    // The value goes through both ways of writing: here it replaces the value of an existing key,
    // and under "New" it arrives as an added line.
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
    // The names match "[ main ]" in spite of its blanks and case. The empty value keeps "bmpeditor
    // = " with its spacing, and OverWrite goes from 2 to 1 although both read as true. VarnexPath
    // is missing from the first section, so it is added after OverWrite, ahead of the comment, and
    // the key in the second section stays.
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

    // The second write has to find what the first one left in the file, since each call reads and
    // stores the file for itself. In the row without a file the first call creates it and the
    // others add their lines.
    TIniFile save(IniName);
    save.WriteString("Main", "BmpEditor", "");
    save.WriteString("Main", "VarnexPath", "/opt/varnex/varnex");
    save.WriteBool("Main", "OverWrite", true);
    QCOMPARE(ReadAll(save.FilePath()), after);

    const TIniFile load(IniName);
    // The default is "d", so an empty result proves that the key was stored with an empty value
    // and is not missing.
    QCOMPARE(load.ReadString("Main", "BmpEditor", "d"), QString());
    QCOMPARE(load.ReadString("Main", "VarnexPath", ""), QString("/opt/varnex/varnex"));
    QCOMPARE(load.ReadBool("Main", "OverWrite", false), true);
}

void TstIniFile::createsMissingSettingsDirectory()
{
    TestPlace place;
    EnvGuard configGuard("XDG_CONFIG_HOME");
    // Nothing creates this directory in the test, so the write itself has to make it before it can
    // store the file.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.File("home/.config")));
    TIniFile ini(IniName);

    ini.WriteBool("Main", "OverWrite", false);
    QCOMPARE(ReadAll(place.File("home/.config/" + IniName)), QByteArray("[Main]\nOverWrite=0\n"));
    // A settings directory made here is its owner's alone.
    const QFileDevice::Permissions made = QFileInfo(place.File("home/.config")).permissions();
    // Together with the next check this amounts to mode 0700: the owner has all three rights,
    // including the one to enter the directory, and nobody else has any.
    QVERIFY(made.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(!(made & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)));
}

void TstIniFile::keepsPermissions()
{
    TestPlace place;
    const QString path = place.Write("config/" + IniName, "[Main]\nK=old\n");
    // Mode 0640, which is unlike what a new private file or a default umask usually gives, so a
    // replacement file that does not take over the old permissions is noticed.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));

    TIniFile(IniName).WriteString("Main", "K", "new");
    QCOMPARE(ReadAll(path), QByteArray("[Main]\nK=new\n"));
    // QFile::permissions also reports what the current user may do, as the separate ReadUser and
    // WriteUser flags. They are masked out, because the expected mode holds only the owner and
    // group bits.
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
    // Renaming a temporary file onto the link's own path would replace the link with a regular
    // file and leave the target with its old contents. The link has to be resolved before the
    // write.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("[Main]\nK=new\n"));
}

// Goes through the data table as an int and is cast back in the test. With None the place is left
// as it was, so the refusal has to come from the file name, the section, the key or the value of
// the row.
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
    // Only the settings directory is created on demand. A directory that the caller named in a
    // path is not, and the test checks at its end that none appeared.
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
    // Blanks at the ends of a value are trimmed, but line endings are not treated as blanks: the
    // value is refused and not quietly shortened.
    QTest::newRow("CRLF at the value's end") << IniName << int(Obstacle::None) << "Main"
                                             << "K"
                                             << "a\r\n";
    QTest::newRow("LF in the key") << IniName << int(Obstacle::None) << "Main"
                                   << "K\nX"
                                   << "v";
    QTest::newRow("CR in the section") << IniName << int(Obstacle::None) << "Ma\rin"
                                       << "K"
                                       << "v";
    // The line would be "K=X=v", which reads back as the key K with the value X=v, so the key
    // asked for could not be found again.
    QTest::newRow("equals sign in the key") << IniName << int(Obstacle::None) << "Main"
                                            << "K=X"
                                            << "v";
    QTest::newRow("bracket in the section") << IniName << int(Obstacle::None) << "Ma]in"
                                            << "K"
                                            << "v";
    // Neither name nor value is wrong by itself, but together they give the line "[K=v]", which a
    // reader takes for a header. The check therefore has to look at the finished line.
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
    // A regular file stands where a parent directory is needed, so the settings directory cannot
    // be created; being root does not help there. The valid file in config is not the target in
    // this row.
    if (Obstacle(obstacle) == Obstacle::SettingsBelowRegularFile) {
        place.Write("plain", "not a directory");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.File("plain/config")));
    } else if (Obstacle(obstacle) == Obstacle::DirectoryInPlace) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    TIniFile ini(fileName);

    const QString error = SettingsError([&] { ini.WriteString(section, key, value); });
    // The message carries the name as the caller gave it, not the path it was resolved to.
    QCOMPARE(error, PlatformText::CannotWrite(fileName));
    if (Obstacle(obstacle) == Obstacle::None)
        QCOMPARE(ReadAll(path), original);
    QVERIFY(!QFileInfo::exists(place.File("missing")));
}

// Permissions stop only an unprivileged user; under root these writes run as one.
void TstIniFile::readOnlyPlaces_data()
{
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<bool>("directoryWritable");
    QTest::addColumn<bool>("fails");

    // The owner's bits alone are enough, because the writing user owns the file: either the tests
    // run as that user, or the child's user is given the directory first.
    const int readOnly = int(QFileDevice::ReadOwner);
    const int writeOnly = int(QFileDevice::WriteOwner);
    const int readWrite = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The directory would allow the file to be replaced by a new one, and still the write is
    // refused: a file its owner has made read-only is respected.
    QTest::newRow("read-only file") << readOnly << true << true;
    // The other lines of a file that cannot be read would be lost in a rewrite, so permission to
    // write is not enough.
    QTest::newRow("unreadable file") << writeOnly << true << true;
    QTest::newRow("read-only directory, no file") << -1 << false << true;
    // No temporary file can be created beside it, but the file itself can be opened for writing,
    // so the write succeeds in place.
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
    // Without the write permission no entry can be created, renamed or removed in the directory;
    // the execute permission stays so that the file in it can still be reached.
    if (!directoryWritable)
        QVERIFY(QFile::setPermissions(place.ConfigDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const QString error =
        SettingsErrorAsUser(place.Path(), [&] { TIniFile(IniName).WriteString("Main", "K", "new"); });
    // The permissions are put back before the first check can return early, so that the file can
    // be read below and the test's directory can be removed.
    QFile::setPermissions(place.ConfigDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QCOMPARE(error, fails ? PlatformText::CannotWrite(IniName) : QString());
    if (fileMode >= 0)
        QCOMPARE(ReadAll(path), fails ? original : QByteArray("[Main]\nK=new\n"));
    else
        QVERIFY(!QFileInfo::exists(path));
}

// Where the directory takes no temporary file the file is rewritten in place: same file, exact bytes,
// nothing beside it.
void TstIniFile::rewritesInPlace_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The old value has 6 characters. A longer one makes the file grow, a shorter one needs the
    // file cut at its new end, or old bytes would remain behind R=5, and one of 6 characters
    // changes no size at all.
    QTest::newRow("longer") << "/a/much/longer/path"
                            << QByteArray("[Main]\nK=/a/much/longer/path\nL=1\n[Ext]\nR=5\n");
    QTest::newRow("shorter") << "s" << QByteArray("[Main]\nK=s\nL=1\n[Ext]\nR=5\n");
    QTest::newRow("same length") << "MIDDLE" << QByteArray("[Main]\nK=MIDDLE\nL=1\n[Ext]\nR=5\n");
}

void TstIniFile::rewritesInPlace()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TestPlace place;
    const QByteArray before("[Main]\nK=middle\nL=1\n[Ext]\nR=5\n");
    const QString path = place.Write("config/" + IniName, before);
    // A file replaced through a rename would get another inode, so an equal number afterwards
    // shows that the existing file was written.
    const ino_t inode = InodeOf(path);
    QVERIFY(QFile::setPermissions(place.ConfigDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const QString error =
        SettingsErrorAsUser(place.Path(), [&] { TIniFile(IniName).WriteString("Main", "K", value); });
    QFile::setPermissions(place.ConfigDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(error, QString());
    QCOMPARE(ReadAll(path), after);
    QCOMPARE(InodeOf(path), inode);
    QCOMPARE(EntriesOf(place.ConfigDir()), QStringList{IniName});
}

// A full disk fails the write and leaves every byte of the file, whichever way the write goes.
void TstIniFile::fullDiskLeavesTheFile_data()
{
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("through a temporary file") << false;
    QTest::newRow("in place") << true;
}

void TstIniFile::fullDiskLeavesTheFile()
{
    QFETCH(bool, inPlace);
    // Both skips come before anything is written, since without a small mount the test would have
    // to fill the real disk.
    if (::geteuid() != 0)
        QSKIP("a full disk needs a small file system of its own, and only root can mount one: run the tests "
              "as root to cover it");
    TestPlace place;
    // Declared after the place, so it is destroyed first: the mount is gone before the directory
    // around it is removed.
    const SmallDisk disk(place.File("disk"), 256);
    if (!disk.IsMounted())
        QSKIP("no small tmpfs can be mounted here, so the full disk is not covered");
    // The changed key comes first, so that a file cut anywhere loses the notes after it.
    QByteArray original("[Main]\nK=old\n\n[Notes]\n");
    // Lines of 67 to 69 bytes are added until there are at least 40000 bytes, so the file is far
    // larger than one block and a partial rewrite cannot pass unnoticed.
    for (int line = 0; original.size() < 40000; ++line)
        original += "Note" + QByteArray::number(line) + "=" + QByteArray(60, 'n') + "\n";
    const QString path = place.Write("disk/config/" + IniName, original);
    // Filled only after the settings file is stored, which needs space itself. From here on
    // neither a temporary file nor a longer settings file finds room.
    QVERIFY(disk.Fill());
    if (inPlace)
        QVERIFY(
            QFile::setPermissions(place.File("disk/config"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    // A value of 20000 characters would take the file from about 40000 to about 60000 bytes, so
    // even the write in place needs more space than the file already holds. The full path is given
    // because this file lies outside the settings directory.
    const auto write = [&] { TIniFile(path).WriteString("Main", "K", Repeat('v', 20000)); };
    // Root ignores the directory's missing write permission and could still create a temporary
    // file, so the case in place has to run as the unprivileged user. The other case needs no such
    // restriction and runs directly.
    const QString error = inPlace ? SettingsErrorAsUser(place.Path(), write) : SettingsError(write);
    QFile::setPermissions(place.File("disk/config"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(error, PlatformText::CannotWrite(path));
    QVERIFY(ReadAll(path) == original);
    QCOMPARE(EntriesOf(place.File("disk/config")), QStringList{IniName});
}

// Root may write a read-only file; the file keeps its permissions and its owner.
void TstIniFile::rootKeepsModeAndOwner()
{
    if (::geteuid() != 0)
        QSKIP("only root writes a read-only file and keeps another user's file theirs");
    TestPlace place;
    const QString path = place.Write("config/" + IniName, "[Main]\nK=old\n");
    QVERIFY(::chown(QFile::encodeName(path).constData(), Nobody, Nobody) == 0);
    // No write permission for anyone, the owner included. Only root's exemption from the
    // permission checks lets the write below succeed.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);

    TIniFile(IniName).WriteString("Main", "K", "new");
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    QCOMPARE(ReadAll(path), QByteArray("[Main]\nK=new\n"));
    // The mask removes the file type from st_mode and leaves the permissions with the set-id and
    // sticky bits. A file newly created by root would belong to root, so owner and group have to
    // be carried over if the file is replaced.
    QCOMPARE(info.st_mode & 07777, mode_t(0444));
    QCOMPARE(info.st_uid, Nobody);
    QCOMPARE(info.st_gid, gid_t(Nobody));
}

// A temporary that a crash left beside the file goes with the next write, but only one that is
// provably the writer's: named after its own inode with one link and the writer as owner, or the
// empty, permissionless first form of a named one. Everything else stays.
void TstIniFile::removesOnlyItsOwnTemporaries()
{
    TestPlace place;
    place.Write("config/" + IniName, "[Main]\nK=old\n");
    const QString directory = place.ConfigDir();
    // A file of `content`, renamed to the temporary's name with its own inode number after `prefix`.
    const auto withInodeName = [&](const QString &prefix, const QByteArray &content) {
        // The file has to exist before its inode number is known, hence the two steps. A rename
        // within the directory keeps the inode, so the number in the name stays true. A failed
        // rename gives an empty string, which the check after the planting catches.
        const QString made = place.Write("config/made", content);
        const QString named = directory + "/" + prefix + QString::number(InodeOf(made));
        return QFile::rename(made, named) ? named : QString();
    };
    // For names chosen freely. The mode is set by chmod after the contents are written, so a file
    // can hold text and still have no permissions.
    const auto plant = [&](const QString &name, const QByteArray &content, mode_t mode) {
        const QString made = place.Write("config/" + name, content);
        return ::chmod(QFile::encodeName(made).constData(), mode) == 0 ? made : QString();
    };
    const QString prefix = IniName + ".new-";

    // One example of each kind that may go: a file whose name carries its own inode number,
    // whatever it contains, and an empty file without permissions whose name has an x and
    // hexadecimal digits.
    const QStringList removed{withInodeName(prefix, "[Main]\nK=half\n"), plant(prefix + "x1f2e3d4c", "", 0)};
    // Each of these misses one condition: the number is not the file's own inode, the name belongs
    // to another settings file, the mode is 0600 and not 0, "12zz" is not hexadecimal, and the
    // last file is not empty.
    QStringList kept{plant(prefix + "1", "another inode's number", 0600),
                     withInodeName("Other.INI.new-", "another file's"), plant(prefix + "xabc", "", 0600),
                     plant(prefix + "x12zz", "", 0), plant(prefix + "xfeed", "not empty", 0)};
    // The name and inode are right, but a second link exists, so the contents are also in use
    // under another name and the file has to stay.
    const QString linked = withInodeName(prefix, "linked elsewhere too");
    QVERIFY(::link(QFile::encodeName(linked).constData(),
                   QFile::encodeName(place.File("elsewhere")).constData()) == 0);
    kept << linked;
    // Only root can give a file to another user, so the check for a foreign owner is left out
    // otherwise.
    if (::geteuid() == 0) {
        const QString others = withInodeName(prefix, "another user's");
        QVERIFY(::chown(QFile::encodeName(others).constData(), Nobody, Nobody) == 0);
        kept << others;
    }
    // An empty string marks a file that could not be set up. It has to be caught here, because a
    // path that does not exist would pass below as one that was removed.
    QVERIFY(!removed.contains(QString()) && !kept.contains(QString()));

    // A single ordinary write does the cleaning; there is no separate call for it.
    TIniFile(IniName).WriteString("Main", "K", "new");
    QCOMPARE(ReadAll(place.File("config/" + IniName)), QByteArray("[Main]\nK=new\n"));
    for (const QString &path : removed)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
}

// Only a regular file is read or written: a FIFO or a device fails at once, as an unreadable file does.
enum class Special { Fifo, LinkToFifo, LinkToZero, LinkToNull };

// The device a link points at. As root a faulty write could replace the machine's own /dev/null, so
// root gets a private node of the same device in the test's directory; others cannot harm /dev.
QString DeviceNode(const TestPlace &place, const char *name, dev_t device)
{
    const QString real = QStringLiteral("/dev/") + QLatin1String(name);
    if (::geteuid() != 0)
        return real;
    // The kernel knows a device by its type and number and not by its path, so a node in the
    // test's directory behaves like the one in /dev. Creating one takes root.
    const QString own = place.File(QLatin1String(name));
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, device) != 0)
        return real;
    return own;
}

void TstIniFile::specialFilesFailAtOnce_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("FIFO") << int(Special::Fifo);
    QTest::newRow("link to a FIFO") << int(Special::LinkToFifo);
    QTest::newRow("link to /dev/zero") << int(Special::LinkToZero);
    QTest::newRow("link to /dev/null") << int(Special::LinkToNull);
}

void TstIniFile::specialFilesFailAtOnce()
{
    QFETCH(int, kind);
    TestPlace place;
    const QString path = place.File("config/" + IniName);
    // In the first row the FIFO itself takes the place of the settings file; otherwise it lies
    // beside the config directory, and only the row with a link to it makes use of it.
    const QString fifo = Special(kind) == Special::Fifo ? path : place.File("fifo");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    if (Special(kind) == Special::LinkToFifo)
        QVERIFY(QFile::link(fifo, path));
    else if (Special(kind) == Special::LinkToZero)
        QVERIFY(QFile::link(DeviceNode(place, "zero", makedev(1, 5)), path));
    else if (Special(kind) == Special::LinkToNull)
        QVERIFY(QFile::link(DeviceNode(place, "null", makedev(1, 3)), path));

    // Opening a FIFO for reading normally waits until someone opens it for writing, and /dev/zero
    // never comes to an end. The calls therefore run in a child with a deadline, shorter than the
    // usual 10000 ms.
    const int deadlineMs = 3000;
    // A read does not raise an error here but returns the default, as for a missing file. If the
    // call hangs, the text about the deadline is compared instead and the test fails.
    QCOMPARE(
        InChild([] { return TIniFile(IniName).ReadString("Main", "K", "default"); }, QString(), deadlineMs),
        QString("default"));
    // /dev/null would accept the bytes and drop them, so a write that did not look at the file
    // type would report success with nothing stored.
    QCOMPARE(InChild([] { return SettingsError([] { TIniFile(IniName).WriteString("Main", "K", "v"); }); },
                     QString(), deadlineMs),
             PlatformText::CannotWrite(IniName));
    // In the three link rows the path has to be a link still; a write that put a regular file
    // there would be noticed here.
    QCOMPARE(QFileInfo(path).isSymLink(), Special(kind) != Special::Fifo);
}

// A name is cut at 127 code units, but never between the two halves of one character: a lone half
// would be written as another character, and the write refused.
void TstIniFile::namesCutBetweenCharacters()
{
    TestPlace place;
    // The emoji takes units 127 and 128, so the limit of 127 falls in its middle. Leaving it out
    // as a whole gives 126 letters, and the tail after it goes too.
    const QString name = Repeat('n', 126) + "😀tail";
    TIniFile ini(IniName);

    // The same name serves as section and as key, so one call covers the cut in both places. The
    // read then has to shorten its names in the same way to find the value.
    ini.WriteString(name, name, "v");
    QCOMPARE(ini.ReadString(name, name, "d"), QString("v"));
    const QByteArray cut = Repeat('n', 126).toUtf8();
    // The bytes in the file show that the shortened name is what gets stored, without any trace of
    // half a character.
    QCOMPARE(ReadAll(ini.FilePath()), "[" + cut + "]\n" + cut + "=v\n");
}

// Supplies a main function without a graphical interface, so the tests run without a display. The
// moc file included after it is needed because the class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
