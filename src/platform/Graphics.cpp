#include "Graphics.h"

#include "SysUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>

QFont TFont::ToQFont() const
{
    // Neither face of the old platform exists here; a sans-serif face with similar widths stands in.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(Height < 0 ? -Height : qMax(1, Height * 3 / 4));
    font.setBold(Bold);
    return font;
}

int TPicture::AllocationLimitMB()
{
    // Qt's own default (128 MB) would refuse a 6000 x 6000 true-colour bitmap, which the viewer must
    // show. The viewer's 16-bit sizes would allow 32767 x 32727 pixels, 4 GB once decoded, which no
    // header should be able to make us allocate. 512 MB holds an 11000 x 11000 picture at four
    // bytes a pixel, far more than any car picture, and the viewer keeps just that one decoded copy
    // (it scales while painting), so a picture at the limit costs the program 512 MB and no more.
    return 512;
}

void TPicture::SetImage(QImage image)
{
    // One conversion at load time to a format that the raster engine scales fast. Opaque pictures
    // stay 32-bit RGB, the others become premultiplied ARGB; both are drawn without another copy.
    const QImage::Format format = image.format();
    const bool fast = format == QImage::Format_Invalid || format == QImage::Format_RGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
    if (fast) {
        image_ = std::move(image);
        return;
    }
    const QImage::Format target =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // A picture that nothing else shares (a fresh load) is converted in place where Qt can.
    image_ = std::move(image).convertToFormat(target);
}

namespace {
// The loaders, chosen by the extension: the text after the last "." of the name, at most three
// characters, in upper case. The content never decides.
struct Loader {
    const char *extension;
    const char *qtFormat; // nullptr: a kind of picture that has no loader here
};
constexpr Loader Loaders[] = {{"BMP", "bmp"}, {"ICO", "ico"}, {"WMF", nullptr}};

QString Extension(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1).left(3).toUpper();
}

QByteArray LoaderFormat(const QString &fileName)
{
    const QString extension = Extension(fileName);
    for (const Loader &loader : Loaders) {
        if (extension != QLatin1String(loader.extension))
            continue;
        if (!loader.qtFormat)
            throw EInvalidGraphic(
                QStringLiteral("Cannot load %1: Windows metafiles cannot be shown").arg(fileName));
        return loader.qtFormat;
    }
    throw EInvalidGraphic(
        QStringLiteral("Unknown picture file extension (%1)").arg(QFileInfo(fileName).fileName()));
}

// Whether a picture of this size, decoded at four bytes a pixel, fits in the allocation limit.
bool FitsAllocationLimit(const QSize &size)
{
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    return bytes <= qint64(TPicture::AllocationLimitMB()) * 1024 * 1024;
}
} // namespace

void TPicture::LoadFromFile(const QString &fileName)
{
    const QByteArray format = LoaderFormat(fileName);
    QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        throw EInOutError(QStringLiteral("Cannot open file %1: No such file").arg(fileName));
    QImageReader::setAllocationLimit(AllocationLimitMB());
    QImageReader reader(fileName, format);
    // Without this, a missing loader (the icon loader is a plugin of Qt) would let Qt choose one by
    // the file's content.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && !FitsAllocationLimit(size))
        throw EInvalidGraphic(QStringLiteral("Picture %1 is too large: %2 x %3 pixels, more than %4 MB")
                                  .arg(fileName)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(AllocationLimitMB()));
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError || reader.error() == QImageReader::DeviceError)
            throw EInOutError(QStringLiteral("Cannot open file %1").arg(fileName));
        throw EInvalidGraphic(QStringLiteral("Invalid picture %1: %2").arg(fileName, reader.errorString()));
    }
    SetImage(std::move(image));
}

void TPicture::LoadFromResource(const QString &path)
{
    // Several buttons share a picture: each is decoded once and then shared.
    static QHash<QString, QImage> decoded;
    auto found = decoded.find(path);
    if (found == decoded.end()) {
        // The kind is named by the extension and nothing is guessed: guessing, even with a named
        // kind, asks (and so loads) every picture plugin of Qt first.
        QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
        reader.setAutoDetectImageFormat(false);
        found = decoded.insert(path, reader.read());
    }
    const QImage image = found.value();
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Missing picture %1").arg(path));
    SetImage(image);
}
