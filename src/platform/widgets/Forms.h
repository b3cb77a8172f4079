#pragma once
// The application object and the window class.
//
// The application names the program, creates the windows in order (the first is the main window),
// runs the event loop until the main window closes, tracks which window is active, and is the one
// place where errors that escape a handler are caught and shown.

#include "Controls.h"

#include <QElapsedTimer>
#include <QList>
#include <QMargins>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QScrollArea;
class FormWindow;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };
enum TFormBorderStyle { bsSizeable, bsDialog };
// poDesigned: at the described place. poDefaultSizeOnly: at the described place with the windowing
// system's default size. poScreenCenter: centred on the screen the first time it is shown, later
// where it was left. Places are those of the window's frame, as the window manager draws it.
enum TPosition { poDesigned, poDefaultSizeOnly, poScreenCenter };

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;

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

    void Show();
    void Hide();
    // Hides a secondary window (a modal one ends with Cancel); closing the main window ends the program.
    void Close();
    int ShowModal();
    bool Modal() const { return modalLoop_ != nullptr; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    void SetActiveControl(TControl *control);
    TControl *ActiveControl() const;

    // Called by the buttons marked as the window's default (Enter) or cancel (Esc) button.
    void SetDefaultButton(TControl *button) { defaultButton_ = button; }
    void SetCancelButton(TControl *button) { cancelButton_ = button; }
    // Clicks the default button for Enter, the cancel button for Esc, when it can take input.
    bool PressDialogKey(char16_t key);

    // The window as Qt sees it, for the application, the picture tool and the tests.
    QWidget *Window() const;
    bool EventsEnabled() const { return eventsEnabled_; }

    // For the layer: a control of this window was made, moved, resized, shown or hidden.
    void Adopt(TControl *control);
    void ControlMoved();
    // Puts the tab chain in the order of the controls' tab orders (the description's order).
    void ApplyTabOrder();

private:
    friend class TApplication;
    friend class FormWindow;
    void EndConstruction() { eventsEnabled_ = true; }
    void BeginDestruction() { eventsEnabled_ = false; }
    void CreateHandles();
    void ApplyWindowKind();
    void AttachToMainWindow();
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

// What a message box asks: the seam through which every box of the program passes.
enum class TMsgDlgType { mtWarning, mtError };
struct TBoxRequest {
    QString caption;
    QString text;
    TMsgDlgType type = TMsgDlgType::mtError;
};
// Shows the box and returns the result of the button that closed it (mrOk for the one OK button).
using TBoxSeam = std::function<int(const TBoxRequest &)>;
// Told of every modal window once it is shown, before its loop runs: tests answer dialogs here.
using TModalSeam = std::function<void(TForm *)>;

class TApplication {
public:
    // The first application object also registers the layer's own pictures.
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    QString Title() const { return title_; }
    void SetTitle(const QString &title) { title_ = title; }
    // The full path of the running program's file, links resolved.
    QString ExeName() const;

    // Creates a window from its description, then runs its creation handler. The first window
    // created is the main window.
    template <class T> void CreateForm(T *&reference)
    {
        T *form = new T();
        reference = form;
        Register(form);
    }
    TForm *MainForm() const { return mainForm_; }
    const std::vector<TForm *> &Forms() const { return forms_; }

    // Shows the main window and dispatches events until it is closed; returns the exit code.
    int Run();
    // Shows the main window as Run does, without entering the loop (for tests and the picture tool).
    void ShowMainForm();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The one dispatch: runs a handler and shows in the standard error box what escapes it.
    void Dispatch(const std::function<void()> &handler);
    void ShowException(const QString &message);

    // Every box of the program passes here; tests replace the seam to read and answer the boxes.
    int ShowBox(const TBoxRequest &request);
    void SetBoxSeam(TBoxSeam seam) { boxSeam_ = std::move(seam); }
    void SetModalSeam(TModalSeam seam) { modalSeam_ = std::move(seam); }

    TForm *ActiveForm() const { return activeForm_; }
    // The window system reports that a window became active. Reports that only follow up what the
    // layer itself decided (the window shown, the window back from a modal one) change nothing,
    // however late the window manager sends them.
    void FormActivated(TForm *form);

    // Destroys all windows, last created first, without running any of their handlers.
    void DestroyForms();

private:
    friend class TForm;
    friend class FormWindow;
    void Register(TForm *form);
    void ModalStarted(TForm *form);
    void ModalEnded(TForm *form, TForm *previous);
    void FormHidden(TForm *form);
    void MakeActive(TForm *form);
    // The layer has made the form active; the window system's report of it is still to come.
    void ExpectActivation(TForm *form);
    void RemoveExpectations(TForm *form);
    void FormMinimisedOrRestored(TForm *form);

    QString title_;
    std::vector<TForm *> forms_;
    TForm *mainForm_ = nullptr;
    TForm *activeForm_ = nullptr;
    std::vector<TForm *> modalStack_;
    struct ExpectedActivation {
        TForm *form;
        QElapsedTimer since;
    };
    std::deque<ExpectedActivation> expectedActivations_;
    // A window manager that never confirms an activation (one it refused) holds up no later one.
    static constexpr qint64 ExpectedActivationLifetimeMs = 3000;
    int openBoxes_ = 0;
    bool terminated_ = false;
    TBoxSeam boxSeam_;
    TModalSeam modalSeam_;
};

extern TApplication *Application;

// The platform's message box of the given type: its standard title, icon and one OK button.
int MessageDlg(const QString &text, TMsgDlgType type);
