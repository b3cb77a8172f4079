#include "Forms.h"

#include "SysUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

TApplication *Application = nullptr;

namespace {
// Where a window manager frames the windows and reports their activations, at moments of its own.
// On the offscreen platform the layer's own placing and activation are all there is.
bool WindowManaged()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

bool Sizeable(const QWidget *window)
{
    return window->minimumSize() != window->maximumSize();
}

// The frame the window manager drew around the window, known only once it has framed it.
QMargins FrameMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() ? handle->frameMargins() : QMargins();
}

// The window manager draws the same frame around every window of a kind (fixed or sizeable), so
// the frame of the first one it framed tells how large the next one's will be before it is mapped.
QMargins &LearnedFrame(bool sizeable)
{
    static QMargins frames[2];
    return frames[sizeable ? 1 : 0];
}

QRect AvailableArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize FrameSize(const QSize &client, const QMargins &frame)
{
    return client.grownBy(frame);
}

QPoint CentredPlace(const QSize &frame)
{
    return AvailableArea().center() - QPoint(frame.width() / 2, frame.height() / 2);
}

// Moves a frame of that size just far enough to lie in the available area; a frame larger than
// the area keeps its top-left corner (the caption and the drag handle) inside.
QPoint FittedPlace(QPoint place, const QSize &frame)
{
    const QRect area = AvailableArea();
    if (area.isEmpty())
        return place;
    place.setX(qMax(area.left(), qMin(place.x(), area.right() + 1 - frame.width())));
    place.setY(qMax(area.top(), qMin(place.y(), area.bottom() + 1 - frame.height())));
    return place;
}

// Brings a window to the front where the windowing system knows a front (not off screen).
void Raise(QWidget *window)
{
    if (WindowManaged())
        window->raise();
}

// Runs `framed` once the window manager has framed the shown window. A window manager frames a new
// window within a few event rounds; one that draws no frame at all (or no window manager) is given
// up on after a while, and so is a window hidden before. The wait ends with the returned timer.
QTimer *WhenFramed(QWidget *window, std::function<void()> framed)
{
    constexpr int StepMs = 10;
    constexpr int Steps = 200;
    if (!WindowManaged())
        return nullptr;
    auto *wait = new QTimer(window);
    wait->setInterval(StepMs);
    QObject::connect(wait, &QTimer::timeout, window, [window, wait, framed, steps = 0]() mutable {
        if (!window->isVisible() || ++steps > Steps) {
            wait->deleteLater();
        } else if (!FrameMargins(window).isNull() && window->windowHandle()->isExposed()) {
            wait->deleteLater();
            framed();
        }
    });
    wait->start();
    return wait;
}

// Puts the frame of a framed window at the wanted place, and looks again a little later: a window
// manager still busy taking the window on may let a request pass, and Qt learns where the frame
// went only from the window manager's answer.
void SettleFrame(QWidget *window, const std::function<QPoint()> &wanted, int looks = 3)
{
    constexpr int LookAgainMs = 100;
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() || !handle)
        return;
    const QPoint place = wanted();
    if (handle->framePosition() == place)
        return;
    handle->setFramePosition(place);
    if (looks > 1)
        QTimer::singleShot(LookAgainMs, window,
                           [window, wanted, looks] { SettleFrame(window, wanted, looks - 1); });
}
} // namespace

// The top-level widget of a window: reports closing, activation, minimising, hiding and resizing to
// its form, and waits for the window manager's frame after each showing.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm *form) : form_(form) {}

    // After a showing: once the window manager has framed the window, its form places the frame.
    void WaitForFrame()
    {
        delete frameWait_;
        frameWait_ = WhenFramed(this, [this] { form_->FrameKnown(); });
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The window's own code decides: a secondary window only hides, the main one ends the program.
        event->ignore();
        form_->SystemClose();
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate && Application)
            Application->FormActivated(form_);
        return QWidget::event(event);
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && Application)
            Application->FormMinimisedOrRestored(form_);
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        if (!event->spontaneous()) {
            delete frameWait_;
            form_->WindowHidden();
        }
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        form_->WindowMoved();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        form_->UpdateScrollRange();
    }

private:
    TForm *form_;
    QPointer<QTimer> frameWait_;
};

// ---------------------------------------------------------------------------------------------
// TForm

TForm::TForm() : TWinControl(nullptr, new FormWindow(this))
{
    SetOwnForm(this);
    QWidget *window = Widget();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    scrollArea_ = new QScrollArea(window);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The scroll area is only the window's client area: Tab never stops on it.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(false);
    client_ = new QWidget;
    client_->setAutoFillBackground(false);
    scrollArea_->setWidget(client_);
    scrollArea_->viewport()->setAutoFillBackground(false);
    SetBorderStyle(bsSizeable);
    SetFont(TFont::System());
}

bool TForm::Visible() const
{
    return Widget()->isVisible();
}

TForm::~TForm()
{
    BeginDestruction();
    // The widgets go first, while the controls that their signals reach still exist.
    delete Widget();
    owned_.clear();
}

QWidget *TForm::ClientWidget() const
{
    return client_;
}
QWidget *TForm::Window() const
{
    return Widget();
}

void TForm::Adopt(TControl *control)
{
    owned_.emplace_back(control);
}

void TForm::SetCaption(const QString &caption)
{
    caption_ = caption;
    Widget()->setWindowTitle(caption);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    ApplyWindowKind();
    if (style == bsDialog)
        Widget()->setFixedSize(Widget()->size());
}

void TForm::ApplyWindowKind()
{
    // The main window is an ordinary top-level window: task bars and window switchers list it. The
    // secondary windows are its dialogs, kept above it and minimised with it by the window manager.
    const bool mainWindow = Application && Application->MainForm() == this;
    const Qt::WindowFlags flags = (mainWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                                  Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Widget()->windowFlags() == flags)
        return;
    const bool visible = Widget()->isVisible();
    Widget()->setWindowFlags(flags);
    if (visible)
        Widget()->show();
}

void TForm::AttachToMainWindow()
{
    TForm *mainForm = Application ? Application->MainForm() : nullptr;
    if (!mainForm || mainForm == this || !mainForm->Widget()->windowHandle())
        return;
    Widget()->winId();
    if (QWindow *handle = Widget()->windowHandle())
        handle->setTransientParent(mainForm->Widget()->windowHandle());
}

void TForm::SetScreenPlace(int left, int top)
{
    designedPlace_ = keptPlace_ = QPoint(left, top);
    Widget()->move(left, top);
}

QPoint TForm::ScreenPlace() const
{
    return Widget()->pos();
}

int TForm::ClientWidth() const
{
    return Widget()->width();
}
int TForm::ClientHeight() const
{
    return Widget()->height();
}
void TForm::SetClientWidth(int width)
{
    SetClientSize(width, ClientHeight());
}
void TForm::SetClientHeight(int height)
{
    SetClientSize(ClientWidth(), height);
}

void TForm::SetClientSize(int width, int height)
{
    requestedClientSize_ = QSize(qMax(0, width), qMax(0, height));
    // A window that the program resizes keeps the place of its frame, not of its client area, and
    // moves just far enough for the frame to fit the screen's available area: its caption never
    // leaves the screen.
    const bool framed = Widget()->isVisible() && WindowManaged() && !FrameMargins(Widget()).isNull();
    const QPoint framePlace = framed ? FramePlace() : QPoint();
    ApplyClientSize();
    if (framed)
        MoveFrameTo(FittedPlace(framePlace, FrameSize(Widget()->size(), FrameMargins(Widget()))));
}

void TForm::ApplyClientSize()
{
    const QSize size = requestedClientSize_;
    if (borderStyle_ == bsDialog) {
        Widget()->setFixedSize(size);
    } else {
        // A window grows no larger than the screen it is on, frame included, as the old windowing
        // system kept it; its scroll bars reach the rest. Some window managers and the offscreen
        // platform would let it grow to any size, with a backing store to match.
        if (QScreen *screen = Widget()->screen())
            Widget()->setMaximumSize(
                screen->availableGeometry().size().shrunkBy(WindowManaged() ? ExpectedFrame() : QMargins()));
        Widget()->resize(size);
    }
    scrollArea_->setGeometry(0, 0, Widget()->width(), Widget()->height());
    UpdateScrollRange();
}

QMargins TForm::ExpectedFrame() const
{
    const QMargins frame = FrameMargins(Widget());
    if (!frame.isNull())
        return frame;
    // A window of a kind not framed yet: most window managers draw nearly the same frame for both.
    const QMargins learned = LearnedFrame(Sizeable(Widget()));
    return learned.isNull() ? LearnedFrame(!Sizeable(Widget())) : learned;
}

void TForm::MoveFrameTo(const QPoint &place)
{
    // A shown window is moved by its frame, which the window manager places exactly; Qt's own idea
    // of the frame may lag behind the window manager's.
    QWindow *handle = Widget()->windowHandle();
    if (Widget()->isVisible() && handle && WindowManaged()) {
        handle->setFramePosition(place);
        frameMovingTo_ = place;
    } else {
        Widget()->move(place);
    }
}

QPoint TForm::FramePlace() const
{
    // Until the window manager reports the move asked for, Qt takes the asked frame place for the
    // client's: the asked place is the one to go by.
    if (frameMovingTo_)
        return *frameMovingTo_;
    const QWindow *handle = Widget()->windowHandle();
    return handle ? handle->framePosition() : Widget()->pos();
}

void TForm::WindowMoved()
{
    frameMovingTo_.reset();
}

void TForm::ControlMoved()
{
    UpdateScrollRange();
}

void TForm::UpdateScrollRange()
{
    if (!scrollArea_)
        return;
    scrollArea_->setGeometry(0, 0, Widget()->width(), Widget()->height());
    // What the visible controls cover, measured from the client area's origin.
    QSize extent(0, 0);
    for (TControl *control : Controls()) {
        if (!control->Visible())
            continue;
        const QRect r = control->Widget()->geometry();
        extent = extent.expandedTo(QSize(r.right() + 1, r.bottom() + 1));
    }
    // Every window scrolls (the old platform's default AutoScroll): the scroll bars appear as needed.
    QSize area = Widget()->size();
    const int barWidth = scrollArea_->verticalScrollBar()->sizeHint().width();
    const int barHeight = scrollArea_->horizontalScrollBar()->sizeHint().height();
    // A scroll bar takes room from the other direction, which may call for the other bar too.
    bool horizontal = false, vertical = false;
    for (int pass = 0; pass < 2; ++pass) {
        horizontal = extent.width() > area.width() - (vertical ? barWidth : 0);
        vertical = extent.height() > area.height() - (horizontal ? barHeight : 0);
    }
    area -= QSize(vertical ? barWidth : 0, horizontal ? barHeight : 0);
    client_->resize(extent.expandedTo(area.expandedTo(QSize(0, 0))));
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && modalLoop_) {
        Hide();
        modalLoop_->quit();
    }
}

void TForm::SetActiveControl(TControl *control)
{
    activeControl_ = control;
    if (Widget()->isVisible() && control)
        control->SetFocus();
}

TControl *TForm::ActiveControl() const
{
    QWidget *focus = Widget()->focusWidget();
    for (const auto &control : owned_)
        if (control->Widget() == focus || (focus && control->Widget()->isAncestorOf(focus)))
            return control.get();
    return activeControl_;
}

bool TForm::PressDialogKey(char16_t key)
{
    TControl *button = key == Keys::Enter ? defaultButton_ : key == Keys::Escape ? cancelButton_ : nullptr;
    if (!button || !button->CanFocus())
        return false;
    button->Click();
    return true;
}

void TForm::CreateHandles()
{
    if (handlesCreated_)
        return;
    handlesCreated_ = true;
    ApplyTabOrder();
    for (size_t i = 0; i < owned_.size(); ++i)
        owned_[i]->CreateHandle();
}

namespace {
void CollectTabChain(const TWinControl *parent, std::vector<QWidget *> &chain)
{
    std::vector<TControl *> children;
    for (TControl *child : parent->Controls())
        if (child->TabStop())
            children.push_back(child);
    std::stable_sort(children.begin(), children.end(),
                     [](const TControl *a, const TControl *b) { return a->TabOrder() < b->TabOrder(); });
    for (TControl *child : children) {
        if (auto *container = dynamic_cast<const TWinControl *>(child);
            container && !container->Controls().empty()) {
            if (child->Widget()->focusPolicy() != Qt::NoFocus)
                chain.push_back(child->Widget());
            CollectTabChain(container, chain);
        } else {
            chain.push_back(child->Widget());
        }
    }
}
} // namespace

void TForm::ApplyTabOrder()
{
    std::vector<QWidget *> chain;
    CollectTabChain(this, chain);
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TForm::PlaceForShowing()
{
    const bool firstShowing = !shownBefore_;
    shownBefore_ = true;
    if (position_ == poScreenCenter && (firstShowing || centerOnEveryShow_)) {
        placing_ = Placing::Centred;
    } else if (firstShowing) {
        placing_ = Placing::At;
        placeTarget_ = designedPlace_;
    } else {
        placing_ = Placing::At;
        placeTarget_ = WindowManaged() ? keptPlace_ : Widget()->pos();
    }
    // The frame this window will get is known only once the window manager has drawn it: until
    // then the place counts with the frame it drew around the program's windows before.
    const QPoint place = WantedFramePlace();
    Widget()->move(place);
    // A window shown before keeps a native window whose place Qt may hand on as the client's; the
    // frame's place is given to it as such.
    if (QWindow *handle = Widget()->windowHandle(); handle && WindowManaged())
        handle->setFramePosition(place);
}

QPoint TForm::WantedFramePlace() const
{
    const QSize frame = FrameSize(Widget()->size(), ExpectedFrame());
    const QPoint place = placing_ == Placing::Centred ? CentredPlace(frame) : placeTarget_;
    return WindowManaged() ? FittedPlace(place, frame) : place;
}

void TForm::ShowWindow()
{
    AttachToMainWindow();
    Widget()->show();
    // The focused control shows its focus mark whether the focus came by keyboard or by mouse, so
    // that Enter and Space act on what the user can see. (Qt starts each showing without the marks.)
    Widget()->setAttribute(Qt::WA_KeyboardFocusChange);
    static_cast<FormWindow *>(Widget())->WaitForFrame();
}

void TForm::FrameKnown()
{
    LearnedFrame(Sizeable(Widget())) = FrameMargins(Widget());
    // The frame may take room that the client area was given: the whole frame fits the screen.
    if (borderStyle_ != bsDialog && !requestedClientSize_.isEmpty())
        ApplyClientSize();
    frameMovingTo_.reset();
    SettleFrame(Widget(), [this] { return WantedFramePlace(); });
}

void TForm::WindowHidden()
{
    // What a later showing keeps is the place of the frame, where the user left it.
    keptPlace_ = !FrameMargins(Widget()).isNull() ? FramePlace() : Widget()->pos();
    frameMovingTo_.reset();
}

void TForm::Show()
{
    if (Widget()->isVisible()) {
        Raise(Widget());
        Widget()->activateWindow();
        return;
    }
    CreateHandles();
    Fire(OnShow);
    PlaceForShowing();
    ShowWindow();
    WindowShown();
}

void TForm::WindowShown()
{
    Raise(Widget());
    Widget()->activateWindow();
    if (activeControl_ && !Widget()->focusWidget())
        activeControl_->SetFocus();
    Application->ExpectActivation(this);
    Application->MakeActive(this);
}

void TForm::Hide()
{
    if (!Widget()->isVisible())
        return;
    Widget()->hide();
    Application->FormHidden(this);
}

void TForm::Close()
{
    if (Application->MainForm() == this) {
        Hide();
        Application->Terminate();
    } else if (modalLoop_) {
        SetModalResult(mrCancel);
    } else {
        Hide();
    }
}

void TForm::SystemClose()
{
    Close();
}

int TForm::ShowModal()
{
    if (modalLoop_)
        return mrNone;
    TForm *previous = Application->ActiveForm();
    modalResult_ = mrNone;
    Widget()->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    Application->ModalStarted(this);
    CreateHandles();
    Fire(OnShow);
    PlaceForShowing();
    ShowWindow();
    WindowShown();
    if (Application->modalSeam_)
        Application->modalSeam_(this);
    if (modalResult_ == mrNone)
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    Widget()->hide();
    Widget()->setWindowModality(Qt::NonModal);
    Application->ModalEnded(this, previous);
    return modalResult_;
}

// ---------------------------------------------------------------------------------------------
// TApplication

// The layer's own pictures (the OK and Cancel glyphs, the file-kind glyphs) are compiled into this
// static library, and Qt registers the resources of a static library only when asked to.
static void RegisterLayerPictures()
{
    Q_INIT_RESOURCE(platform_pictures);
}

TApplication::TApplication()
{
    static const bool registered = (RegisterLayerPictures(), true);
    (void)registered;
    Application = this;
}

TApplication::~TApplication()
{
    DestroyForms();
    if (Application == this)
        Application = nullptr;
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
    QCoreApplication::quit();
}

void TApplication::Dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Exception &error) {
        ShowException(error.Message());
    } catch (const std::exception &error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    }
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
    }
    box.setStandardButtons(QMessageBox::Ok);
    // A plain OK, as on every box of the platform: no picture from the style.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    // Centred on the screen once it has its real size: Qt would place it while still larger.
    box.show();
    if (QScreen *screen = box.screen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    return mrOk;
}

void TApplication::FormActivated(TForm *form)
{
    if (!form || !form->Widget()->isVisible())
        return;
    // The window manager confirms an activation that the layer has already given: however late it
    // comes, and whatever became active since, it changes nothing.
    const auto expired = [](const ExpectedActivation &expected) {
        return expected.since.hasExpired(ExpectedActivationLifetimeMs);
    };
    expectedActivations_.erase(
        std::remove_if(expectedActivations_.begin(), expectedActivations_.end(), expired),
        expectedActivations_.end());
    const auto expected = std::find_if(expectedActivations_.begin(), expectedActivations_.end(),
                                       [form](const ExpectedActivation &e) { return e.form == form; });
    if (expected != expectedActivations_.end()) {
        expectedActivations_.erase(expectedActivations_.begin(), expected + 1);
        return;
    }
    // The user chose a window: what the layer still waited for has been overtaken.
    expectedActivations_.clear();
    MakeActive(form);
}

void TApplication::ExpectActivation(TForm *form)
{
    if (!WindowManaged())
        return;
    if (!expectedActivations_.empty() && expectedActivations_.back().form == form) {
        expectedActivations_.back().since.start();
        return;
    }
    expectedActivations_.push_back(ExpectedActivation{form, QElapsedTimer()});
    expectedActivations_.back().since.start();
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

void TApplication::ModalEnded(TForm *form, TForm *previous)
{
    modalStack_.erase(std::remove(modalStack_.begin(), modalStack_.end(), form), modalStack_.end());
    // The window that showed the dialog becomes active again without its activation handler; the
    // window manager's activation of it, which may come at any later moment, changes nothing.
    RemoveExpectations(form);
    activeForm_ = previous;
    if (previous && previous->Widget()->isVisible()) {
        previous->Widget()->activateWindow();
        ExpectActivation(previous);
    }
}

void TApplication::FormHidden(TForm *form)
{
    RemoveExpectations(form);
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

void TApplication::RemoveExpectations(TForm *form)
{
    expectedActivations_.erase(std::remove_if(expectedActivations_.begin(), expectedActivations_.end(),
                                              [form](const ExpectedActivation &e) { return e.form == form; }),
                               expectedActivations_.end());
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
    expectedActivations_.clear();
}

int MessageDlg(const QString &text, TMsgDlgType type)
{
    static const char *const titles[] = {"Warning", "Error"};
    return Application->ShowBox(TBoxRequest{QString::fromLatin1(titles[int(type)]), text, type});
}
