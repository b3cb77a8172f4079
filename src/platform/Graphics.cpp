#include "Graphics.h"

#include "SysUtils.h"

#include <QFileInfo>
#include <QImageReader>

QFont TFont::ToQFont() const
{
    // Neither face of the old platform exists here; a sans-serif face with similar widths stands in.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(Height < 0 ? -Height : qMax(1, Height * 3 / 4));
    font.setBold(Bold);
    return font;
}

int TPicture::AllocationLimitMB()
{
    // The viewer must show the largest picture a painter works on (a 8192 x 8192 true-colour
    // bitmap is 256 MB once decoded) while a broken header that claims gigabytes is still refused
    // before anything is allocated.
    return 512;
}

void TPicture::SetImage(const QImage &image)
{
    // One conversion at load time to the format the raster engine scales fastest.
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        image_ = image;
    else
        image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

static QString LoaderFormat(const QString &fileName)
{
    // The extension is the text after the last "." of the name, at most three characters.
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).left(3).toUpper();
    if (extension == QLatin1String("BMP"))
        return QStringLiteral("bmp");
    if (extension == QLatin1String("ICO"))
        return QStringLiteral("ico");
    return QString();
}

void TPicture::LoadFromFile(const QString &fileName)
{
    const QString format = LoaderFormat(fileName);
    if (format.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (%1)").arg(QFileInfo(fileName).fileName()));
    QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        throw EInOutError(QStringLiteral("Cannot open file %1: No such file").arg(fileName));
    QImageReader::setAllocationLimit(AllocationLimitMB());
    QImageReader reader(fileName, format.toLatin1());
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError || reader.error() == QImageReader::DeviceError)
            throw EInOutError(QStringLiteral("Cannot open file %1").arg(fileName));
        throw EInvalidGraphic(QStringLiteral("Invalid picture %1: %2").arg(fileName, reader.errorString()));
    }
    SetImage(image);
}

void TPicture::LoadFromResource(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Missing picture %1").arg(path));
    SetImage(image);
}
