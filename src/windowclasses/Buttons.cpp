/*
 * Draws a push button whose picture and caption are placed by hand, while the style supplies the
 * bevel, the caption's look and the focus frame. The setters store a value and ask for a repaint;
 * those that change the picture or its number of images first cut it anew into an enabled and a
 * disabled image. Painting reads these images, the margin and the spacing through the widget's
 * owner pointer, which the constructor sets.
 */
#include "Buttons.h"

#include "ColourKey.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

// A push button that draws its picture and caption at the described margin and spacing.
class BitButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;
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
        // The mnemonic marker takes no room on screen, so the width is measured without it; the
        // caption keeps it for drawItemText.
        shown.remove(QLatin1Char('&'));
        const int textWidth = metrics.horizontalAdvance(shown);
        const int glyphWidth = glyph.isNull() ? 0 : glyph.width();
        const int margin = owner ? owner->margin_ : -1;
        // Without a picture the spacing is 0, so a fixed margin puts the caption right at the
        // margin.
        const int spacing = glyph.isNull() ? 0 : (owner ? owner->spacing_ : 4);
        const QRect area = rect();
        const bool down = isDown() || isChecked();
        const int shift = down ? 1 : 0;

        int glyphLeft = 0;
        int textLeft = 0;
        // Picture, gap and caption are centred as one block: in a width of 100, a picture of 16, a
        // gap of 4 and a text of 40 make 60, so the picture starts at 20 and the text at 40.
        if (margin < 0) {
            const int gap = spacing < 0 ? 4 : spacing;
            const int total = glyphWidth + (glyphWidth && !shown.isEmpty() ? gap : 0) + textWidth;
            glyphLeft = (area.width() - total) / 2;
            textLeft = glyphLeft + glyphWidth + (glyphWidth ? gap : 0);
        } else {
            glyphLeft = margin;
            const int rest = glyphLeft + glyphWidth;
            // With margin 8, picture 16 and text 36 in a width of 100, a negative spacing leaves
            // 76 from position 24, so the text starts at 44.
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
        // Runs after both the picture and the count are set, since the cut depends on both.
        PrepareGlyphImages();
        SetDefault(true);
        SetModalResult(mrOk);
    } else if (kind == bkCancel) {
        SetCaption(QStringLiteral("Cancel"));
        glyph_.LoadFromResource(QStringLiteral(":/buttons/cancel.bmp"));
        numGlyphs_ = 2;
        PrepareGlyphImages();
        SetCancel(true);
        SetModalResult(mrCancel);
    }
    Widget()->update();
}

void TBitBtn::SetGlyph(const TPicture &glyph)
{
    glyph_ = glyph;
    PrepareGlyphImages();
    Widget()->update();
}

void TBitBtn::SetNumGlyphs(int count)
{
    numGlyphs_ = qMax(1, count);
    PrepareGlyphImages();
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
    return enabled ? enabledGlyph_ : disabledGlyph_;
}

void TBitBtn::PrepareGlyphImages()
{
    // The whole picture is keyed by its own bottom-left pixel, so both states lose the same colour.
    const QImage whole = WithColourKeyTransparent(glyph_.Image());
    // The count is at least 1, so the division holds. A picture 32 wide with two images gives 16
    // each, the disabled one starting at 16.
    const int width = whole.width() / numGlyphs_;
    enabledGlyph_ = whole.copy(0, 0, width, whole.height());
    disabledGlyph_ = numGlyphs_ > 1 ? whole.copy(width, 0, width, whole.height()) : enabledGlyph_;
}
