#include "Graphics.h"

#include "BmpFile.h"
#include "base/SysUtils.h"
#include "files/FileIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

QFont TFont::ToQFont() const
{
    // The faces that the window descriptions name are Windows' own and missing here; a sans-serif face
    // with similar widths stands in, so that captions fit the places described for them.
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
    // It is the codec's size rule at four bytes a pixel, so the converter takes what the viewer shows.
    return int(imagefiles::kMaxPixels * 4 >> 20);
}

TPicture TPicture::FromPixels(int width, int height, const std::vector<uint32_t> &pixels)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull() || pixels.size() < size_t(width) * size_t(height))
        return TPicture();
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + size_t(y) * size_t(width), width,
                    reinterpret_cast<uint32_t *>(image.scanLine(y)));
    return TPicture(image);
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
    const qsizetype dot = name.lastIndexOf('.');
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

// Refuses a picture beyond the codec's size rule, which, decoded at four bytes a pixel, fills the
// allocation limit; worded as the converter words it.
void CheckAllocationLimit(const QString &fileName, quint64 width, quint64 height)
{
    if (!imagefiles::WithinMaxPixels(width, height))
        throw EInvalidGraphic(
            QStringLiteral("Picture %1 is too large: %2")
                .arg(fileName, QString::fromStdString(imagefiles::TooLargeReason(width, height))));
}

// What tells one state of a file from another: a rewrite, a replacement or a touch changes it.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool operator==(const FileIdentity &o) const
    {
        return known && o.known && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileIdentity IdentityOf(QFile &file)
{
    struct stat info {};
    FileIdentity identity;
    if (fstat(file.handle(), &info) != 0)
        return identity;
    identity.known = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return identity;
}

// Bitmaps decoded earlier that some picture still holds, each with the state of its file at the
// time: loading that unchanged file again (the preview's bitmap opened in the viewer) shares their
// pixels instead of decoding a second copy. An entry that only this list still holds is dropped.
class SharedBitmaps {
public:
    static QImage Find(const FileIdentity &identity)
    {
        DropUnused();
        for (const Entry &entry : Entries())
            if (entry.identity == identity)
                return entry.image;
        return QImage();
    }
    static void Keep(const FileIdentity &identity, const QImage &image)
    {
        DropUnused();
        if (identity.known)
            Entries().push_back(Entry{identity, image});
    }

private:
    struct Entry {
        FileIdentity identity;
        QImage image;
    };
    static std::vector<Entry> &Entries()
    {
        static std::vector<Entry> entries;
        return entries;
    }
    static void DropUnused()
    {
        std::vector<Entry> &entries = Entries();
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry &entry) { return entry.image.isDetached(); }),
                      entries.end());
    }
};

// Memory straight from the system, in huge pages where it offers them: filling a 5000 x 5000
// picture then takes some fifty page faults instead of twenty-five thousand, which on a busy
// machine cost more than the decoding itself. Given back to the system as a whole when freed.
struct SystemMemory {
    void *base = nullptr;
    size_t bytes = 0;

    static SystemMemory Map(size_t bytes)
    {
        void *base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return SystemMemory();
        madvise(base, bytes, MADV_HUGEPAGE);
        return SystemMemory{base, bytes};
    }
    void Unmap() const
    {
        if (base != nullptr)
            munmap(base, bytes);
    }
};

// The whole content of a bitmap file, read with one call into system memory. A file that shrinks
// meanwhile gives what it still holds.
class FileBytes {
public:
    FileBytes(const QString &fileName, QFile &file)
    {
        const qint64 size = file.size();
        // The codec's own limit: a bitmap within the size rule, with room for headers and palette.
        const quint64 limit = imagefiles::MaxBmpFileBytes();
        if (quint64(size) > limit)
            throw EInvalidGraphic(QStringLiteral("Picture %1 is too large: %2 bytes, more than %3 bytes")
                                      .arg(fileName)
                                      .arg(size)
                                      .arg(limit));
        memory_ = SystemMemory::Map(size_t(qMax<qint64>(size, 1)));
        if (memory_.base == nullptr)
            throw EInvalidGraphic(QStringLiteral("Not enough memory for picture %1").arg(fileName));
        const qint64 read = file.read(static_cast<char *>(memory_.base), size);
        if (read < 0) {
            memory_.Unmap();
            throw EInOutError(QStringLiteral("Cannot open file %1").arg(fileName));
        }
        size_ = size_t(read);
    }
    ~FileBytes() { memory_.Unmap(); }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    imagefiles::ByteView View() const { return {static_cast<const uint8_t *>(memory_.base), size_}; }

private:
    SystemMemory memory_;
    size_t size_ = 0;
};

// A 32-bit picture in system memory, given back when the last QImage sharing it is gone.
QImage MakeRgb32Picture(uint32_t width, uint32_t height)
{
    const size_t bytesPerLine = size_t(width) * 4;
    const SystemMemory memory = SystemMemory::Map(bytesPerLine * height);
    if (memory.base == nullptr)
        return QImage(int(width), int(height), QImage::Format_RGB32);
    auto release = [](void *owned) {
        auto *mapped = static_cast<SystemMemory *>(owned);
        mapped->Unmap();
        delete mapped;
    };
    return QImage(static_cast<uchar *>(memory.base), int(width), int(height), qsizetype(bytesPerLine),
                  QImage::Format_RGB32, release, new SystemMemory(memory));
}

// Decodes with the bitmap codec, straight into the 32-bit picture that is painted from.
QImage DecodeBitmap(const QString &fileName, const FileBytes &bytes)
{
    using namespace imagefiles;
    const ByteView view = bytes.View();
    const std::string name = fileName.toStdString();
    try {
        const BmpLayout layout = ReadBmpLayout(view, name, [&fileName](uint32_t width, uint32_t height) {
            CheckAllocationLimit(fileName, width, height);
        });
        QImage image = MakeRgb32Picture(layout.width, layout.height);
        if (image.isNull())
            throw EInvalidGraphic(QStringLiteral("Not enough memory for picture %1").arg(fileName));
        DecodeBmp(view, layout, name,
                  Rgb32Rows{reinterpret_cast<uint32_t *>(image.bits()), image.bytesPerLine() / 4});
        return image;
    } catch (const TruncatedBitmap &) {
        throw EInvalidGraphic(QStringLiteral("Picture %1 cannot be read: the file is cut off").arg(fileName));
    } catch (const ImageFileError &error) {
        // The codec's message starts with the name it was given.
        throw EInvalidGraphic(QStringLiteral("Invalid picture ") + QString::fromStdString(error.what()));
    }
}

QImage LoadBitmap(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EInOutError(QStringLiteral("Cannot open file %1").arg(fileName));
    const FileIdentity identity = IdentityOf(file);
    QImage image = SharedBitmaps::Find(identity);
    if (image.isNull()) {
        const FileBytes bytes(fileName, file);
        image = DecodeBitmap(fileName, bytes);
        SharedBitmaps::Keep(identity, image);
    }
    return image;
}

// The other kinds that have a loader go through Qt's readers, with the format named.
QImage LoadWithQt(const QString &fileName, const QByteArray &format)
{
    QImageReader::setAllocationLimit(TPicture::AllocationLimitMB());
    QImageReader reader(fileName, format);
    // Without this, a missing loader (the icon loader is a plugin of Qt) would let Qt choose one by
    // the file's content.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid())
        CheckAllocationLimit(fileName, quint64(qMax(0, size.width())), quint64(qMax(0, size.height())));
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError || reader.error() == QImageReader::DeviceError)
            throw EInOutError(QStringLiteral("Cannot open file %1").arg(fileName));
        throw EInvalidGraphic(QStringLiteral("Invalid picture %1: %2").arg(fileName, reader.errorString()));
    }
    return image;
}
} // namespace

void TPicture::LoadFromFile(const QString &fileName)
{
    const QByteArray format = LoaderFormat(fileName);
    if (!QFileInfo(fileName).isFile())
        throw EInOutError(QStringLiteral("Cannot open file %1: No such file").arg(fileName));
    SetImage(format == "bmp" ? LoadBitmap(fileName) : LoadWithQt(fileName, format));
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
