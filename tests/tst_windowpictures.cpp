// The window-picture tool: renders every window of the program to PNG under
// <build>/screenshots/, so that anyone can look at the layout next to the window descriptions.
// Run it alone with: ctest -R tst_windowpictures (or the executable itself).
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QDir>
#include <QtTest>

class WindowPictures : public QObject {
    Q_OBJECT

    QString target_ = QStringLiteral(LIVRIX_BINARY_DIR "/screenshots");

    void Save(TForm *form, const QString &name)
    {
        const bool wasVisible = form->Window()->isVisible();
        if (!wasVisible)
            form->Window()->show();
        QApplication::processEvents();
        const QImage picture = form->Window()->grab().toImage();
        if (!wasVisible)
            form->Window()->hide();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(target_ + "/" + name + ".png"));
    }

private slots:
    void everyWindow()
    {
        QDir().mkpath(target_);
        LivrixRun run("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n",
                      {{"FERRARI.JAM", "jam"},
                       {"LOTUS.JAM", "jam"},
                       {"WILLIAMS.JAM", "jam"},
                       {"FERRARI.BMP", MakeBitmap(256, 128, 0xcc2020)},
                       {"cars/x", ""}});
        run.Start();
        Save(FileCtrls, "main-jam-mode");
        FileCtrls->FilterComboBox1->Pick(1);
        FileCtrls->FileListBox1->SelectIndex(0);
        Save(FileCtrls, "main-bmp-selected");

        ViewerFile = ViewerSourceName = "FERRARI.BMP";
        Form1->Show();
        Save(Form1, "viewer");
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
            Save(dialog.first, dialog.second);
            dialog.first->Hide();
        }
        qInfo("window pictures written to %s", qPrintable(target_));
    }
};

QTEST_MAIN(WindowPictures)
#include "tst_windowpictures.moc"
