// TIniFile: where the settings file lies, and each read and write as one load of the file, one look
// at its text (ProfileText.h) and, for a write, one durable save (DurableFile.h).
#include "settings/IniFiles.h"

#include "base/SysUtils.h"
#include "settings/DurableFile.h"
#include "settings/ProfileText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

[[noreturn]] void RaiseCannotWrite(const QString &fileName)
{
    throw EIniFileException(PlatformText::CannotWrite(fileName));
}

// What a write starts from: a missing file is an empty one, but a file that exists and cannot be read
// would be lost by writing it, so that is a failed write.
QByteArray TextToEdit(const QString &path, const QString &fileName)
{
    const DurableFile::Contents file = DurableFile::Load(path);
    if (file.presence == DurableFile::Presence::Unreadable)
        RaiseCannotWrite(fileName);
    return file.bytes;
}

bool IsBareName(const QString &fileName)
{
    return !fileName.contains(u'/');
}

QString SettingsDirectory()
{
    QString location = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules; taking it would make the file follow the
    // current directory.
    if (location.isEmpty() || QDir::isRelativePath(location))
        return QDir::homePath() + QStringLiteral("/.config");
    return location;
}

// A settings directory that does not exist yet is made for its owner only, as the desktop's rules
// for that directory ask.
bool MakeSettingsDirectory(const QString &directory)
{
    if (QFileInfo(directory).isDir())
        return true;
    if (!QDir().mkpath(directory))
        return false;
    QFile::setPermissions(directory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName) {}

QString TIniFile::FileName() const
{
    return fileName_;
}

QString TIniFile::FilePath() const
{
    return IsBareName(fileName_) ? SettingsDirectory() + u'/' + fileName_ : fileName_;
}

// The default is cut to 255 characters too: no value ReadString gives is longer, wherever it came from.
QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const DurableFile::Contents file = DurableFile::Load(FilePath());
    if (file.presence != DurableFile::Presence::Read)
        return ShortString(defaultValue);
    const std::optional<QByteArray> value =
        Profile::Text(file.bytes).Value(Profile::NormalName(section), Profile::NormalName(key));
    return ShortString(value ? Profile::Decoded(*value) : defaultValue);
}

int32_t TIniFile::ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const
{
    return Profile::Number(ReadString(section, key, QString())).value_or(defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = Profile::NormalName(section);
    const QString keyName = Profile::NormalName(key);
    const QByteArray text = Profile::TrimBlanks(value).toUtf8();
    const QByteArray stored = Profile::StoredForm(text);
    if (!Profile::CanStore(sectionName, keyName, value, stored))
        RaiseCannotWrite(fileName_);

    const QString path = FilePath();
    const QByteArray old = TextToEdit(path, fileName_);
    const Profile::Text profile(old);
    // Compared as the text it reads as, so that a value written back as it was read (a Latin-1 one, a
    // longer one cut on reading) leaves the file as it is.
    const std::optional<QByteArray> current = profile.Value(sectionName, keyName);
    if (current && ShortString(Profile::Decoded(*current)) == ShortString(Profile::TrimBlanks(value)))
        return;
    if (IsBareName(fileName_) && !MakeSettingsDirectory(SettingsDirectory()))
        RaiseCannotWrite(fileName_);
    if (!DurableFile::Save(path, old, profile.WithValue(sectionName, keyName, stored)))
        RaiseCannotWrite(fileName_);
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
