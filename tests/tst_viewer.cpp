// The bitmap viewer on its own: its description, the show handler and the window it fits, the zoom
// buttons and their 16-bit limits, the failed loads, the closing ways and which file they delete,
// the scroll bars, the place on the screen, and the picture loading and painting underneath.
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "base/SysUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {
// Handed to each LivrixRun in the class below. Both entries name a program that exits at once with
// success, so neither setting is empty and nothing real can start through them.
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

// The View command's converter wrote the temporary bitmap here and succeeded: the viewer may delete it.
void WrittenByTheConverter(const QString &name)
{
    // The name is made absolute against the current directory, so this has to be called after the
    // run has set up its directory and before a test changes it.
    const QString path = ExpandFileName(name);
    // The inner call runs first and its result is handed to ConversionEnded, which ties the end to
    // that start. The final true reports success; the callers do all this before they show the
    // viewer.
    TemporaryBitmap::ConversionEnded(TemporaryBitmap::ConversionStarted(path), path, true);
}

void ShowViewer(const QString &file, const QString &source)
{
    // Both globals are set before Show because the show handler takes the file and the caption
    // from them. Tests that show a second picture close the form first, so that each Show starts
    // from a hidden window.
    ViewerFile = file;
    ViewerSourceName = source;
    Form1->Show();
}

QSize ClientSize()
{
    return QSize(Form1->ClientWidth(), Form1->ClientHeight());
}
QRect ImageBounds()
{
    // The top is expected to stay at 40 at each zoom: the strip above the picture belongs to the
    // buttons, and that is where the "+ 40" in the client heights comes from.
    return QRect(Form1->Image1->Left(), Form1->Image1->Top(), Form1->Image1->Width(),
                 Form1->Image1->Height());
}
QSize NaturalSize()
{
    // These globals hold the size before any zoom. The zoom buttons multiply them and not the
    // control's present size, so pressing a button twice does not compound.
    return QSize(ImageWidth, ImageHeight);
}

QScrollArea *ScrollArea()
{
    // Gives the first scroll area found among the window's descendants, or null if there is none;
    // the callers use the result without a check.
    return Form1->Window()->findChild<QScrollArea *>();
}

void Zoom(int factor)
{
    // The button numbers are one ahead of the factors: 1 is Button2, 2 is Button3, and whatever
    // else is passed lands on Button4, so pass 1, 2 or 3. The click goes through the widget, which
    // runs the handler as a user's click would.
    TButton *button = factor == 1 ? Form1->Button2 : factor == 2 ? Form1->Button3 : Form1->Button4;
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
}

// A picture of distinct colours, so that every drawn pixel tells which picture pixel it shows.
QImage Checkerboard(int width, int height)
{
    // Red tells the column and green the row. Pixel (4, 2) gets red 175, green 130 and blue 54.
    // qRgb keeps eight bits a channel, so columns stay distinct up to 7 (40 * 6 + 15 = 255) and
    // rows up to 5 (60 * 4 + 10 = 250); larger pictures would repeat colours.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 * x + 15, 60 * y + 10, (x * 7 + y * 13) % 256));
    return image;
}

QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named outright since a buffer has no file name to take it from. A failed write
    // ends the whole test program, because a missing fixture says nothing about the viewer.
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot encode fixture as %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}
} // namespace

// Tests of the window build a LivrixRun, which supplies Form1, writes the given files and collects
// the message boxes in `boxes`; tests of picture loading alone use a TPicture in a TestPlace. Both
// are locals, so each test and each data row starts anew. Qt Test calls a function once for each
// row of the function with its name plus "_data".
class ViewerTest : public QObject {
    Q_OBJECT

private slots:
    void description()
    {
        LivrixRun run(BothPaths);
        QCOMPARE(Form1->Caption(), QString("Pomi's BMP-Viewer"));
        QCOMPARE(Form1->BorderStyle(), bsSizeable);
        QVERIFY(Form1->KeyPreview());
        // Before any picture is shown, the client area just encloses its controls: 184 + 65 = 249
        // is the right edge of the Close button, and 40 + 145 = 185 is the bottom of the picture
        // control.
        QCOMPARE(ClientSize(), QSize(249, 185));
        QCOMPARE(ImageBounds(), QRect(0, 40, 249, 145));
        QVERIFY(Form1->Image1->AutoSize() && Form1->Image1->Center() && Form1->Image1->Stretch());
        const Qt::WindowFlags flags = Form1->Window()->windowFlags();
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        // The two hints are tested together, so either one being set fails the check.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Each entry holds button, caption, bounds and tab order. The zoom buttons overlap by one
        // pixel (0 + 41 against a left of 40), and Close comes first in the tab order although it
        // stands last in the row.
        const QList<std::tuple<TButton *, QString, QRect, int>> buttons = {
            {Form1->Button1, "Close", QRect(184, 0, 65, 25), 0},
            {Form1->Button2, "1 : 1", QRect(0, 0, 41, 25), 1},
            {Form1->Button3, "2 : 1", QRect(40, 0, 41, 25), 2},
            {Form1->Button4, "3 : 1", QRect(80, 0, 41, 25), 3}};
        for (const auto &[button, caption, bounds, tabOrder] : buttons) {
            QCOMPARE(button->Caption(), caption);
            QCOMPARE(button->Widget()->geometry(), bounds);
            QCOMPARE(button->TabOrder(), tabOrder);
        }
    }

    void showFitsTheWindowToThePicture()
    {
        // The second argument maps file names to contents, written before the viewer is shown.
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(300, 200)}});
        ShowViewer("Car.bmp", "Car.bmp");
        QVERIFY(run.boxes.isEmpty());
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("Car.bmp"));
        QCOMPARE(NaturalSize(), QSize(300, 200));
        QCOMPARE(ImageBounds(), QRect(0, 40, 300, 200));
        // 300 is wider than the button row's 249, so the picture decides the width; the height is
        // 200 + 40.
        QCOMPARE(ClientSize(), QSize(300, 240));
        // This is the place of a first showing; laterShowingsReopenWhereTheWindowWas covers the
        // ones after it.
        QCOMPARE(Form1->ScreenPlace(), QPoint(4, 2));
    }

    // `presses` lists the factors clicked in order. In each row the expected factor is simply the
    // last press, which is the rule under test.
    void zoomWorksOnTheNaturalSize_data()
    {
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<int>("factor");
        QTest::newRow("2 : 1") << QList<int>{2} << 2;
        QTest::newRow("3 : 1") << QList<int>{3} << 3;
        QTest::newRow("2 : 1 twice stays double") << QList<int>{2, 2} << 2;
        QTest::newRow("3 : 1 then 1 : 1 restores") << QList<int>{3, 1} << 1;
        QTest::newRow("3 : 1 again changes nothing") << QList<int>{3, 1, 3, 3} << 3;
        QTest::newRow("3 : 1 then 2 : 1 is double, not six times") << QList<int>{3, 2} << 2;
    }
    void zoomWorksOnTheNaturalSize()
    {
        QFETCH(QList<int>, presses);
        QFETCH(int, factor);
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(120, 70)}});
        ShowViewer("Car.bmp", "Car.bmp");
        for (int press : presses)
            Zoom(press);
        QVERIFY(run.boxes.isEmpty());
        // For the presses 3 then 2 this expects 240 x 140. Multiplying the control's size instead
        // of the natural one would give 720 x 420.
        QCOMPARE(ImageBounds(), QRect(0, 40, 120 * factor, 70 * factor));
        // Never narrower than the row of buttons.
        QCOMPARE(ClientSize(), QSize(qMax(120 * factor, 249), 70 * factor + 40));
        // The zoom must leave the natural size alone, or the next press would start from a wrong
        // base.
        QCOMPARE(NaturalSize(), QSize(120, 70));
    }

    void showUndoesTheZoom()
    {
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(120, 70)}});
        ShowViewer("Car.bmp", "Car.bmp");
        Zoom(3);
        Form1->Close();
        ShowViewer("Car.bmp", "Car.bmp");
        // The first showing was left at 360 x 210. The second one has to set the picture control
        // back to 120 x 70 and refit the client area: the row's 249 wide and 70 + 40 = 110 high.
        QCOMPARE(ImageBounds(), QRect(0, 40, 120, 70));
        QCOMPARE(ClientSize(), QSize(249, 110));
    }

    // Each product and each "+ 40" is checked, in the order height product, width product, sum; the
    // steps before the one that overflows keep their effect.
    void sixteenBitLimits_data()
    {
        // `imageAfter` is the control's size once the handler stopped, partly zoomed in some rows.
        // `clientChanged` is true only where the sum fits as well, since the window is resized
        // last.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("press");
        QTest::addColumn<QSize>("imageAfter");
        QTest::addColumn<bool>("clientChanged");
        // 2 * 16000 = 32000, and 32000 + 40 = 32040 is still within 32767, so all the steps
        // succeed.
        QTest::newRow("2 : 1, doubled height fits with its + 40")
            << QSize(1, 16000) << 2 << QSize(2, 32000) << true;
        // Both products fit and are applied, giving 2 x 32740, but 32740 + 40 = 32780 is beyond
        // 32767, so the window keeps its size.
        QTest::newRow("2 : 1, doubled height fits, + 40 does not")
            << QSize(1, 16370) << 2 << QSize(2, 32740) << false;
        // 2 * 16400 = 32800 fails as the first step, so the width is not doubled either.
        QTest::newRow("2 : 1, doubled height overflows") << QSize(1, 16400) << 2 << QSize(1, 16400) << false;
        // The height goes from 1 to 2 before 2 * 16400 = 32800 fails for the width, which leaves a
        // picture control of mixed zoom.
        QTest::newRow("2 : 1, doubled width overflows after the height changed")
            << QSize(16400, 1) << 2 << QSize(16400, 2) << false;
        QTest::newRow("3 : 1, tripled height overflows") << QSize(1, 16000) << 3 << QSize(1, 16000) << false;
        // 3 * 10910 = 32730 fits, but with 40 added it is 32770, three beyond the limit.
        QTest::newRow("3 : 1, tripled height fits, + 40 does not")
            << QSize(1, 10910) << 3 << QSize(3, 32730) << false;
        // The height is tripled to 3 first; then 3 * 11000 = 33000 is too large for the width.
        QTest::newRow("3 : 1, tripled width overflows") << QSize(11000, 1) << 3 << QSize(11000, 3) << false;
    }
    void sixteenBitLimits()
    {
        QFETCH(QSize, picture);
        QFETCH(int, press);
        QFETCH(QSize, imageAfter);
        QFETCH(bool, clientChanged);
        LivrixRun run(BothPaths, {{"tall.bmp", MakeBitmap(picture.width(), picture.height())}});
        ShowViewer("tall.bmp", "tall.bmp");
        // Showing must succeed at the natural size in each row (the tallest needs 16400 + 40), so
        // that a box seen later can only come from the zoom.
        QVERIFY(run.boxes.isEmpty());
        // Taken after the show and before the click, so that it holds the fitted size which a
        // failed zoom has to preserve.
        const QSize clientBefore = ClientSize();
        Zoom(press);
        QCOMPARE(QSize(Form1->Image1->Width(), Form1->Image1->Height()), imageAfter);
        QCOMPARE(NaturalSize(), picture);
        if (clientChanged) {
            QVERIFY(run.boxes.isEmpty());
            // The window asked for the doubled height + 40; the screen limits what it gets.
            QCOMPARE(Form1->ClientHeight(), qMin(imageAfter.height() + 40, Form1->Window()->maximumHeight()));
        } else {
            // An overflow ends in one error box and does not escape from the click.
            QCOMPARE(run.boxes.size(), 1);
            QCOMPARE(run.boxes[0].text, QString("Integer overflow."));
            QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
            QCOMPARE(ClientSize(), clientBefore);
        }
    }

    void showOverflows_data()
    {
        QTest::addColumn<QSize>("picture");
        // 32728 + 40 = 32768 is the smallest sum that no longer fits, so this row sits exactly on
        // the edge.
        QTest::newRow("height + 40 beyond 32767") << QSize(1, 32728);
        QTest::newRow("width beyond a 16-bit size") << QSize(40000, 1);
    }
    void showOverflows()
    {
        QFETCH(QSize, picture);
        LivrixRun run(BothPaths, {{"small.bmp", MakeBitmap(10, 10)},
                                  {"huge.bmp", MakeBitmap(picture.width(), picture.height())}});
        // A small picture goes first to give the window and the natural size known old values,
        // which tell afterwards how far the failed show got.
        ShowViewer("small.bmp", "small.bmp");
        Form1->Close();
        ShowViewer("huge.bmp", "huge.bmp");
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].text, QString("Integer overflow."));
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("huge.bmp"));
        // The client area is still the one fitted to the small picture: the row's 249 wide, 10 +
        // 40 = 50 high. The caption, by contrast, already names the new file.
        QCOMPARE(ClientSize(), QSize(249, 50));
        // The two overflows strike at different steps. A height of 32728 can be stored as the
        // natural size and fails only when 40 is added; a width of 40000 fails before the natural
        // size is stored, so the old 10 x 10 stays.
        if (picture.height() > 32767 - 40)
            QCOMPARE(NaturalSize(), picture);
        else
            QCOMPARE(NaturalSize(), QSize(10, 10));
    }

    void firstLoadFails()
    {
        LivrixRun run(BothPaths);
        ShowViewer("missing.bmp", "missing.bmp");
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.contains("missing.bmp"), qPrintable(run.boxes[0].text));
        QVERIFY(Form1->Window()->isVisible());
        // With no earlier picture to fall back on, the window opens with its initial caption and
        // client size and an empty picture.
        QCOMPARE(Form1->Caption(), QString("Pomi's BMP-Viewer"));
        QVERIFY(Form1->Image1->Picture().Empty());
        QCOMPARE(ClientSize(), QSize(249, 185));
        // Zooming without a picture is allowed: 2 * 0 gives a 0 x 0 control and no second box.
        Zoom(2);
        QCOMPARE(ImageBounds(), QRect(0, 40, 0, 0));
        QCOMPARE(run.boxes.size(), 1);
        // The height asked for is 0 + 40. The check accepts anything from 40 to 184, so it holds
        // on a platform that makes the window somewhat taller, yet still proves that it shrank
        // from 185.
        QVERIFY(Form1->ClientHeight() >= 40 && Form1->ClientHeight() < 185);
        QCOMPARE(Form1->ClientWidth(), 249);
    }

    // Any failed load leaves the window with the picture, caption and client size it had; the
    // zoom is undone (the show always starts with the natural size).
    void laterLoadFails_data()
    {
        // `message` is a text that the error box must contain, in any letter case. It is the
        // file's name except for the metafile, which is recognised by its kind.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Empty content means that the file is not written at all.
        QTest::newRow("missing file") << "gone.bmp" << QByteArray() << "gone.bmp";
        QTest::newRow("not a bitmap") << "broken.bmp" << QByteArray("BM no bitmap at all") << "broken.bmp";
        QTest::newRow("a PNG named .bmp is not sniffed")
            << "photo.bmp" << Encoded(Checkerboard(4, 4), "png") << "photo.bmp";
        // The content is a valid bitmap, so the failure proves that the extension chooses the
        // loader and that there is no falling back to another one.
        QTest::newRow("a bitmap named .ico goes to the icon loader")
            << "bitmap.ico" << MakeBitmap(4, 4) << "bitmap.ico";
        QTest::newRow("no loader for the extension")
            << "car.png" << Encoded(Checkerboard(4, 4), "png") << "car.png";
        QTest::newRow("no extension") << "car" << MakeBitmap(4, 4) << "car";
        QTest::newRow("metafile") << "car.wmf" << QByteArray("\xd7\xcd\xc6\x9a", 4) << "metafile";
    }
    void laterLoadFails()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(120, 70)}});
        if (!content.isEmpty())
            run.place.Write(name, content);
        ShowViewer("Car.bmp", "Car.bmp");
        // Zoomed on purpose, so that the failed show has something to undo: the control stands at
        // 240 x 140 and the client area at 249 x 180.
        Zoom(2);
        const QSize clientBefore = ClientSize();
        Form1->Close();
        ShowViewer(name, name);
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.contains(message, Qt::CaseInsensitive), qPrintable(run.boxes[0].text));
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("Car.bmp"));
        QCOMPARE(Form1->Image1->Picture().Width(), 120);
        QCOMPARE(ImageBounds(), QRect(0, 40, 120, 70));
        QCOMPARE(NaturalSize(), QSize(120, 70));
        // The picture control is back at 120 x 70, but the client area keeps the 249 x 180 of the
        // zoomed picture: a failed load does not refit the window.
        QCOMPARE(ClientSize(), clientBefore);
    }

    // The loader follows the extension: the text after the last ".", at most three characters, in
    // any letter case.
    void loadersByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("bmp") << "a.bmp" << Encoded(Checkerboard(5, 3), "bmp");
        QTest::newRow("upper case") << "A.BMP" << Encoded(Checkerboard(5, 3), "bmp");
        // ".bmpx" is cut to "bmp" and so reaches the bitmap loader.
        QTest::newRow("longer extension cut at three") << "a.bmpx" << Encoded(Checkerboard(5, 3), "bmp");
        QTest::newRow("dots before the extension") << "my.car.bmp" << Encoded(Checkerboard(5, 3), "bmp");
        QTest::newRow("icon") << "a.ico" << Encoded(Checkerboard(5, 3), "ico");
    }
    void loadersByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        TestPlace place;
        place.Write(name, content);
        // The picture is loaded without the window, by a relative name that resolves in the
        // directory the TestPlace set up.
        TPicture picture;
        picture.LoadFromFile(name);
        QCOMPARE(picture.Width(), 5);
        QCOMPARE(picture.Height(), 3);
        const QImage expected = Checkerboard(5, 3);
        // Comparing as QColor built from the raw pixel drops the alpha byte, so an icon decoded
        // with transparency data and a plain bitmap can share one expectation.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(QColor(picture.Image().pixel(x, y)), QColor(expected.pixel(x, y)));
    }

    void tooLargeIsRefusedBeforeDecoding()
    {
        TestPlace place;
        // 12000 x 12000 at four bytes a pixel is beyond the limit; the header alone tells.
        QByteArray header = MakeBitmap(1, 1);
        const qint32 side = 12000;
        // In a bitmap file the width is the four bytes at offset 18 and the height those at 22.
        // 12000 * 12000 * 4 = 576000000 bytes exceeds 512 MiB (536870912). The file still holds
        // one pixel, so a loader that went on to the pixels would complain about a cut file
        // instead.
        memcpy(header.data() + 18, &side, 4);
        memcpy(header.data() + 22, &side, 4);
        place.Write("big.bmp", header);
        // Starts with a 2 x 2 picture, so that the width checked at the end shows whether the
        // failed load replaced it.
        TPicture picture(Checkerboard(2, 2));
        try {
            picture.LoadFromFile("big.bmp");
            // Reached only if nothing was thrown; QFAIL records the failure and returns. Only
            // EInvalidGraphic is caught, so an exception of another type fails the test too.
            QFAIL("the load did not fail");
        } catch (const EInvalidGraphic &error) {
            QVERIFY2(error.Message().contains("too large"), qPrintable(error.Message()));
        }
        QCOMPARE(picture.Width(), 2);
    }

    // A file longer than any bitmap within the size rule is refused by its length before it is read,
    // and the message names the limit that refused it.
    void fileBeyondTheLimitIsRefusedByItsLength()
    {
        TestPlace place;
        // A valid bitmap is written first and then lengthened, which leaves the length as the only
        // reason to refuse it.
        place.Write("long.bmp", MakeBitmap(1, 1));
        const qint64 limit = qint64(513) * 1024 * 1024; // 512 MiB of pixels and 1 MiB for the rest
        QFile file("long.bmp");
        // One byte over the limit, 537919489 against 537919488, the smallest length that must be
        // refused.
        QVERIFY(file.resize(limit + 1)); // sparse: no disk is spent on it
        TPicture picture(Checkerboard(2, 2));
        try {
            picture.LoadFromFile("long.bmp");
            QFAIL("the load did not fail");
        } catch (const EInvalidGraphic &error) {
            QCOMPARE(error.Message(), QString("Picture long.bmp is too large: %1 bytes, more than %2 bytes")
                                          .arg(limit + 1)
                                          .arg(limit));
        }
        QCOMPARE(picture.Width(), 2);
    }

    // A bitmap the file does not hold completely (a copy cut short, a file still being written) is
    // refused as a whole, not shown with a grey remainder; a size beyond the allocation limit is named
    // as such. Either way the picture stays what it was.
    void refusedBitmaps_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QByteArray bitmap = MakeBitmap(40, 30);
        QByteArray huge = MakeBitmap(1, 1);
        const qint32 side = 20000;
        memcpy(huge.data() + 18, &side, 4);
        memcpy(huge.data() + 22, &side, 4);
        QTest::newRow("cut in the pixels")
            << bitmap.left(bitmap.size() / 2) << "Picture cut.bmp cannot be read: the file is cut off";
        // Twenty bytes end inside the 54 bytes of headers, before the size fields are complete.
        QTest::newRow("cut in the header")
            << bitmap.left(20) << "Picture cut.bmp cannot be read: the file is cut off";
        // 20000 * 20000 is 400000000 pixels. The limit named in the message, 134217728, is 512 MiB
        // divided by four bytes a pixel.
        QTest::newRow("20000 x 20000")
            << huge << "Picture cut.bmp is too large: 20000 x 20000 pixels; at most 134217728 pixels";
        QByteArray overlapping = MakeBitmap(2, 2);
        // Bytes 10 to 13 hold the offset of the pixel data. The smallest sensible value here is
        // 54, the 14-byte file header and the 40-byte info header; 0 would have the headers read
        // as pixels.
        overlapping[10] = overlapping[11] = overlapping[12] = overlapping[13] = 0;
        // A JPEG inside a bitmap's headers, as some writers make them for printers (0 bits a pixel).
        QByteArray jpeg = MakeBitmap(2, 2);
        // Bytes 28 and 29 are the bits a pixel, and the compression field starts at byte 30, where
        // 4 stands for JPEG.
        jpeg[28] = jpeg[29] = 0;
        jpeg[30] = 4;
        QTest::newRow("a JPEG inside")
            << jpeg
            << "Invalid picture cut.bmp: unsupported bitmap (it holds a JPEG picture, "
               "not the pixels of a Windows bitmap; save it again as a plain bitmap)";
        QTest::newRow("pixel data offset 0") << overlapping
                                             << "Invalid picture cut.bmp: damaged bitmap (pixel data offset "
                                                "0 lies in the headers, which take 54 bytes)";
    }
    void refusedBitmaps()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        TestPlace place;
        // Each row is written under this one name, which is why all the expected messages speak of
        // cut.bmp.
        place.Write("cut.bmp", content);
        TPicture picture(Checkerboard(2, 2));
        try {
            picture.LoadFromFile("cut.bmp");
            QFAIL("the load did not fail");
        } catch (const EInvalidGraphic &error) {
            QCOMPARE(error.Message(), message);
        }
        QCOMPARE(picture.Width(), 2);
        // The size alone would not show a picture partly overwritten, so a pixel is compared as
        // well: (1, 1) must still be red 55, green 70, blue 20.
        QCOMPARE(QColor(picture.Image().pixel(1, 1)), QColor(Checkerboard(2, 2).pixel(1, 1)));
    }

    // The preview and the viewer showing one unchanged bitmap hold one decoded copy; a file written
    // anew is decoded anew.
    void unchangedBitmapIsSharedNotDecodedAgain()
    {
        TestPlace place;
        place.Write("car.bmp", MakeBitmap(30, 20, qRgb(10, 20, 30)));
        TPicture preview, viewer;
        preview.LoadFromFile("car.bmp");
        viewer.LoadFromFile("car.bmp");
        // QImage shares its data between copies, so equal addresses mean one decoded copy.
        // constBits is essential: bits() would detach, and the addresses would differ even for
        // shared data.
        QCOMPARE(viewer.Image().constBits(), preview.Image().constBits());

        // The new bitmap differs in height and colour, so a stale copy could not pass for it.
        place.Write("car.bmp", MakeBitmap(30, 21, qRgb(200, 100, 50)));
        viewer.LoadFromFile("car.bmp");
        QCOMPARE(viewer.Height(), 21);
        QCOMPARE(QColor(viewer.Image().pixel(0, 0)), QColor(qRgb(200, 100, 50)));
        // The preview did not load again, so it must keep the old picture: renewing the shared
        // copy may not change a picture that still uses it.
        QCOMPARE(preview.Height(), 20);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("jamView");
        QTest::addColumn<bool>("deleted");
        // The file goes only when both conditions meet: the view came from a JAM, and the user
        // closed it with the Close button or Esc. The rows below change one of the two at a time.
        QTest::newRow("Close button, JAM view") << "button" << true << true;
        QTest::newRow("Esc, JAM view") << "escape" << true << true;
        QTest::newRow("Esc to the window itself, JAM view") << "window escape" << true << true;
        QTest::newRow("system menu, JAM view") << "system" << true << false;
        QTest::newRow("View command's own closing, JAM view") << "command" << true << false;
        QTest::newRow("Close button, bitmap view") << "button" << false << false;
        QTest::newRow("Esc, bitmap view") << "escape" << false << false;
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, jamView);
        QFETCH(bool, deleted);
        LivrixRun run(BothPaths, {{"lx_temp.bmp", MakeBitmap(30, 20)}});
        // Marked as the converter's work in each row, the bitmap views included. Those rows thus
        // show that the mark alone does not get the file deleted.
        WrittenByTheConverter("lx_temp.bmp");
        // A source name that differs from the file makes it a JAM view; the same name for both
        // makes it a bitmap view.
        ShowViewer("lx_temp.bmp", jamView ? "FERRARI.JAM" : "lx_temp.bmp");
        QVERIFY(Form1->Window()->isVisible());
        // Esc is sent once to a button, where the form sees it only through its key preview, and
        // once to the window itself. "system" closes the Qt window as the window manager would,
        // and the last branch, for "command", calls the form's own Close.
        if (how == "button")
            QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(Form1->Button3->Widget(), Qt::Key_Escape);
        else if (how == "window escape")
            QTest::keyClick(Form1->Window(), Qt::Key_Escape);
        else if (how == "system")
            Form1->Window()->close();
        else
            Form1->Close();
        QVERIFY(!Form1->Window()->isVisible());
        QCOMPARE(QFile::exists(run.place.File("lx_temp.bmp")), !deleted);
        QVERIFY(run.boxes.isEmpty());
    }

    void escIsSwallowedAndOtherKeysPass()
    {
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(30, 20)}});
        ShowViewer("Car.bmp", "Car.bmp");
        QChar key('a');
        // The handler takes the key by reference and is called directly, so that its change to the
        // key can be seen. Setting it to null is how a key is swallowed.
        Form1->OnKeyPress(nullptr, key);
        QCOMPARE(key, QChar('a'));
        QVERIFY(Form1->Window()->isVisible());
        key = QChar(Keys::Escape);
        Form1->OnKeyPress(nullptr, key);
        QVERIFY(key.isNull());
        QVERIFY(!Form1->Window()->isVisible());
    }

    void closingDeletesTheTemporaryBitmapItLoaded()
    {
        // Two files bear the same name in different folders. Deleting by the relative name after
        // the change of directory would hit the user's 5 x 5 one.
        LivrixRun run(BothPaths,
                      {{"lx_temp.bmp", MakeBitmap(30, 20)}, {"mine/lx_temp.bmp", MakeBitmap(5, 5)}});
        WrittenByTheConverter("lx_temp.bmp");
        ShowViewer("lx_temp.bmp", "FERRARI.JAM");
        // The user browses elsewhere while the viewer is open, to a bitmap of that name of their own.
        QDir::setCurrent(run.place.File("mine"));
        // The path was fixed as an absolute one at the showing, so it still names the file in the
        // run's own folder.
        QCOMPARE(Form1->TemporaryBitmapPath(), run.place.File("lx_temp.bmp"));
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QVERIFY(!QFile::exists(run.place.File("lx_temp.bmp")));
        QVERIFY(QFile::exists(run.place.File("mine/lx_temp.bmp")));
    }

    void closingWithoutATemporaryBitmapReportsNothing()
    {
        LivrixRun run(BothPaths, {{"lx_temp.bmp", MakeBitmap(30, 20)}});
        WrittenByTheConverter("lx_temp.bmp");
        ShowViewer("lx_temp.bmp", "FERRARI.JAM");
        // Someone else removed the file while the viewer was open. The closing still tries to
        // delete it and must take its absence quietly.
        QFile::remove("lx_temp.bmp");
        QTest::keyClick(Form1->Button1->Widget(), Qt::Key_Escape);
        QVERIFY(!Form1->Window()->isVisible());
        QVERIFY(run.boxes.isEmpty());
    }

    void laterShowingsReopenWhereTheWindowWas()
    {
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(30, 20)}});
        ShowViewer("Car.bmp", "Car.bmp");
        QCOMPARE(Form1->ScreenPlace(), QPoint(4, 2));
        // Moved after the first showing, to a place unlike the initial (4, 2), so that the second
        // showing can be told from a first one.
        Form1->Window()->move(150, 90);
        Form1->Close();
        ShowViewer("Car.bmp", "Car.bmp");
        QCOMPARE(Form1->ScreenPlace(), QPoint(150, 90));
    }

    // A picture narrower than the row of buttons gets a client area as wide as the row, with the
    // picture at its left: every button lies inside the window, to be clicked without scrolling.
    void narrowPictureKeepsTheButtonsInTheWindow_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("zoom");
        QTest::newRow("32 x 16") << QSize(32, 16) << 1;
        QTest::newRow("100 x 60") << QSize(100, 60) << 1;
        // Even tripled, 32 * 3 = 96 is less than the row's 249, so the minimum width still
        // decides.
        QTest::newRow("32 x 16 at 3 : 1") << QSize(32, 16) << 3;
        QTest::newRow("1 x 1 at 2 : 1") << QSize(1, 1) << 2;
    }
    void narrowPictureKeepsTheButtonsInTheWindow()
    {
        QFETCH(QSize, picture);
        QFETCH(int, zoom);
        LivrixRun run(BothPaths, {{"narrow.bmp", MakeBitmap(picture.width(), picture.height())}});
        ShowViewer("narrow.bmp", "narrow.bmp");
        // Factor 1 is clicked too, so those rows also check that 1 : 1 keeps the fitted window.
        Zoom(zoom);
        const QSize zoomed = picture * zoom;
        QCOMPARE(ClientSize(), QSize(249, zoomed.height() + 40));
        QCOMPARE(ImageBounds(), QRect(QPoint(0, 40), zoomed));
        // Pending layout and resize events have to run first; until then the scroll bar's
        // visibility can be out of date.
        QApplication::processEvents();
        QVERIFY(!ScrollArea()->horizontalScrollBar()->isVisible());
        for (TButton *button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4}) {
            // A button's own position is relative to its parent, so it is mapped to the window
            // before the two rectangles are compared.
            const QRect onWindow(button->Widget()->mapTo(Form1->Window(), QPoint(0, 0)),
                                 button->Widget()->size());
            QVERIFY2(Form1->Window()->rect().contains(onWindow), qPrintable(button->Caption()));
        }
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QVERIFY(!Form1->Window()->isVisible());
    }

    void scrollRangeFollowsThePicture()
    {
        LivrixRun run(BothPaths, {{"Car.bmp", MakeBitmap(300, 280)}});
        ShowViewer("Car.bmp", "Car.bmp");
        QScrollArea *area = ScrollArea();
        // Measures how far the user can scroll in each direction: a bar's maximum plus the visible
        // part is the full extent of the content. A hidden bar counts as 0, meaning that
        // everything fits that way.
        const auto reach = [area] {
            QApplication::processEvents();
            return QSize(area->horizontalScrollBar()->isVisible()
                             ? area->horizontalScrollBar()->maximum() + area->viewport()->width()
                             : 0,
                         area->verticalScrollBar()->isVisible()
                             ? area->verticalScrollBar()->maximum() + area->viewport()->height()
                             : 0);
        };
        QCOMPARE(reach(), QSize(0, 0));
        // 900 x 880 is more than the screen lets the window grow: the window stays on the screen and
        // the scroll bars reach the whole picture.
        Zoom(3);
        const QRect screen = Form1->Window()->screen()->availableGeometry();
        QVERIFY(Form1->ClientWidth() <= screen.width() && Form1->ClientHeight() <= screen.height());
        // 300 * 3 wide and 280 * 3 + 40 high: the button strip belongs to the scrolled area.
        QCOMPARE(reach(), QSize(900, 880));
        // The user makes the window smaller still.
        Form1->Window()->resize(400, 300);
        // A smaller viewport raises each bar's maximum by the same amount, so the sum must not
        // change.
        QCOMPARE(reach(), QSize(900, 880));
        Zoom(2);
        // Resized again because the zoom has just fitted the window anew. At 400 x 300 both bars
        // are needed for 600 x 600, where 600 is 280 * 2 + 40.
        Form1->Window()->resize(400, 300);
        QCOMPARE(reach(), QSize(600, 600));
        Zoom(1);
        QCOMPARE(reach(), QSize(0, 0));
    }

    // Each picture pixel is a whole k x k block, also when only part of the control is painted and
    // that part starts inside a block.
    void zoomDrawsWholePixelBlocks_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QRect>("exposed");
        QTest::newRow("1 : 1") << 1 << QRect(0, 0, 5, 3);
        QTest::newRow("2 : 1 whole") << 2 << QRect(0, 0, 10, 6);
        QTest::newRow("3 : 1 whole") << 3 << QRect(0, 0, 15, 9);
        // With blocks of three, x = 4 is the middle column of the second block and y = 2 the last
        // row of the first. Drawing that counted blocks from the exposed corner would be shifted
        // here.
        QTest::newRow("3 : 1 part starting inside a block") << 3 << QRect(4, 2, 7, 5);
        QTest::newRow("2 : 1 one pixel") << 2 << QRect(7, 3, 1, 1);
    }
    void zoomDrawsWholePixelBlocks()
    {
        QFETCH(int, factor);
        QFETCH(QRect, exposed);
        const QImage picture = Checkerboard(5, 3);
        LivrixRun run(BothPaths, {{"check.bmp", Encoded(picture, "bmp")}});
        ShowViewer("check.bmp", "check.bmp");
        Zoom(factor);
        QWidget *widget = Form1->Image1->Widget();
        QCOMPARE(widget->size(), picture.size() * factor);
        QImage shown(widget->size(), QImage::Format_RGB32);
        // The picture's red is at least 15, so this colour cannot occur in it, and an exposed
        // pixel left unpainted is sure to be noticed.
        const QRgb untouched = qRgb(1, 2, 3);
        shown.fill(untouched);
        // The region's top left corner is also the target offset, so each pixel lands in `shown`
        // at its own place in the control and can be looked up without a shift.
        widget->render(&shown, exposed.topLeft(), QRegion(exposed), QWidget::RenderFlags());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint at(x, y);
                if (!exposed.contains(at))
                    continue;
                const QColor drawn(shown.pixel(at));
                // Whole-number division undoes the zoom: at factor 3 the columns 3, 4 and 5 all
                // expect picture column 1.
                const QColor expected(picture.pixel(x / factor, y / factor));
                if (drawn != expected)
                    QFAIL(qPrintable(QString("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(drawn.name(), expected.name())));
            }
    }
};

// Supplies main with an application object for the widgets. The class is declared in this source
// file, so its moc output has to be included after it.
QTEST_MAIN(ViewerTest)
#include "tst_viewer.moc"
