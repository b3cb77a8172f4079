#include "Forms.h"

#include "WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArrayView>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

using namespace WindowPlacement;

namespace {
TFormKeeper *keeper = nullptr;
} // namespace

TFormKeeper *TForm::Keeper()
{
    return keeper;
}

void TForm::SetKeeper(TFormKeeper *formKeeper)
{
    keeper = formKeeper;
}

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
        if (event->type() == QEvent::WindowActivate && keeper)
            keeper->FormActivated(form_);
        return QWidget::event(event);
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && keeper)
            keeper->FormMinimisedOrRestored(form_);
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

// The client area of a window. A screen reader meets its controls as its children, but for those
// hidden from users (TControl::HideFromUsers).
class FormClient : public QWidget {};

class FormClientAccessible : public QAccessibleWidget {
public:
    explicit FormClientAccessible(QWidget *client) : QAccessibleWidget(client, QAccessible::Client) {}

    int childCount() const override { return int(Reachable().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = Reachable();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(Reachable().indexOf(child->object())) : -1;
    }

private:
    QList<QWidget *> Reachable() const
    {
        QList<QWidget *> reachable;
        for (QObject *object : widget()->children())
            if (auto *child = qobject_cast<QWidget *>(object);
                child && !child->isWindow() && !TControl::HiddenFromUsers(child))
                reachable << child;
        return reachable;
    }
};

namespace {
QAccessibleInterface *FormClientAccessibleFor(const QString &, QObject *object)
{
    if (auto *client = dynamic_cast<FormClient *>(object))
        return new FormClientAccessible(client);
    return nullptr;
}
} // namespace

// Catches the drags of files onto one window before the widget under the mouse sees them: a file
// dropped on an edit or a list is meant for the window, as everywhere else on it.
class FileDropCatcher : public QObject {
public:
    FileDropCatcher(TForm *form, TDropFilesEvent handler) : form_(form), handler_(std::move(handler))
    {
        qApp->installEventFilter(this);
    }
    ~FileDropCatcher() override { qApp->removeEventFilter(this); }
    FileDropCatcher(const FileDropCatcher &) = delete;
    FileDropCatcher &operator=(const FileDropCatcher &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *drop = static_cast<QDropEvent *>(event);
        if (!widget || widget->window() != form_->Window() || !drop->mimeData()->hasUrls())
            return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            Dropped(drop->mimeData()->urls());
        return true;
    }

private:
    void Dropped(const QList<QUrl> &urls)
    {
        QStringList dropped;
        for (const QUrl &url : urls) {
            // A name that is not UTF-8 has no text of its own: its odd bytes would turn into U+FFFD,
            // perhaps the name of a look-alike beside it.
            const bool named = url.isLocalFile() &&
                               QByteArrayView(LocalFileBytes(url.toString(QUrl::FullyEncoded))).isValidUtf8();
            dropped << (named ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
        }
        // The drag ends first: a box the handler shows does not hold up the file manager.
        QTimer::singleShot(0, form_->Window(), [this, dropped] {
            form_->Dispatch([this, &dropped] { handler_(form_, dropped); });
        });
    }

    TForm *form_;
    TDropFilesEvent handler_;
};

QByteArray LocalFileBytes(const QString &address)
{
    const QUrl url(address);
    return url.isLocalFile() ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                             : QByteArray();
}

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
    static const bool clientAccessibleInstalled = [] {
        QAccessible::installFactory(FormClientAccessibleFor);
        return true;
    }();
    Q_UNUSED(clientAccessibleInstalled);
    client_ = new FormClient;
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
    dropCatcher_.reset();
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

void TForm::SetOnDropFiles(TDropFilesEvent handler)
{
    dropCatcher_.reset();
    Widget()->setAcceptDrops(bool(handler));
    if (handler)
        dropCatcher_ = std::make_unique<FileDropCatcher>(this, std::move(handler));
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
    // The main window, and a window shown beside it (modelessly), are ordinary top-level windows:
    // task bars and window switchers list them, and activating one brings it to the front. A window
    // shown modally is a dialog of the main window, kept above it and minimised with it by the
    // window manager.
    const bool mainWindow = keeper && keeper->MainForm() == this;
    const bool dialog = !mainWindow && dialogOfMainWindow_;
    const Qt::WindowFlags flags = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                                  Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Widget()->windowFlags() == flags)
        return;
    const bool visible = Widget()->isVisible();
    Widget()->setWindowFlags(flags);
    if (visible)
        Widget()->show();
}

void TForm::ApplyOwner()
{
    TForm *mainForm = keeper ? keeper->MainForm() : nullptr;
    if (!mainForm || mainForm == this || !mainForm->Widget()->windowHandle())
        return;
    if (!dialogOfMainWindow_) {
        if (QWindow *handle = Widget()->windowHandle())
            handle->setTransientParent(nullptr);
        return;
    }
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
        // A window grows no larger than the screen it is on, frame included, so that its caption
        // and its edges stay within reach; its scroll bars reach the rest. Some window managers and
        // the offscreen platform would let it grow to any size, with a backing store to match.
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

void TForm::Dispatch(const std::function<void()> &handler)
{
    // Without an application (a window made on its own) nothing catches: the handler runs as it is.
    if (keeper)
        keeper->Dispatch(handler);
    else
        handler();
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
    // Every window scrolls (AutoScroll, on for every window): the scroll bars appear as needed, so
    // that a control outside the client area stays reachable.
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

void TForm::EndModalLoop()
{
    if (modalLoop_)
        modalLoop_->quit();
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
    QWindow *handle = Widget()->windowHandle();
    if (!handle || !handle->handle() || !WindowManaged()) {
        Widget()->move(place);
        return;
    }
    // A window shown before keeps its native window, of which Qt forgets the frame while it is
    // hidden: its place would be taken for the client area's, the title bar above it off the
    // screen. The client area is placed instead, inside the frame the window manager draws.
    const QMargins frame = ExpectedFrame();
    Widget()->setGeometry(QRect(place + QPoint(frame.left(), frame.top()), Widget()->size()));
}

QPoint TForm::WantedFramePlace() const
{
    const QSize frame = FrameSize(Widget()->size(), ExpectedFrame());
    const QPoint place = placing_ == Placing::Centred ? CentredPlace(frame) : placeTarget_;
    return WindowManaged() ? FittedPlace(place, frame) : place;
}

void TForm::ShowWindow()
{
    ApplyOwner();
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
    dialogOfMainWindow_ = false;
    ApplyWindowKind();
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
    keeper->FormShown(this);
}

void TForm::Hide()
{
    if (!Widget()->isVisible())
        return;
    Widget()->hide();
    keeper->FormHidden(this);
}

void TForm::RunCloseHandler()
{
    if (OnClose && eventsEnabled_)
        OnClose(this);
}

void TForm::Close()
{
    // What the handler raises leaves the window as it is.
    RunCloseHandler();
    if (keeper->MainForm() == this) {
        Hide();
        keeper->Terminate();
    } else if (modalLoop_) {
        SetModalResult(mrCancel);
    } else {
        Hide();
    }
}

void TForm::SystemClose()
{
    // The window manager's close comes from no handler of the program's: a refusal's error is shown
    // here, as any handler's.
    Dispatch([this] { Close(); });
}

int TForm::ShowModal()
{
    if (modalLoop_)
        return mrNone;
    TForm *previous = keeper->ActiveForm();
    modalResult_ = mrNone;
    dialogOfMainWindow_ = true;
    ApplyWindowKind();
    Widget()->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    keeper->ModalStarted(this);
    CreateHandles();
    Fire(OnShow);
    PlaceForShowing();
    ShowWindow();
    WindowShown();
    keeper->ModalShown(this);
    if (modalResult_ == mrNone)
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    Widget()->hide();
    Widget()->setWindowModality(Qt::NonModal);
    keeper->ModalEnded(this, previous);
    return modalResult_;
}
