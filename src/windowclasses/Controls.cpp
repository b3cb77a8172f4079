#include "Controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

// Gives the control the first word on every key typed into its widgets, before the widget acts on
// it: the window's key preview, then the control's own handler, then Enter and Esc. So a handler can
// replace or swallow a character whatever kind of widget it was typed into.
class KeyRouter : public QObject {
public:
    KeyRouter(TControl *control, QObject *parent) : QObject(parent), control_(control) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return control_->HandleKeyPress(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    }

private:
    TControl *control_;
};

namespace {
// The character a key press types, as the key handlers receive it: Enter is 13, Esc 27,
// Backspace 8, the control characters those keys type; keys that type nothing (arrows, function
// keys, Tab) report nothing, so the handlers see only typing.
QChar TypedCharacter(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(Keys::Enter);
    case Qt::Key_Escape:
        return QChar(Keys::Escape);
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QChar();
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QChar();
    const QString text = event->text();
    return text.size() == 1 && text.at(0).isPrint() ? text.at(0) : QChar();
}
} // namespace

TControl::TControl(TWinControl *parent, QWidget *widget)
    : parent_(parent), form_(parent ? parent->Form() : nullptr), widget_(widget)
{
    if (parent_) {
        // Made in its place from the start: moving a widget to another parent costs a lot.
        if (widget_->parentWidget() != parent_->ClientWidget())
            widget_->setParent(parent_->ClientWidget());
        parent_->children_.push_back(this);
        font_ = parent_->Font();
        form_->Adopt(this);
    }
    keyRouter_ = new KeyRouter(this, widget_);
    widget_->installEventFilter(keyRouter_);
    // A control that keeps its parent's font gets it from Qt's own inheritance, which costs nothing.
    if (!parent_)
        ApplyFont();
}

TControl::~TControl() = default;

QWidget *TControl::HostOf(TWinControl *parent)
{
    return parent ? parent->ClientWidget() : nullptr;
}

void TControl::RouteKeysOf(QWidget *widget)
{
    widget->installEventFilter(keyRouter_);
}

bool TControl::HandleKeyPress(QWidget *target, QKeyEvent *event)
{
    QChar key = TypedCharacter(event);
    if (key.isNull() || !EventsEnabled())
        return false;
    const QChar typed = key;
    // The window's own keys reach its handler once, as its own (a window has no parent).
    if (const TKeyPressEvent *preview = form_->KeyPreviewHandler(); preview && parent_)
        FireKey(*preview, key);
    if (!key.isNull())
        FireKey(OnKeyPress, key);
    if (key.isNull())
        return true;
    if (key != typed) {
        // A handler replaced the character: the control receives the new one instead.
        QKeyEvent replaced(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
        target->removeEventFilter(keyRouter_);
        QCoreApplication::sendEvent(target, &replaced);
        target->installEventFilter(keyRouter_);
        return true;
    }
    if (key == QChar(Keys::Enter) || key == QChar(Keys::Escape))
        return WantsKey(key.unicode()) || form_->PressDialogKey(key.unicode());
    return false;
}

bool TControl::EventsEnabled() const
{
    return form_ && form_->EventsEnabled();
}

void TControl::Fire(const TNotifyEvent &event)
{
    if (event && EventsEnabled())
        form_->Dispatch([&] { event(this); });
}

void TControl::FireKey(const TKeyPressEvent &event, QChar &key)
{
    if (event && EventsEnabled())
        form_->Dispatch([&] { event(this, key); });
}

void TControl::ApplyFont()
{
    if (!widget_)
        return;
    widget_->setFont(font_.ToQFont());
    // The window-text colour is the palette's own: the text follows the user's palette.
    if (!font_.Color.isValid())
        return;
    // Any other colour of the font is the colour of enabled text; disabled text keeps the style's grey.
    QPalette palette = widget_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, font_.Color);
    widget_->setPalette(palette);
}

namespace {
const char *const HiddenFromUsersProperty = "hiddenFromUsers";
} // namespace

void TControl::HideFromUsers()
{
    widget_->setFocusPolicy(Qt::NoFocus);
    widget_->setProperty(HiddenFromUsersProperty, true);
}

bool TControl::HiddenFromUsers(const QWidget *widget)
{
    return widget->property(HiddenFromUsersProperty).toBool();
}

void TControl::SetFont(const TFont &font)
{
    font_ = font;
    ApplyFont();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    widget_->setGeometry(left, top, qMax(0, width), qMax(0, height));
    if (form_)
        form_->ControlMoved();
}

int TControl::Left() const
{
    return widget_->x();
}
int TControl::Top() const
{
    return widget_->y();
}
int TControl::Width() const
{
    return widget_->width();
}
int TControl::Height() const
{
    return widget_->height();
}
void TControl::SetWidth(int width)
{
    SetBounds(Left(), Top(), width, Height());
}
void TControl::SetHeight(int height)
{
    SetBounds(Left(), Top(), Width(), height);
}

void TControl::SetVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    // A child follows its own flag; the window shows and hides through Show and Close.
    if (parent_)
        widget_->setVisible(visible);
    if (form_)
        form_->ControlMoved();
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    widget_->setEnabled(enabled);
}

bool TControl::CanFocus() const
{
    for (const TControl *c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_)
            return false;
    return true;
}

void TControl::SetHint(const QString &hint)
{
    hint_ = hint;
    widget_->setToolTip(hint);
}

void TControl::SetFocus()
{
    if (widget_->focusPolicy() == Qt::NoFocus)
        return;
    widget_->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const
{
    return widget_->hasFocus();
}

TWinControl::TWinControl(TWinControl *parent, QWidget *widget) : TControl(parent, widget) {}
