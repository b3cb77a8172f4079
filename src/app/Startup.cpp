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

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace {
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

void CreateLivrixWindows()
{
    InitLivrixResources();
    Application->SetTitle(QStringLiteral("Livrix"));
    Application->CreateForm(FileCtrls);
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Application->CreateForm(AboutBox1);
    Application->CreateForm(BtnRightDlg);
    Application->CreateForm(AboutBox2);
    Application->CreateForm(BtnRightDlg1);
}

void StartLivrix()
{
    QApplication::setApplicationName(QStringLiteral("livrix"));
    QApplication::setDesktopFileName(QStringLiteral("livrix"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    {
        const MainWindowFontWhileBuilding mainWindowFont;
        CreateLivrixWindows();
    }
    QApplication::setWindowIcon(ProgramIcon());
}
