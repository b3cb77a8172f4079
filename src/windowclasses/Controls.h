#pragma once
// The base of every control: place and size, visibility, enabled state, hint, font, tab order, and
// the one path by which a control raises its events.

#include "Graphics.h"

#include <QChar>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TControl;
class TWinControl;

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *sender)>;
// A key handler gets the typed character and may replace it; the character 0 swallows the key.
using TKeyPressEvent = std::function<void(TObject *sender, QChar &key)>;

namespace Keys {
constexpr char16_t Enter = 13;
constexpr char16_t Escape = 27;
} // namespace Keys

// How a modal window ended: by its OK or its Cancel button (the window's close button counts as
// Cancel), or not yet; a box's Abort and Ignore buttons (stop what runs, or let it run), and the Yes
// and No of a window that offers two ways on.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// What a control needs of the window it sits in. The window implements it, so that a control knows
// its window by this much alone and the window class can stand above the controls.
class TControlWindow {
public:
    // Takes the control into the window's keeping: the window destroys it.
    virtual void Adopt(TControl *control) = 0;
    // A control of the window was moved, resized, shown or hidden: the window's scroll range follows.
    virtual void ControlMoved() = 0;
    // Whether the window's events fire: not while it is built from its description or destroyed.
    virtual bool EventsEnabled() const = 0;
    // Runs an event handler through the program's one dispatch, which shows what escapes it.
    virtual void Dispatch(const std::function<void()> &handler) = 0;
    // The window's own key handler when it sees every key before its controls (KeyPreview), else none.
    virtual const TKeyPressEvent *KeyPreviewHandler() const = 0;
    // Enter and Esc that no control used: the window's default or cancel button takes them.
    virtual bool PressDialogKey(char16_t key) = 0;
    // The buttons marked as the window's default (Enter) and cancel (Esc) button.
    virtual void SetDefaultButton(TControl *button) = 0;
    virtual void SetCancelButton(TControl *button) = 0;
    // Whether the window is shown modally, and ending it so with a result.
    virtual bool Modal() const = 0;
    virtual void SetModalResult(int result) = 0;

protected:
    TControlWindow() = default;
    ~TControlWindow() = default;
    TControlWindow(const TControlWindow &) = default;
    TControlWindow &operator=(const TControlWindow &) = default;
};

class TControl : public TObject {
public:
    TControl(TWinControl *parent, QWidget *widget);
    ~TControl() override;
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;

    QWidget *Widget() const { return widget_; }
    // The widget in which a control of this parent is made (none for a window).
    static QWidget *HostOf(TWinControl *parent);
    TWinControl *Parent() const { return parent_; }
    // The window the control sits in; the window itself for a window.
    TControlWindow *Form() const { return form_; }

    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetWidth(int width);
    void SetHeight(int height);

    virtual bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Whether the control and all its parents are visible and enabled, so that it can take input.
    bool CanFocus() const;

    QString Hint() const { return hint_; }
    // Sets the hint and shows it when the mouse rests on the control.
    void SetHint(const QString &hint);

    const TFont &Font() const { return font_; }
    virtual void SetFont(const TFont &font);

    // The place in the tab order among the controls of the same parent; -1 takes no focus.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabOrder_ >= 0; }

    void SetFocus();
    bool Focused() const;

    // The name a screen reader reads for the control where neither its caption nor a label gives
    // one (a label's focus control takes the label's caption, see TLabel).
    virtual void SetAccessibleName(const QString &name) { widget_->setAccessibleName(name); }
    // For a control that is never shown and only holds something for the program (a picture, say):
    // it takes no focus, and a screen reader does not meet it. Such a control sits in its window.
    void HideFromUsers();
    static bool HiddenFromUsers(const QWidget *widget);

    TKeyPressEvent OnKeyPress;

    // Called once, when the window first comes up, before it is drawn: a control that shows what it
    // reads (a directory, say) reads it here, not while the window is built from its description.
    virtual void CreateHandle() {}
    // The control's answer to Enter and Esc once the key handlers let the key through: a button
    // presses itself. Returns whether the key was used.
    virtual bool WantsKey(char16_t) { return false; }
    // Presses the control as a click would; the window does this to its default and cancel buttons,
    // so it needs to know no kind of control. Most controls do nothing.
    virtual void Click() {}

protected:
    // Only the window itself is its own form; it names itself once it is constructed.
    void SetOwnForm(TControlWindow *form) { form_ = form; }
    // Raises an event through the application's one dispatch. Events are silent while the window
    // is being built from its description and while it is being destroyed.
    void Fire(const TNotifyEvent &event);
    void FireKey(const TKeyPressEvent &event, QChar &key);
    bool EventsEnabled() const;
    // Routes the key presses of another widget (such as the text field of a combo box) like the
    // control's own.
    void RouteKeysOf(QWidget *widget);
    // The font applied to the widget and all its children.
    void ApplyFont();

private:
    friend class KeyRouter;
    bool HandleKeyPress(QWidget *target, class QKeyEvent *event);

    TWinControl *parent_;
    TControlWindow *form_;
    QPointer<QWidget> widget_;
    bool visible_ = true;
    bool enabled_ = true;
    QString hint_;
    TFont font_;
    int tabOrder_ = -1;
    QObject *keyRouter_ = nullptr;
};

// A control that holds other controls: the window, panels and group boxes.
class TWinControl : public TControl {
public:
    TWinControl(TWinControl *parent, QWidget *widget);

    // The widget in which the child controls are placed, at positions relative to its top-left.
    virtual QWidget *ClientWidget() const { return Widget(); }
    const std::vector<TControl *> &Controls() const { return children_; }

private:
    friend class TControl;
    std::vector<TControl *> children_;
};
