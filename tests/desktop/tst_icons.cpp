// The icons installed into hicolor: each PNG is the square its folder names, in hard pixels, and the
// scalable SVG, rendered at the sizes drawn from the same art, gives exactly those pixels (no blur).
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString IconFile(int size)
{
    const QString name =
        size == 32 ? QStringLiteral("livrix.png") : QStringLiteral("livrix-%1.png").arg(size);
    return QStringLiteral(LIVRIX_SOURCE_DIR "/res/icons/") + name;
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
} // namespace

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void pngs_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void pngs()
    {
        QFETCH(int, size);
        const QImage icon = QImage(IconFile(size)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!icon.isNull(), qPrintable(IconFile(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int alpha = qAlpha(icon.pixel(x, y));
                QVERIFY2(alpha == 0 || alpha == 255, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
    }

    void svgMatchesThePixelArt_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {32, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void svgMatchesThePixelArt()
    {
        QFETCH(int, size);
        QTemporaryDir folder;
        const QImage rendered =
            Rendered(QStringLiteral(LIVRIX_SOURCE_DIR "/res/icons/livrix.svg"), size, folder.path());
        QVERIFY(!rendered.isNull());
        const QImage icon = QImage(IconFile(size)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(rendered.size(), icon.size());
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (rendered.pixel(x, y) != icon.pixel(x, y) &&
                    (qAlpha(rendered.pixel(x, y)) | qAlpha(icon.pixel(x, y))))
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2: %3 rendered, %4 drawn")
                                         .arg(x)
                                         .arg(y)
                                         .arg(rendered.pixel(x, y), 8, 16, QLatin1Char('0'))
                                         .arg(icon.pixel(x, y), 8, 16, QLatin1Char('0'))));
    }
};

QTEST_GUILESS_MAIN(IconsTest)
#include "tst_icons.moc"
