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
#include "Unit7.h"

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

// The palette check's box: one bitmap with its copy (plain and with the changes marked), and
// Convert All's list.
bool SavePaletteBoxes(const QString &folder)
{
    QImage copy(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            copy.setPixel(x, y, (x / 32 + y / 32) % 2 == 0 ? qRgb(200, 30, 30) : qRgb(240, 240, 240));
    QImage marked = copy;
    for (int y = 40; y < 90; ++y)
        for (int x = 100; x < 103; ++x)
            marked.setPixel(x, y, qRgb(255, 0, 255));
    PaletteDlg->Prepare(
        QStringLiteral("FERRARI.bmp is a 24-bit bitmap, and the car takes 8 bits a pixel in its "
                       "own palette. In a copy laid out in the car's palette 150 pixels of 3 "
                       "colours change, at most by 6.2 (CIE76 colour distance; below 2.3 the "
                       "eye hardly tells)."),
        {}, TPicture(copy), TPicture(marked), true);
    PaletteDlg->Show();
    bool written = Save(PaletteDlg, folder, "palette-check");
    PaletteDlg->CheckBox1->SetChecked(true);
    PaletteDlg->CheckBox1Click(PaletteDlg->CheckBox1);
    written &= Save(PaletteDlg, folder, "palette-check-marked");
    PaletteDlg->Prepare(
        QStringLiteral("2 bitmaps of this folder do not keep to the palettes of their cars "
                       "(below). Convert Copy converts all bitmaps as they are, then each of "
                       "these again from a copy laid out in its car's palette."),
        {QStringLiteral("FERRARI.bmp: FERRARI.bmp is a 24-bit bitmap, and the car takes 8 bits "
                        "a pixel in its own palette. In a copy laid out in the car's palette "
                        "nothing changes on screen."),
         QStringLiteral("LOTUS.BMP: The palette of LOTUS.BMP differs from the car's in 12 "
                        "entries that its pixels use. In a copy laid out in the car's palette "
                        "nothing changes on screen.")},
        TPicture(), TPicture(), true);
    written &= Save(PaletteDlg, folder, "palette-check-all");
    PaletteDlg->Hide();
    return written;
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
    written &= SavePaletteBoxes(folder);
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
