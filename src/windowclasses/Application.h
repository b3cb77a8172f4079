#pragma once
// The application object and its boxes.
//
// The application names the program, creates the windows in order (the first is the main window),
// runs the event loop until the main window closes, tracks which window is active, and is the one
// place where errors that escape a handler are caught and shown. Every box of the program (the error
// box, MessageDlg) passes through one seam, which tests replace to read and answer the boxes.

#include "Forms.h"
#include "WindowPlacement.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// What a message box asks: the seam through which every box of the program passes.
enum class TMsgDlgType { mtWarning, mtError, mtConfirmation };
struct TBoxButton {
    QString caption;
    int result = mrOk;
};
struct TBoxRequest {
    TBoxRequest() = default;
    TBoxRequest(QString caption_, QString text_, TMsgDlgType type_ = TMsgDlgType::mtError,
                QList<TBoxButton> buttons_ = {}, std::function<bool()> outdated_ = {})
        : caption(std::move(caption_)), text(std::move(text_)), type(type_), buttons(std::move(buttons_)),
          outdated(std::move(outdated_))
    {
    }
    QString caption;
    QString text;
    TMsgDlgType type = TMsgDlgType::mtError;
    // The buttons, left to right; none: one OK. The last one is the default, and Esc or the box's
    // close answer it too.
    QList<TBoxButton> buttons;
    // Once this holds, the question is gone (what it asked about has ended): the box closes as by
    // its last button.
    std::function<bool()> outdated;
};
// Shows the box and returns the result of the button that closed it (mrOk for the one OK button).
using TBoxSeam = std::function<int(const TBoxRequest &)>;
// Told of every modal window once it is shown, before its loop runs: tests answer dialogs here.
using TModalSeam = std::function<void(TForm *)>;

class TApplication : private TFormKeeper {
public:
    // The first application object also registers the window classes' own pictures.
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
    TForm *MainForm() const override { return mainForm_; }
    const std::vector<TForm *> &Forms() const { return forms_; }

    // Shows the main window and dispatches events until it is closed; returns the exit code.
    int Run();
    // Shows the main window as Run does, without entering the loop (for tests and the picture tool).
    void ShowMainForm();
    void Terminate() override;
    bool Terminated() const { return terminated_; }
    // The session manager asks for the program's data (QGuiApplication's commitDataRequest): at the
    // session's end, and also for a save that ends nothing (a checkpoint, a logout that another
    // program cancels). The main window's close handler writes what a close writes, and the program
    // goes on. Returns what the handler raised (empty when nothing): the caller shows it in the error
    // box only where the session manager lets the program show one, so that no box holds up the
    // logout, and else writes it to standard error.
    QString SaveForSession();
    // The session ends (the session manager's Quit): the main window's close handler runs once more
    // and the program ends whatever it says; a failure goes to standard error, since no box may
    // appear any more.
    void EndSession();

    // SIGTERM, SIGHUP and SIGINT end the program as the session's end does (the main window's
    // close handler runs, the program ends), so that the program's own end runs too.
    void EndAtTerminationSignals();

    // The one dispatch: runs a handler and shows in the standard error box what escapes it.
    void Dispatch(const std::function<void()> &handler) override;
    void ShowException(const QString &message);

    // Every box of the program passes here; tests replace the seam to read and answer the boxes.
    int ShowBox(const TBoxRequest &request);
    void SetBoxSeam(TBoxSeam seam) { boxSeam_ = std::move(seam); }
    void SetModalSeam(TModalSeam seam) { modalSeam_ = std::move(seam); }

    TForm *ActiveForm() const override { return activeForm_; }
    // The window system reports that a window became active. Reports that only follow up what the
    // window classes themselves decided (the window shown, the window back from a modal one) change nothing,
    // however late the window manager sends them.
    void FormActivated(TForm *form) override;

    // Destroys all windows, last created first, without running any of their handlers.
    void DestroyForms();

private:
    void Register(TForm *form);
    void FormShown(TForm *form) override;
    void FormHidden(TForm *form) override;
    void FormMinimisedOrRestored(TForm *form) override;
    void ModalStarted(TForm *form) override;
    void ModalShown(TForm *form) override;
    void ModalEnded(TForm *form, TForm *previous) override;
    void MakeActive(TForm *form);
    // The window classes have made the form active; the window system's report of it is still to come.
    void ExpectActivation(TForm *form);

    QString title_;
    std::vector<TForm *> forms_;
    TForm *mainForm_ = nullptr;
    TForm *activeForm_ = nullptr;
    std::vector<TForm *> modalStack_;
    WindowPlacement::ExpectedActivations expectedActivations_;
    int openBoxes_ = 0;
    bool terminated_ = false;
    TBoxSeam boxSeam_;
    TModalSeam modalSeam_;
    QMetaObject::Connection sessionSave_;
    std::unique_ptr<QObject> sessionEnd_; // watches for the session manager's Quit
    std::unique_ptr<QObject> signalEnd_;  // watches for the termination signals
};

extern TApplication *Application;

// The platform's message box of the given type: its standard title, icon and one OK button.
int MessageDlg(const QString &text, TMsgDlgType type);
