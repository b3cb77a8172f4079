#pragma once
// The window class: a top-level window holding its controls in a scrolling client area, placed as
// its description says, shown modelessly or modally, with its default and cancel buttons.
//
// A window knows the application that holds it only through TFormKeeper (below), which the
// application object implements, so that this class stands below the application.

#include "Controls.h"

#include <QMargins>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QScrollArea;
class FormWindow;
class FileDropCatcher;
class TForm;

// Files and folders dropped onto a window from a file manager, in the order given: the local path
// of each, or the address as it came (percent-encoded) for one that names no local file (a web
// address) or whose name is not UTF-8 (as a text it would name another file: see LocalFileBytes).
using TDropFilesEvent = std::function<void(TObject *sender, const QStringList &dropped)>;
// The name, in the system's bytes, that a dropped address of a local file gives: empty for another
// address.
QByteArray LocalFileBytes(const QString &address);

enum TFormBorderStyle { bsSizeable, bsDialog };
// poDesigned: at the described place. poDefaultSizeOnly: at the described place with the windowing
// system's default size. poScreenCenter: centred on the screen the first time it is shown, later
// where it was left. Places are those of the window's frame, as the window manager draws it.
enum TPosition { poDesigned, poDefaultSizeOnly, poScreenCenter };

// What a window needs of the application that holds the program's windows.
class TFormKeeper {
public:
    virtual TForm *MainForm() const = 0;
    virtual TForm *ActiveForm() const = 0;
    // The program's one dispatch: runs a handler and shows in the error box what escapes it.
    virtual void Dispatch(const std::function<void()> &handler) = 0;
    // The window was shown (and made active) or hidden by the program.
    virtual void FormShown(TForm *form) = 0;
    virtual void FormHidden(TForm *form) = 0;
    // The window system reports the window active, or minimised or restored.
    virtual void FormActivated(TForm *form) = 0;
    virtual void FormMinimisedOrRestored(TForm *form) = 0;
    // A modal loop begins, its window is up (before the loop runs), and it ended; `previous` was
    // the active window when it began.
    virtual void ModalStarted(TForm *form) = 0;
    virtual void ModalShown(TForm *form) = 0;
    virtual void ModalEnded(TForm *form, TForm *previous) = 0;
    // The main window was closed: the program ends.
    virtual void Terminate() = 0;

protected:
    TFormKeeper() = default;
    ~TFormKeeper() = default;
    TFormKeeper(const TFormKeeper &) = default;
    TFormKeeper &operator=(const TFormKeeper &) = default;
};

class TForm : public TWinControl, public TControlWindow {
public:
    TForm();
    ~TForm() override;

    // The application that holds every window; the application object names itself here.
    static TFormKeeper *Keeper();
    static void SetKeeper(TFormKeeper *keeper);

    QWidget *ClientWidget() const override;

    // Whether the window is shown (minimised counts as shown).
    bool Visible() const override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    void SetBorderStyle(TFormBorderStyle style);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetPosition(TPosition position) { position_ = position; }
    // Centres the window again at every showing, not only at the first.
    void SetCenterOnEveryShow(bool center) { centerOnEveryShow_ = center; }
    // The window's place on the screen: the top-left corner of its frame.
    void SetScreenPlace(int left, int top);
    QPoint ScreenPlace() const;

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    void SetClientSize(int width, int height);

    bool KeyPreview() const { return keyPreview_; }
    // With KeyPreview the window's OnKeyPress (the one every control has) sees each key typed in any
    // of its controls before that control does.
    void SetKeyPreview(bool preview) { keyPreview_ = preview; }
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    // Runs first whenever the window closes: by Close (a button of the program's), by the window
    // manager (the title-bar button, Alt+F4) and, for the main window, at the end of the desktop
    // session. A handler refuses the close by raising: the window stays open and the error goes on
    // to the caller (from the window manager: to the error box). At the session's end the program
    // ends all the same.
    TNotifyEvent OnClose;

    // Makes the window take what a file manager drops anywhere on it, on its controls as well (an
    // edit takes no file's name as text then), and hands it to the handler through the one
    // dispatch. Dragged text that names no file is left to the controls as ever.
    void SetOnDropFiles(TDropFilesEvent handler);

    // Shows the window beside the others (modelessly): an ordinary top-level window of its own.
    void Show();
    void Hide();
    // Runs OnClose, then hides a secondary window (a modal one ends with Cancel); closing the main
    // window ends the program.
    void Close();
    // Runs OnClose alone, as a close would (nothing while the window is built or destroyed); what the
    // handler raises goes to the caller.
    void RunCloseHandler();
    // Shows the window as a dialog of the main window and runs its loop until it ends; returns how.
    int ShowModal();
    // Leaves the running modal loop without an answer (ShowModal returns mrNone): the program ends.
    void EndModalLoop();
    bool Modal() const override { return modalLoop_ != nullptr; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) override;

    void SetActiveControl(TControl *control);
    TControl *ActiveControl() const;

    // Called by the buttons marked as the window's default (Enter) or cancel (Esc) button.
    void SetDefaultButton(TControl *button) override { defaultButton_ = button; }
    void SetCancelButton(TControl *button) override { cancelButton_ = button; }
    // Clicks the default button for Enter, the cancel button for Esc, when it can take input.
    bool PressDialogKey(char16_t key) override;

    // The window as Qt sees it, for the application, the picture tool and the tests.
    QWidget *Window() const;
    bool EventsEnabled() const override { return eventsEnabled_; }

    // For the controls: a control of this window was made, moved, resized, shown or hidden.
    void Adopt(TControl *control) override;
    void ControlMoved() override;
    void Dispatch(const std::function<void()> &handler) override;
    const TKeyPressEvent *KeyPreviewHandler() const override { return keyPreview_ ? &OnKeyPress : nullptr; }
    // Puts the tab chain in the order of the controls' tab orders (the description's order).
    void ApplyTabOrder();

private:
    friend class TApplication;
    friend class FormWindow;
    void EndConstruction() { eventsEnabled_ = true; }
    void BeginDestruction() { eventsEnabled_ = false; }
    void CreateHandles();
    void ApplyWindowKind();
    void ApplyOwner();
    void ShowWindow();
    void PlaceForShowing();
    QPoint WantedFramePlace() const;
    QMargins ExpectedFrame() const;
    void ApplyClientSize();
    void MoveFrameTo(const QPoint &place);
    QPoint FramePlace() const;
    void WindowMoved();
    void FrameKnown();
    void UpdateScrollRange();
    void SystemClose();
    void WindowShown();
    void WindowHidden();

    std::unique_ptr<FileDropCatcher> dropCatcher_;
    std::vector<std::unique_ptr<TControl>> owned_;
    QScrollArea *scrollArea_ = nullptr;
    QWidget *client_ = nullptr;
    QString caption_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    bool centerOnEveryShow_ = false;
    bool shownBefore_ = false;
    bool handlesCreated_ = false;
    bool keyPreview_ = false;
    bool eventsEnabled_ = false;
    // Shown modally (a dialog of the main window) rather than beside it; until its first showing a
    // secondary window counts as a dialog.
    bool dialogOfMainWindow_ = true;
    QPoint designedPlace_;
    // What the window's place follows at this showing, checked again once the frame is known.
    enum class Placing { Centred, At };
    Placing placing_ = Placing::At;
    QPoint placeTarget_;
    // Where the frame was when the window was last hidden, or where the program put it since.
    QPoint keptPlace_;
    std::optional<QPoint> frameMovingTo_;
    QSize requestedClientSize_;
    int modalResult_ = mrNone;
    QEventLoop *modalLoop_ = nullptr;
    TControl *defaultButton_ = nullptr;
    TControl *cancelButton_ = nullptr;
    TControl *activeControl_ = nullptr;
};
