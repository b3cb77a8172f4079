// Writes a PNG of every window of Livrix, as it shows them with a few car files, so that anyone can
// look at the layout beside the window descriptions. It checks nothing about the pictures; it ends
// with status 1 when one cannot be written.
//
//     livrix-window-pictures [--dark] [FOLDER]      (default: <build>/screenshots)
//
// With --dark the windows are drawn in a dark palette, as a desktop's dark colour scheme gives it.
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <utility>

namespace {

// Shows a window that is hidden for as long as the picture takes, so that it lays itself out.
bool Save(TForm *form, const QString &folder, const QString &name)
{
    const bool wasVisible = form->Window()->isVisible();
    if (!wasVisible)
        form->Window()->show();
    QApplication::processEvents();
    const QImage picture = form->Window()->grab().toImage();
    if (!wasVisible)
        form->Window()->hide();
    const QString file = folder + "/" + name + ".png";
    if (picture.isNull() || !picture.save(file)) {
        std::fprintf(stderr, "livrix-window-pictures: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

bool SaveEveryWindow(const QString &folder)
{
    LivrixRun run("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n",
                  {{"FERRARI.JAM", "jam"},
                   {"LOTUS.JAM", "jam"},
                   {"WILLIAMS.JAM", "jam"},
                   {"FERRARI.BMP", MakeBitmap(256, 128, 0xcc2020)},
                   {"cars/x", ""}});
    run.Start();
    bool written = Save(FileCtrls, folder, "main-jam-mode");
    FileCtrls->FilterComboBox1->Pick(1);
    FileCtrls->FileListBox1->SelectIndex(0);
    written &= Save(FileCtrls, folder, "main-bmp-selected");

    ViewerFile = ViewerSourceName = "FERRARI.BMP";
    Form1->Show();
    written &= Save(Form1, folder, "viewer");
    Form1->Close();

    // The modal windows, each shown for the picture without its loop.
    BtnRightDlg->Edit1->SetText("/usr/bin/gimp");
    BtnRightDlg->Edit2->SetText(LIVRIX_TOOLS_DIR "/varnex");
    const QList<QPair<TForm *, QString>> dialogs = {{AboutBox, "wait"},
                                                    {AboutBox1, "about"},
                                                    {BtnRightDlg, "preferences"},
                                                    {AboutBox2, "warning"},
                                                    {BtnRightDlg1, "browse"}};
    for (const auto &dialog : dialogs) {
        dialog.first->Show();
        written &= Save(dialog.first, folder, dialog.second);
        dialog.first->Hide();
    }
    // The wait window after an OK while the converter still runs.
    const QString waitCaption = AboutBox->Label1->Caption();
    AboutBox->Label1->SetCaption(StillConvertingCaption);
    AboutBox->Show();
    written &= Save(AboutBox, folder, "wait-converting");
    AboutBox->Hide();
    AboutBox->Label1->SetCaption(waitCaption);
    // The preferences as the first start opens them, with the line that says why. The paths stay
    // set, so that the main window's activation opens nothing meanwhile.
    const QString editor = std::exchange(EditorPath, QString());
    const QString converter = std::exchange(ConverterPath, QString());
    const QString reason = TFileCtrls::MissingPathsReason();
    EditorPath = editor;
    ConverterPath = converter;
    BtnRightDlg->SetReason(reason);
    BtnRightDlg->Show();
    written &= Save(BtnRightDlg, folder, "preferences-first-start");
    BtnRightDlg->Hide();
    BtnRightDlg->SetReason(QString());
    return written;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication qtApplication(argc, argv);
    // The look the program itself has.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.removeAll(QStringLiteral("--dark")) > 0)
        QApplication::setPalette(DarkPalette());
    // Absolute before the run moves into its own temporary folder.
    const QString folder =
        QDir(!arguments.isEmpty() ? arguments[0] : QStringLiteral(LIVRIX_BINARY_DIR "/screenshots"))
            .absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "livrix-window-pictures: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    if (!SaveEveryWindow(folder))
        return 1;
    std::printf("window pictures written to %s\n", qPrintable(folder));
    return 0;
}
