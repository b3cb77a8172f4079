/*
 * Draws push buttons that show a picture beside the caption. TBitBtn holds the picture, its count,
 * margin and spacing, and its setters store a value and ask the widget to repaint. The widget
 * reads those values back through its owner pointer on each paint, lets the style draw the bevel,
 * then places picture and caption itself. GlyphImage cuts the picture for the current enabled
 * state out of a strip.
 */
#include "Buttons.h"

#include "Forms.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

// A push button that draws its picture and caption at the described margin and spacing.
class BitButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Set by the TBitBtn constructor once the widget exists; until then painting falls back on no
    // picture and a centred caption.
    TBitBtn *owner = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

        const QImage glyph = owner ? owner->GlyphImage(isEnabled()) : QImage();
        const QString caption = text();
        const QFontMetrics metrics(font());
        QString shown = caption;
        shown.remove(QLatin1Char('&'));
        const int textWidth = metrics.horizontalAdvance(shown);
        const int glyphWidth = glyph.isNull() ? 0 : glyph.width();
        const int margin = owner ? owner->margin_ : -1;
        // Without a picture the spacing is 0, so a fixed margin puts the caption right at the
        // margin, even when spacing_ is negative.
        const int spacing = glyph.isNull() ? 0 : (owner ? owner->spacing_ : 4);
        const QRect area = rect();
        const bool down = isDown() || isChecked();
        const int shift = down ? 1 : 0;

        int glyphLeft = 0;
        int textLeft = 0;
        // A negative margin centres picture, gap and caption as one block: width 100, picture 16,
        // gap 4 and text 30 make 50, so the picture starts at 25 and the text at 45.
        if (margin < 0) {
            const int gap = spacing < 0 ? 4 : spacing;
            const int total = glyphWidth + (glyphWidth && !shown.isEmpty() ? gap : 0) + textWidth;
            glyphLeft = (area.width() - total) / 2;
            textLeft = glyphLeft + glyphWidth + (glyphWidth ? gap : 0);
        } else {
            glyphLeft = margin;
            const int rest = glyphLeft + glyphWidth;
            // Negative spacing centres the caption in the room right of the picture: margin 4,
            // picture 16, width 100 and text 30 give 20 + 50 / 2 = 45.
            textLeft = spacing < 0 ? rest + (area.width() - rest - textWidth) / 2 : rest + spacing;
        }
        if (!glyph.isNull())
            painter.drawImage(glyphLeft + shift, (area.height() - glyph.height()) / 2 + shift, glyph);
        QStyleOptionButton textOption = option;
        textOption.rect = QRect(textLeft + shift, shift, qMax(0, area.width() - textLeft), area.height());
        style()->drawItemText(&painter, textOption.rect,
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, option.palette,
                              isEnabled(), caption, QPalette::ButtonText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = area.adjusted(4, 4, -4, -4);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
};

TBitBtn::TBitBtn(TWinControl *parent) : TButton(parent, new BitButtonWidget(HostOf(parent)))
{
    static_cast<BitButtonWidget *>(Widget())->owner = this;
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    kind_ = kind;
    if (kind == bkOK) {
        SetCaption(QStringLiteral("OK"));
        glyph_.LoadFromResource(QStringLiteral(":/buttons/ok.bmp"));
        numGlyphs_ = 2;
        SetDefault(true);
        SetModalResult(mrOk);
    } else if (kind == bkCancel) {
        SetCaption(QStringLiteral("Cancel"));
        glyph_.LoadFromResource(QStringLiteral(":/buttons/cancel.bmp"));
        numGlyphs_ = 2;
        SetCancel(true);
        SetModalResult(mrCancel);
    }
    Widget()->update();
}

void TBitBtn::SetGlyph(const TPicture &glyph)
{
    glyph_ = glyph;
    Widget()->update();
}

void TBitBtn::SetNumGlyphs(int count)
{
    // At least 1, because GlyphImage divides by it.
    numGlyphs_ = qMax(1, count);
    Widget()->update();
}

void TBitBtn::SetMargin(int margin)
{
    margin_ = margin;
    Widget()->update();
}

void TBitBtn::SetSpacing(int spacing)
{
    spacing_ = spacing;
    Widget()->update();
}

QImage TBitBtn::GlyphImage(bool enabled) const
{
    if (glyph_.Empty())
        return QImage();
    const QImage &whole = glyph_.Image();
    const int width = whole.width() / numGlyphs_;
    // The second picture of the strip is the disabled one: a strip 32 wide with 2 pictures is
    // copied from x = 16.
    const int index = (!enabled && numGlyphs_ > 1) ? 1 : 0;
    QImage image = whole.copy(index * width, 0, width, whole.height()).convertToFormat(QImage::Format_ARGB32);
    // Taken from the whole strip, so its pictures share one transparent colour.
    const QRgb transparent = whole.pixel(0, whole.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}
