// The window classes linked on their own, without Livrix and its resource file: they bring and
// register the pictures that their own controls draw.
#include "Application.h"
#include "Buttons.h"

#include <QImage>
#include <QtTest>

namespace {
class ButtonForm : public TForm {
public:
    ButtonForm()
    {
        SetCaption("Layer alone");
        SetBorderStyle(bsDialog);
        SetClientSize(100, 50);
        Ok = new TBitBtn(this);
        Ok->SetBounds(10, 10, 77, 27);
        Ok->SetKind(bkOK);
    }
    TBitBtn *Ok;
};
} // namespace

class LayerAloneTest : public QObject {
    Q_OBJECT

private slots:
    // The button is grabbed twice, with its glyph and after the glyph is cleared, so the two
    // images differ only if the picture is really painted. A non-empty Glyph alone would not show
    // that.
    void okButtonShowsItsPicture()
    {
        TApplication application;
        ButtonForm *form = nullptr;
        application.CreateForm(form);
        application.ShowMainForm();
        QVERIFY(!form->Ok->Glyph().Empty());
        const QImage withPicture = form->Ok->Widget()->grab().toImage();
        form->Ok->SetGlyph(TPicture());
        const QImage withoutPicture = form->Ok->Widget()->grab().toImage();
        QVERIFY2(withPicture != withoutPicture, "the check mark is drawn on the button");
    }

    void layerPicturesAreThere_data()
    {
        QTest::addColumn<QString>("path");
        // The path doubles as the row name, so a failing row tells which picture it is about.
        for (const char *path :
             {":/buttons/ok.bmp", ":/buttons/cancel.bmp", ":/glyphs/file.bmp", ":/glyphs/folder_closed.bmp",
              ":/glyphs/folder_open.bmp", ":/glyphs/drive_fixed.bmp", ":/glyphs/drive_removable.bmp",
              ":/glyphs/drive_network.bmp", ":/glyphs/drive_cdrom.bmp"})
            QTest::newRow(path) << QString(path);
    }
    void layerPicturesAreThere()
    {
        QFETCH(QString, path);
        TApplication application;
        // QImage gives a null image for a resource path that is not registered as well as for data
        // it cannot decode, so one check covers both cases.
        QVERIFY(!QImage(path).isNull());
    }
};

QTEST_MAIN(LayerAloneTest)
#include "tst_layeralone.moc"
