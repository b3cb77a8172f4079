// Any bytes as the settings file: reading must not fail, and one write must change nothing but the one
// key it writes. A broken rule aborts, so that libFuzzer keeps the input.
#include "base/SysUtils.h"
#include "settings/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool holds, const char *rule)
{
    if (!holds) {
        std::fprintf(stderr, "settings file rule broken: %s\n", rule);
        std::abort();
    }
}

QString SettingsDirectory()
{
    static QTemporaryDir directory;
    return directory.path();
}

QString SettingsPath()
{
    static const QString path = SettingsDirectory() + QStringLiteral("/Livrix.INI");
    return path;
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
            "the input can be stored");
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    Require(file.open(QIODevice::ReadOnly), "the file can be read back");
    return file.readAll();
}

// What the program reads at start-up, and a few names that only match by the trimming and case rules.
struct Reading {
    QString editor, jam2Bmp, bmp2Jam, oddName, longName;
    int32_t restriction = 0;
    bool overWrite = false;
    bool operator==(const Reading &o) const
    {
        return editor == o.editor && jam2Bmp == o.jam2Bmp && bmp2Jam == o.bmp2Jam && oddName == o.oddName &&
               longName == o.longName && restriction == o.restriction && overWrite == o.overWrite;
    }
};

Reading ReadAll(const TIniFile &ini)
{
    static const QString longKey(130, QLatin1Char('k'));
    Reading r;
    r.editor = ini.ReadString("Main", "BmpEditor", "");
    r.overWrite = ini.ReadBool("Main", "OverWrite", false);
    r.jam2Bmp = ini.ReadString("Extensions", "Jam2Bmp", "lx_jb.com");
    r.bmp2Jam = ini.ReadString("Extensions", "Bmp2Jam", "lx_bj.com");
    r.restriction = ini.ReadInteger("Extensions", "Restriction", 90);
    r.oddName = ini.ReadString(" eXtensions\t", "\t;Restriction ", "-");
    r.longName = ini.ReadString("Main", longKey, "-");
    return r;
}

// A line as text and ending; the file's last line may have none.
struct Line {
    QByteArray text, ending;
};

QList<Line> Lines(const QByteArray &bytes)
{
    QList<Line> lines;
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < bytes.size())
            next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
        lines.append({bytes.mid(pos, end - pos), bytes.mid(end, next - end)});
        pos = next;
    }
    return lines;
}

// The write left every line as it was but one: a key line whose value changed, one added key line,
// or an added section with its key. A last line without ending may have gained one.
void RequireOneLineChanged(const QByteArray &before, const QByteArray &after)
{
    Require(before.startsWith("\xEF\xBB\xBF") == after.startsWith("\xEF\xBB\xBF"),
            "the byte-order mark stays");
    const QList<Line> old = Lines(before);
    const QList<Line> now = Lines(after);
    auto same = [&](qsizetype o, qsizetype n) {
        const bool lastWithoutEnding = o == old.size() - 1 && old[o].ending.isEmpty();
        return old[o].text == now[n].text && (lastWithoutEnding || old[o].ending == now[n].ending);
    };
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && same(prefix, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           same(old.size() - 1 - suffix, now.size() - 1 - suffix))
        ++suffix;
    const qsizetype removed = old.size() - prefix - suffix;
    const qsizetype added = now.size() - prefix - suffix;
    if (removed == 1 && added == 1) {
        const Line &was = old[prefix];
        const Line &is = now[prefix];
        const qsizetype equals = was.text.indexOf('=');
        Require(equals >= 0 && is.text.left(equals + 1) == was.text.left(equals + 1) &&
                    is.ending == was.ending,
                "a changed line keeps everything up to its equals sign");
        return;
    }
    Require(removed == 0 && (added == 1 || added == 2), "a write adds at most a section and a key");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = SettingsPath();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    Put(path, input);
    TIniFile ini(path);
    const Reading before = ReadAll(ini);

    // The input's length picks the value, so that empty, quoted and refused values all get their turn.
    static const QString values[] = {
        "/opt/varnex/varnex", "", "\"quoted\"", "  padded\t", "line\nbreak", QString(300, QLatin1Char('v'))};
    const QString &value = values[size % std::size(values)];
    bool refused = false;
    try {
        ini.WriteString("Main", "VarnexPath", value);
    } catch (const EIniFileException &error) {
        refused = true;
        Require(error.Message() == PlatformText::CannotWrite(path), "the error names the file");
    }
    Require(refused == value.contains(u'\n'), "only a value with a line break is refused");
    const QByteArray written = Contents(path);
    Require(QDir(SettingsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
                QStringList{QStringLiteral("Livrix.INI")},
            "nothing is left beside the file");
    if (refused) {
        Require(written == input, "a refused write leaves the file alone");
        return 0;
    }
    Require(ini.ReadString("Main", "VarnexPath", "-") == ShortString(value.trimmed()),
            "the value reads back");
    Require(ReadAll(ini) == before, "other keys read as before");
    if (written != input)
        RequireOneLineChanged(input, written);

    ini.WriteString("Main", "VarnexPath", value);
    Require(Contents(path) == written, "writing the same value again changes nothing");
    return 0;
}
