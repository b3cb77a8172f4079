#include "Startup.h"

#include "Application.h"
#include "Main.h"
#include "Resources.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "base/SysUtils.h"
#include "base/VisibleText.h"
#include "files/FileIdentity.h"
#include "start/ShellApi.h"

#include <QApplication>
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace {
enum class FileKind { Other, Jam, Bitmap };

FileKind KindOf(const QString &name)
{
    const QString extension = QFileInfo(name).suffix();
    if (extension.compare(QStringLiteral("jam"), Qt::CaseInsensitive) == 0)
        return FileKind::Jam;
    if (extension.compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0)
        return FileKind::Bitmap;
    return FileKind::Other;
}

QString Quoted(const QString &argument)
{
    return QStringLiteral("'%1'").arg(VisibleText(argument));
}

// The name of the folder's file that `name` means: itself when it exists, else the one file whose
// name differs from it only in letter case. Empty when there is none, or more than one.
QString ExistingFileNamed(const QString &directory, const QString &name)
{
    const QString meant = EntryMeant(QDir(directory).filePath(name),
                                     [](const QString &entry) { return QFileInfo(entry).isFile(); });
    return meant.isEmpty() ? QString() : QFileInfo(meant).fileName();
}

// Selects the start file in the main window as the user would: the filter of its kind first, then
// the entry in the file list; each runs the selection evaluation. A file the list does not show
// (a hidden one) leaves the folder shown with nothing selected.
void SelectStartFile(const StartPlace &start)
{
    const int filter = start.bitmap ? 1 : 0; // "BMP Files" or "JAM Files"
    if (FileCtrls->FilterComboBox1->ItemIndex() != filter)
        FileCtrls->FilterComboBox1->Pick(filter);
    const QStringList names = FileCtrls->FileListBox1->Items();
    qsizetype row = names.indexOf(start.file);
    for (qsizetype i = 0; row < 0 && i < names.size(); ++i)
        if (names.at(i).compare(start.file, Qt::CaseInsensitive) == 0)
            row = i;
    if (row >= 0)
        FileCtrls->FileListBox1->SelectIndex(static_cast<int>(row));
}

// A file or folder dropped onto the main window opens as `livrix FILE` does: that folder, that file
// selected under the filter of its kind. Anything else is refused in the error box.
void OpenDropped(const QStringList &dropped)
{
    if (dropped.size() != 1)
        throw EInOutError(
            QStringLiteral("Cannot open what was dropped: drop one car file or folder at a time, not %1")
                .arg(dropped.size()));
    QString refusal = NotNameable(LocalFileBytes(dropped.first()), QStringLiteral("the dropped file"));
    std::optional<StartPlace> place;
    if (refusal.isEmpty())
        place = FindStartPlace(dropped.first(), refusal);
    if (!place) {
        refusal.chop(refusal.endsWith(QLatin1Char('.')) ? 1 : 0);
        throw EInOutError(QStringLiteral("Cannot open what was dropped: %1").arg(refusal));
    }
    // The folder already shown is not read again by the directory list, and what was dropped may be
    // newer than its file list.
    const bool shown = FileCtrls->DirectoryListBox1->Directory() == place->directory;
    FileCtrls->DirectoryListBox1->SetDirectory(place->directory);
    if (shown)
        FileCtrls->FileListBox1->Update();
    if (!place->file.isEmpty())
        SelectStartFile(*place);
}

QIcon ProgramIcon()
{
    // Named, not guessed: guessing the kind of a picture loads every picture plugin of Qt.
    QImageReader reader(QStringLiteral(":/icons/livrix.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// Qt lays out every new line edit once in the application's font before it takes its window's. In
// the desktop's font that first layout would load a font that no window of Livrix shows at start,
// so while the windows are built, Qt's font is the main window's over the desktop's. Every window
// and control still gets its font from its description; the desktop's font comes back before
// anything is shown, for the message boxes, hints and menus. Only Qt's core font is switched,
// never the widget classes' own fonts. A box that the building raises (a settings file that
// cannot be used) gets the desktop's font back first: it is shown just as it always was.
class MainWindowFontWhileBuilding {
public:
    MainWindowFontWhileBuilding() : desktopFont_(QGuiApplication::font())
    {
        QGuiApplication::setFont(TFileCtrls::WindowFont().ToQFont().resolve(desktopFont_));
        // The seam is dropped while it runs: after End() the lambda touches nothing of its own.
        Application->SetBoxSeam([this](const TBoxRequest &request) {
            End();
            return Application->ShowBox(request);
        });
    }
    ~MainWindowFontWhileBuilding() { End(); }
    MainWindowFontWhileBuilding(const MainWindowFontWhileBuilding &) = delete;
    MainWindowFontWhileBuilding &operator=(const MainWindowFontWhileBuilding &) = delete;

private:
    void End()
    {
        if (ended_)
            return;
        ended_ = true;
        Application->SetBoxSeam(nullptr);
        QGuiApplication::setFont(desktopFont_);
    }

    const QFont desktopFont_;
    bool ended_ = false;
};
} // namespace

QString NotNameable(const QByteArray &name, const QString &what)
{
    if (QByteArrayView(name).isValidUtf8())
        return QString();
    return QStringLiteral("cannot name %1 '%2' exactly: its name is not UTF-8, and Livrix would take "
                          "it for another name. Rename it.")
        .arg(what, VisibleBytes(name));
}

std::optional<StartPlace> FindStartPlace(const QString &argument, QString &refusal)
{
    const QFileInfo info(argument);
    if (info.isDir()) {
        if (!info.isExecutable() || !info.isReadable()) {
            refusal = QStringLiteral("cannot open the folder %1.").arg(Quoted(argument));
            return std::nullopt;
        }
        return StartPlace{QDir::cleanPath(info.absoluteFilePath()), QString(), false};
    }
    const FileKind kind = KindOf(info.fileName());
    if (kind == FileKind::Other) {
        refusal = info.exists() ? QStringLiteral("%1 is neither a folder nor a car file (.jam or .bmp).")
                                      .arg(Quoted(argument))
                                : QStringLiteral("no such file or folder %1.").arg(Quoted(argument));
        return std::nullopt;
    }
    const QString directory = QDir::cleanPath(info.absolutePath());
    // A folder that cannot be entered shows no file either: the file is not found.
    const QString name = ExistingFileNamed(directory, info.fileName());
    if (name.isEmpty()) {
        refusal = QStringLiteral("no such file %1.").arg(Quoted(argument));
        return std::nullopt;
    }
    return StartPlace{directory, name, kind == FileKind::Bitmap};
}

QString CreateLivrixWindows(const StartPlace &start)
{
    // The file-selection controls start in the current directory. A folder that went away since it
    // was found is not silently replaced by the one the program was started in.
    if (!start.directory.isEmpty() && !QDir::setCurrent(start.directory))
        return QStringLiteral("cannot enter the folder %1.").arg(Quoted(start.directory));
    InitLivrixResources();
    Application->SetTitle(QStringLiteral("Livrix"));
    Application->CreateForm(FileCtrls);
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Application->CreateForm(AboutBox1);
    Application->CreateForm(BtnRightDlg);
    Application->CreateForm(AboutBox2);
    Application->CreateForm(BtnRightDlg1);
    Application->CreateForm(PaletteDlg);
    FileCtrls->SetOnDropFiles([](TObject *, const QStringList &dropped) { OpenDropped(dropped); });
    if (!start.file.isEmpty()) {
        // The main window is shown once (closing it ends the program); its controls have read the
        // folder when OnShow runs.
        FileCtrls->OnShow = [start](TObject *) { SelectStartFile(start); };
    }
    return QString();
}

QString StartLivrix(const StartPlace &start)
{
    QApplication::setApplicationName(QStringLiteral("livrix"));
    QApplication::setDesktopFileName(QStringLiteral("livrix"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    {
        const MainWindowFontWhileBuilding mainWindowFont;
        if (QString refusal = CreateLivrixWindows(start); !refusal.isEmpty())
            return refusal;
    }
    QApplication::setWindowIcon(ProgramIcon());
    return QString();
}

void FinishLivrix()
{
    TemporaryBitmap::DeleteOwnFiles();
}
