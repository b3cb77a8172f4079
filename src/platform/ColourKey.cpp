#include "ColourKey.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace {
// Read by the kind its name gives, nothing guessed: guessing asks (and so loads) every picture
// plugin of Qt first.
QImage ReadNamedKind(const QString &resource)
{
    QImageReader reader(resource, QFileInfo(resource).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
} // namespace

QImage WithColourKeyTransparent(const QImage &image)
{
    if (image.isNull())
        return QImage();
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyed.pixel(0, keyed.height() - 1);
    for (int y = 0; y < keyed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return keyed;
}

QIcon ColourKeyedGlyph(const QString &resource)
{
    const QImage keyed = WithColourKeyTransparent(ReadNamedKind(resource));
    return keyed.isNull() ? QIcon() : QIcon(QPixmap::fromImage(keyed));
}
