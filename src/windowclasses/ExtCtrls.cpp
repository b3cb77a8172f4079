/*
 * Paints bevels, panels and pictures on plain Qt widgets, each paired with a control object that
 * holds the settings. The control's constructor creates the widget and then sets its owner
 * pointer, which painting follows without a null check, so the link must stand before the first
 * paint. Painting reads the control's fields afresh each time, so a setter that affects drawing
 * need only store its value and call update().
 */
#include "ExtCtrls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

namespace {
// A one-pixel-wide sunken or raised edge: the light side top-left for raised, bottom-right for lowered.
void DrawEdge(QPainter &painter, const QRect &rect, bool raised, const QPalette &palette)
{
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = raised ? light : dark;
    const QColor bottomRight = raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so this colour also takes the two corners both pairs share, bottom-left and
    // top-right.
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}
} // namespace

class BevelWidget : public QWidget {
public:
    using QWidget::QWidget;
    TBevel *owner = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        const bool raised = owner->style_ == bsRaised;
        if (owner->shape_ == bsFrame) {
            // An engraved (or embossed) frame: two edges, one pixel apart.
            DrawEdge(painter, r.adjusted(0, 0, -1, -1), raised, palette());
            DrawEdge(painter, r.adjusted(1, 1, 0, 0), !raised, palette());
        } else {
            DrawEdge(painter, r, raised, palette());
        }
    }
};

TBevel::TBevel(TWinControl *parent) : TControl(parent, new BevelWidget(HostOf(parent)))
{
    // The widget is made for the base constructor, before this object's own fields are
    // initialised; it is linked once they are.
    static_cast<BevelWidget *>(Widget())->owner = this;
    Widget()->setFocusPolicy(Qt::NoFocus);
    // Clicks pass through to what lies beneath, so a bevel around other controls does not block
    // them.
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetShape(TBevelShape shape)
{
    shape_ = shape;
    Widget()->update();
}

void TBevel::SetStyle(TBevelStyle style)
{
    style_ = style;
    Widget()->update();
}

class PanelWidget : public QWidget {
public:
    using QWidget::QWidget;
    TPanel *owner = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QRect r = rect().adjusted(0, 0, -1, -1);
        if (owner->outer_ != bvNone) {
            DrawEdge(painter, r, owner->outer_ == bvRaised, palette());
            // The inner edge moves in only when an outer one was drawn; alone, it takes the
            // outermost place.
            r.adjust(1, 1, -1, -1);
        }
        if (owner->inner_ != bvNone)
            DrawEdge(painter, r, owner->inner_ == bvRaised, palette());
        if (!owner->caption_.isEmpty())
            painter.drawText(rect(), Qt::AlignCenter, owner->caption_);
    }
};

TPanel::TPanel(TWinControl *parent) : TWinControl(parent, new PanelWidget(HostOf(parent)))
{
    static_cast<PanelWidget *>(Widget())->owner = this;
    Widget()->setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetBevelInner(TPanelBevel bevel)
{
    inner_ = bevel;
    Widget()->update();
}

void TPanel::SetBevelOuter(TPanelBevel bevel)
{
    outer_ = bevel;
    Widget()->update();
}

void TPanel::SetCaption(const QString &caption)
{
    caption_ = caption;
    Widget()->update();
}

class ImageWidget : public QWidget {
public:
    using QWidget::QWidget;
    TImage *owner = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QImage &image = owner->picture_.Image();
        if (image.isNull() || width() <= 0 || height() <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (!owner->stretch_) {
            // A larger picture gets a negative origin and loses both sides: 140 pixels in a width
            // of 100 start at -20, showing columns 20 to 119.
            const QPoint origin = owner->center_
                                      ? QPoint((width() - image.width()) / 2, (height() - image.height()) / 2)
                                      : QPoint(0, 0);
            const QRect exposed = event->rect() & QRect(origin, image.size());
            if (!exposed.isEmpty())
                painter.drawImage(exposed.topLeft(), image, exposed.translated(-origin));
            return;
        }
        // Map the exposed part back to whole picture pixels and draw just those, scaled.
        const QRect exposed = event->rect() & rect();
        const qint64 iw = image.width(), ih = image.height(), w = width(), h = height();
        // The start rounds down and the end rounds up, so partly exposed picture pixels are
        // included; right() is inclusive, hence the + 1. With 10 picture pixels across 30 and
        // columns 4 to 10 exposed, sx0 is 40 / 30 = 1 and sx1 is (110 + 29) / 30 = 4: pixels 1 to
        // 3.
        const qint64 sx0 = exposed.left() * iw / w;
        const qint64 sy0 = exposed.top() * ih / h;
        const qint64 sx1 = qMin(iw, ((exposed.right() + 1) * iw + w - 1) / w);
        const qint64 sy1 = qMin(ih, ((exposed.bottom() + 1) * ih + h - 1) / h);
        if (sx1 <= sx0 || sy1 <= sy0)
            return;
        // The integer products are exact; only the quotients are fractions of a widget pixel.
        const auto ratio = [](qint64 numerator, qint64 denominator) {
            return double(numerator) / double(denominator);
        };
        // The target covers those picture pixels whole, in the example from 3 to 12, so a partial
        // repaint lines up with a full one. It can reach past the exposed part, hence the clip.
        const QRectF target(ratio(sx0 * w, iw), ratio(sy0 * h, ih), ratio((sx1 - sx0) * w, iw),
                            ratio((sy1 - sy0) * h, ih));
        const QRectF source{QPointF(double(sx0), double(sy0)), QPointF(double(sx1), double(sy1))};
        painter.setClipRect(exposed);
        painter.drawImage(target, image, source);
    }
};

namespace {
// A screen reader reads a picture control as an image (with the name its window gives it), not as
// an empty pane.
QAccessibleInterface *PictureAccessible(const QString &, QObject *object)
{
    // Qt offers the factory other objects too; null leaves them to their usual interface. The
    // class has no Q_OBJECT, so its meta-object name is just QWidget and only the C++ type tells
    // it apart.
    if (auto *widget = dynamic_cast<ImageWidget *>(object))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}
} // namespace

TImage::TImage(TWinControl *parent) : TControl(parent, new ImageWidget(HostOf(parent)))
{
    // A static initialiser runs once, so the first picture control installs the factory for all
    // later ones.
    static const bool pictureAccessibleInstalled = [] {
        QAccessible::installFactory(PictureAccessible);
        return true;
    }();
    Q_UNUSED(pictureAccessibleInstalled);
    static_cast<ImageWidget *>(Widget())->owner = this;
    Widget()->setFocusPolicy(Qt::NoFocus);
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::LoadFromFile(const QString &fileName)
{
    picture_.LoadFromFile(fileName);
    // Not reached if loading throws, so the bounds then stay as they were.
    PictureChanged();
}

void TImage::AssignPicture(const TPicture &picture)
{
    picture_.Assign(picture);
    PictureChanged();
}

void TImage::PictureChanged()
{
    // An empty picture keeps the old bounds instead of shrinking the control to nothing.
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    Widget()->update();
}

void TImage::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    // Switching it off leaves the control at its present size.
    if (autoSize)
        PictureChanged();
}

void TImage::SetStretch(bool stretch)
{
    stretch_ = stretch;
    Widget()->update();
}

void TImage::SetCenter(bool center)
{
    center_ = center;
    Widget()->update();
}
