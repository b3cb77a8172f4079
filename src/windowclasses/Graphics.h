#pragma once
// Fonts and pictures of the platform.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

// A font as the window descriptions give it: a face name, a character height in pixels (negative,
// as the descriptions write it), bold or not, and a colour.
struct TFont {
    // The system's window-text colour, which the descriptions show as black: the text of the user's
    // palette, which stays readable on the palette's window and button colours, dark ones too.
    static QColor WindowText() { return QColor(); }

    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -11;
    bool Bold = false;
    QColor Color = WindowText();

    static TFont SansSerif(int height, bool bold, QColor color = WindowText())
    {
        return TFont{QStringLiteral("MS Sans Serif"), height, bold, color};
    }
    static TFont System(int height = -13)
    {
        return TFont{QStringLiteral("System"), height, false, WindowText()};
    }

    bool operator==(const TFont &other) const
    {
        return Name == other.Name && Height == other.Height && Bold == other.Bold && Color == other.Color;
    }
    bool operator!=(const TFont &other) const { return !(*this == other); }

    // The face on this machine that stands for the described one.
    QFont ToQFont() const;
};

// A picture held by a picture control or a button. Loading picks the loader by the file name's
// extension ("BMP", "ICO"; "WMF" names a kind without a loader here), never by the content; a failed
// load raises EInvalidGraphic or EInOutError and leaves the picture as it was.
class TPicture {
public:
    TPicture() = default;
    explicit TPicture(const QImage &image) { SetImage(image); }
    // A picture of width x height opaque pixels given as 0xFFrrggbb, top row first.
    static TPicture FromPixels(int width, int height, const std::vector<uint32_t> &pixels);

    void LoadFromFile(const QString &fileName);
    // Loads one of the program's own pictures (a resource path such as ":/pictures/placeholder.bmp").
    void LoadFromResource(const QString &path);
    void Assign(const TPicture &other) { image_ = other.image_; }
    void Clear() { image_ = QImage(); }

    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    const QImage &Image() const { return image_; }
    // Takes the picture, converted once to the format the painting code scales fast.
    void SetImage(QImage image);

    // The largest picture, in megabytes of decoded pixels, that LoadFromFile accepts.
    static int AllocationLimitMB();

private:
    QImage image_;
};
