#include "Application.h"

#include "base/SysUtils.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

TApplication *Application = nullptr;

namespace {
// The session manager ends the program with a Quit event to the application. The program's own end
// (TApplication::Terminate) quits with one as well; any other one is the session's end and runs
// `endSession` in place of Qt's own handling, which would close the windows one by one and let a
// refusing close handler keep the program alive.
class TSessionQuitWatch : public QObject {
public:
    TSessionQuitWatch(std::function<bool()> ending, std::function<void()> endSession)
        : ending_(std::move(ending)), endSession_(std::move(endSession))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit || ending_())
            return false;
        endSession_();
        return true;
    }

private:
    std::function<bool()> ending_;
    std::function<void()> endSession_;
};

// The termination signals reach the event loop through a pipe: the handler only writes a byte.
int terminationLine[2] = {-1, -1};

void TerminationSignalArrived(int)
{
    const int saved = errno;
    const char signalled = 's';
    (void)!::write(terminationLine[1], &signalled, 1);
    errno = saved;
}

// Reads the termination line and runs `end` once a signal has come.
class TTerminationWatch : public QObject {
public:
    explicit TTerminationWatch(std::function<void()> end)
        : notifier_(terminationLine[0], QSocketNotifier::Read), end_(std::move(end))
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] {
            char signalled[16];
            while (::read(terminationLine[0], signalled, sizeof signalled) > 0) {
            }
            end_();
        });
    }

private:
    QSocketNotifier notifier_;
    std::function<void()> end_;
};

// What a handler raised, in the words the error box gives it; nothing when it raised nothing.
std::optional<QString> FailureOf(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Exception &error) {
        return error.Message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
    return std::nullopt;
}
} // namespace

// The window classes' own pictures (the OK and Cancel glyphs, the file-kind glyphs) are compiled into this
// static library, and Qt registers the resources of a static library only when asked to.
static void RegisterLayerPictures()
{
    Q_INIT_RESOURCE(window_classes_pictures);
}

TApplication::TApplication()
{
    static const bool registered = (RegisterLayerPictures(), true);
    (void)registered;
    Application = this;
    TForm::SetKeeper(this);
    if (!qApp)
        return;
    sessionSave_ =
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [this](QSessionManager &manager) {
            // The program keeps no session state to come back to and takes no session argument:
            // it is not restarted with the session.
            manager.setRestartHint(QSessionManager::RestartNever);
            const QString failure = SaveForSession();
            if (failure.isEmpty())
                return;
            // A box needs the session manager's leave, asked only now
            // and handed back after the box.
            if (manager.allowsErrorInteraction()) {
                ShowException(failure);
                manager.release();
            } else {
                qWarning("%s", qPrintable(failure));
            }
        });
    sessionEnd_ =
        std::make_unique<TSessionQuitWatch>([this] { return terminated_; }, [this] { EndSession(); });
    qApp->installEventFilter(sessionEnd_.get());
}

TApplication::~TApplication()
{
    QObject::disconnect(sessionSave_);
    sessionEnd_.reset();
    DestroyForms();
    if (Application == this)
        Application = nullptr;
    if (TForm::Keeper() == this)
        TForm::SetKeeper(nullptr);
}

QString TApplication::ExeName() const
{
    return QCoreApplication::applicationFilePath();
}

void TApplication::Register(TForm *form)
{
    forms_.push_back(form);
    if (!mainForm_) {
        mainForm_ = form;
        form->ApplyWindowKind();
    }
    form->EndConstruction();
    form->Fire(form->OnCreate);
}

void TApplication::ShowMainForm()
{
    if (mainForm_)
        mainForm_->Show();
}

int TApplication::Run()
{
    terminated_ = false;
    ShowMainForm();
    if (!terminated_)
        QApplication::exec();
    return 0;
}

void TApplication::Terminate()
{
    terminated_ = true;
    for (TForm *form : forms_)
        form->Widget()->hide();
    // A modal window's loop ends too, without an answer (its ShowModal returns mrNone).
    for (TForm *form : modalStack_)
        form->EndModalLoop();
    QCoreApplication::quit();
}

QString TApplication::SaveForSession()
{
    if (terminated_ || !mainForm_)
        return QString();
    return FailureOf([this] { mainForm_->RunCloseHandler(); }).value_or(QString());
}

void TApplication::EndSession()
{
    if (terminated_ || !mainForm_)
        return;
    const QString failure = SaveForSession();
    if (!failure.isEmpty())
        qWarning("%s", qPrintable(failure));
    Terminate();
}

void TApplication::EndAtTerminationSignals()
{
    if (!qApp || signalEnd_)
        return;
    if (terminationLine[0] < 0 && ::pipe2(terminationLine, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalEnd_ = std::make_unique<TTerminationWatch>([this] { EndSession(); });
    struct sigaction action {};
    action.sa_handler = TerminationSignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void TApplication::Dispatch(const std::function<void()> &handler)
{
    if (const std::optional<QString> failure = FailureOf(handler))
        ShowException(*failure);
}

void TApplication::ShowException(const QString &message)
{
    QString text = message;
    if (!text.endsWith('.'))
        text += '.';
    ShowBox(TBoxRequest{title_, text, TMsgDlgType::mtError});
}

int TApplication::ShowBox(const TBoxRequest &request)
{
    ++openBoxes_;
    struct Closed {
        int &boxes;
        ~Closed() { --boxes; }
    } closed{openBoxes_};
    if (boxSeam_)
        return boxSeam_(request);
    QMessageBox box;
    box.setWindowTitle(request.caption);
    // Plain text always: a box may hold what an outside program wrote, which is no markup of ours.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    switch (request.type) {
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    // Plain buttons, as on every box of the platform: no picture from the style.
    QList<QPushButton *> pushButtons;
    if (request.buttons.isEmpty()) {
        box.setStandardButtons(QMessageBox::Ok);
        pushButtons << qobject_cast<QPushButton *>(box.button(QMessageBox::Ok));
    }
    for (const TBoxButton &button : request.buttons)
        pushButtons << box.addButton(button.caption, QMessageBox::AcceptRole);
    for (QPushButton *pushButton : pushButtons)
        pushButton->setIcon(QIcon());
    box.setDefaultButton(pushButtons.last());
    box.setEscapeButton(pushButtons.last());
    QTimer outdatedWatch;
    if (request.outdated) {
        QObject::connect(&outdatedWatch, &QTimer::timeout, &box, [&box, &request, &pushButtons] {
            if (request.outdated())
                pushButtons.last()->click();
        });
        outdatedWatch.start(200);
    }
    // Centred on the screen once it has its real size: Qt would place it while still larger.
    box.show();
    if (QScreen *screen = box.screen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    if (request.buttons.isEmpty())
        return mrOk;
    const qsizetype pressed = pushButtons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    return pressed < 0 ? request.buttons.last().result : request.buttons.at(pressed).result;
}

void TApplication::FormActivated(TForm *form)
{
    if (!form || !form->Widget()->isVisible())
        return;
    // The window manager confirms an activation that the window classes have already given: however late it
    // comes, and whatever became active since, it changes nothing. Otherwise the user chose a
    // window: what they still waited for has been overtaken.
    if (!expectedActivations_.Confirm(form))
        MakeActive(form);
}

void TApplication::ExpectActivation(TForm *form)
{
    if (WindowPlacement::WindowManaged())
        expectedActivations_.Expect(form);
}

void TApplication::FormShown(TForm *form)
{
    ExpectActivation(form);
    MakeActive(form);
}

void TApplication::MakeActive(TForm *form)
{
    // A window that is not shown, a box in front, or a window behind the modal one do not count;
    // neither does the program getting the focus back from another program (nothing changed).
    if (!form || !form->Widget()->isVisible() || openBoxes_ > 0 || form == activeForm_)
        return;
    if (!modalStack_.empty() && modalStack_.back() != form)
        return;
    activeForm_ = form;
    form->Fire(form->OnActivate);
}

void TApplication::FormMinimisedOrRestored(TForm *form)
{
    // A modal window minimised on its own would leave its blocked owner on the screen with nothing
    // to bring the window back: the two go down and come back together.
    if (modalStack_.empty() || !mainForm_)
        return;
    QWidget *mainWindow = mainForm_->Widget();
    const bool minimised = form->Widget()->isMinimized();
    const bool modal = std::find(modalStack_.begin(), modalStack_.end(), form) != modalStack_.end();
    if (modal && minimised && !mainWindow->isMinimized()) {
        mainWindow->showMinimized();
    } else if (!minimised && (modal || form == mainForm_)) {
        if (mainWindow->isMinimized())
            mainWindow->showNormal();
        for (TForm *open : modalStack_)
            if (open->Widget()->isMinimized())
                open->Widget()->showNormal();
        modalStack_.back()->Widget()->raise();
        modalStack_.back()->Widget()->activateWindow();
    }
}

void TApplication::ModalStarted(TForm *form)
{
    modalStack_.push_back(form);
}

void TApplication::ModalShown(TForm *form)
{
    if (modalSeam_)
        modalSeam_(form);
}

void TApplication::ModalEnded(TForm *form, TForm *previous)
{
    modalStack_.erase(std::remove(modalStack_.begin(), modalStack_.end(), form), modalStack_.end());
    // The window that showed the dialog becomes active again without its activation handler; the
    // window manager's activation of it, which may come at any later moment, changes nothing.
    expectedActivations_.Forget(form);
    activeForm_ = previous;
    if (previous && previous->Widget()->isVisible()) {
        previous->Widget()->activateWindow();
        ExpectActivation(previous);
    }
}

void TApplication::FormHidden(TForm *form)
{
    expectedActivations_.Forget(form);
    if (form != activeForm_ || form->Modal() || terminated_)
        return;
    // Hiding the active window hands the activation to the main window, as the windowing system would.
    activeForm_ = nullptr;
    if (mainForm_ && mainForm_ != form && mainForm_->Widget()->isVisible()) {
        mainForm_->Widget()->activateWindow();
        ExpectActivation(mainForm_);
        MakeActive(mainForm_);
    }
}

void TApplication::DestroyForms()
{
    for (TForm *form : forms_)
        form->BeginDestruction();
    while (!forms_.empty()) {
        delete forms_.back();
        forms_.pop_back();
    }
    mainForm_ = nullptr;
    activeForm_ = nullptr;
    modalStack_.clear();
    expectedActivations_.Clear();
}

int MessageDlg(const QString &text, TMsgDlgType type)
{
    static const char *const titles[] = {"Warning", "Error", "Confirm"};
    return Application->ShowBox(TBoxRequest{QString::fromLatin1(titles[int(type)]), text, type});
}
