// The icons installed into hicolor: each PNG is the square its folder names. The small sizes are
// pixel art in hard pixels; from 48 pixels on, each is the scalable SVG, a smooth drawing of the same
// red car, as librsvg renders it at that size (as desktops do), never an enlarged small one.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Svg = QStringLiteral(LIVRIX_SOURCE_DIR "/res/icons/livrix.svg");
const QList<int> PixelArtSizes = {16, 22, 24, 32};
const QList<int> DrawnSizes = {48, 64, 128, 256};

QString IconFile(int size)
{
    const QString name =
        size == 32 ? QStringLiteral("livrix.png") : QStringLiteral("livrix-%1.png").arg(size);
    return QStringLiteral(LIVRIX_SOURCE_DIR "/res/icons/") + name;
}

QImage Icon(int size)
{
    return QImage(IconFile(size)).convertToFormat(QImage::Format_ARGB32);
}

QImage Rendered(const QString &svg, int size, const QString &folder)
{
    const QString png = QDir(folder).filePath(QStringLiteral("rendered-%1.png").arg(size));
    QProcess process;
    process.start(QStringLiteral("rsvg-convert"),
                  {QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"), QString::number(size),
                   QStringLiteral("-o"), png, svg});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning("rsvg-convert: %s", process.readAllStandardError().constData());
    return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

int CountPartlyTransparent(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0 && qAlpha(image.pixel(x, y)) != 255;
    return count;
}

// True when every aligned square of factor x factor pixels is of one colour: a smaller picture
// enlarged.
bool EnlargedBy(const QImage &image, int factor)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x - x % factor, y - y % factor))
                return false;
    return true;
}

// The share of the opaque pixels that are of the colour.
double ShareOf(const QImage &image, QRgb colour)
{
    int opaque = 0;
    int ofColour = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++opaque;
                ofColour += image.pixel(x, y) == colour;
            }
    return opaque ? double(ofColour) / opaque : 0;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}
} // namespace

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : PixelArtSizes + DrawnSizes)
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    // Every size is the red car: a good part of it is the body's pure red.
    void sizes()
    {
        QFETCH(int, size);
        const QImage icon = Icon(size);
        QVERIFY2(!icon.isNull(), qPrintable(IconFile(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        const double red = ShareOf(icon, qRgb(255, 0, 0));
        QVERIFY2(red > 0.1, qPrintable(QString::number(red)));
    }

    void pixelArtHasHardPixels_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : PixelArtSizes)
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void pixelArtHasHardPixels()
    {
        QFETCH(int, size);
        QCOMPARE(CountPartlyTransparent(Icon(size)), 0);
    }

    void largeSizesAreTheDrawing_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : DrawnSizes)
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void largeSizesAreTheDrawing()
    {
        QFETCH(int, size);
        const QImage icon = Icon(size);
        QVERIFY2(CountPartlyTransparent(icon) > size, "no smooth edges");
        QVERIFY(!EnlargedBy(icon, 2));
        QVERIFY(!EnlargedBy(icon, 3));

        QTemporaryDir folder;
        const QImage rendered = Rendered(Svg, size, folder.path());
        QVERIFY(!rendered.isNull());
        QCOMPARE(rendered.size(), icon.size());
        // Another librsvg may round an edge pixel a little differently.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (!Near(rendered.pixel(x, y), icon.pixel(x, y), 8))
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2: %3 rendered, %4 in the PNG")
                                         .arg(x)
                                         .arg(y)
                                         .arg(rendered.pixel(x, y), 8, 16, QLatin1Char('0'))
                                         .arg(icon.pixel(x, y), 8, 16, QLatin1Char('0'))));
    }

    // A drawing of outlines and curves, not a grid of pixel rectangles with crisp edges.
    void svgIsADrawing()
    {
        QFile file(Svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        QVERIFY(!svg.contains("crispEdges"));
        QVERIFY(svg.contains("<path") && svg.contains(" C ") && svg.contains("<circle"));
        QVERIFY2(svg.count("<rect") < 10, "pixel rectangles");
    }
};

QTEST_GUILESS_MAIN(IconsTest)
#include "tst_icons.moc"
