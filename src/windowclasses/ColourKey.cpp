/*
 * Turns one colour of a picture transparent, and builds icons from resource pictures by that same
 * rule, with an empty icon when loading fails.
 */
#include "ColourKey.h"

#include "Graphics.h"
#include "base/SysUtils.h"

#include <QPixmap>

QImage WithColourKeyTransparent(const QImage &image)
{
    if (image.isNull())
        return QImage();
    // This format holds each pixel as one 32-bit value, which lets the loop read a scan line as
    // QRgb.
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    // Copied before the loop, which clears this corner pixel too.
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
    // Our own pictures are read one way, decoded once however many lists and drives show them.
    TPicture picture;
    try {
        picture.LoadFromResource(resource);
    } catch (const EInvalidGraphic &) {
        return QIcon();
    }
    const QImage keyed = WithColourKeyTransparent(picture.Image());
    return keyed.isNull() ? QIcon() : QIcon(QPixmap::fromImage(keyed));
}
