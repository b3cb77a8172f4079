#include "Forms.h"

#include "SysUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

TApplication *Application = nullptr;

// The top-level widget of a window: reports closing, activation and resizing to its form.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm *form) : form_(form) {}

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
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        form_->UpdateScrollRange();
    }

private:
    TForm *form_;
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
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style == bsDialog)
        flags = (flags & ~Qt::Window) | Qt::Dialog;
    const bool visible = Widget()->isVisible();
    Widget()->setWindowFlags(flags);
    if (style == bsDialog)
        Widget()->setFixedSize(Widget()->size());
    if (visible)
        Widget()->show();
}

void TForm::SetScreenPlace(int left, int top)
{
    designedPlace_ = QPoint(left, top);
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
    width = qMax(0, width);
    height = qMax(0, height);
    if (borderStyle_ == bsDialog) {
        Widget()->setFixedSize(width, height);
    } else {
        // A window grows no larger than the screen it is on, as the old windowing system kept it;
        // its scroll bars reach the rest. Some window managers and the offscreen platform would let
        // it grow to any size, with a backing store to match.
        if (QScreen *screen = Widget()->screen())
            Widget()->setMaximumSize(screen->availableGeometry().size());
        Widget()->resize(width, height);
    }
    scrollArea_->setGeometry(0, 0, Widget()->width(), Widget()->height());
    UpdateScrollRange();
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
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QSize frame = Widget()->frameGeometry().size().expandedTo(Widget()->size());
        Widget()->move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    } else if (firstShowing && position_ != poScreenCenter) {
        Widget()->move(designedPlace_);
    }
}

namespace {
// Brings a window to the front where the windowing system knows a front (not off screen).
void Raise(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
}
} // namespace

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
    Widget()->show();
    WindowShown();
}

void TForm::WindowShown()
{
    Raise(Widget());
    Widget()->activateWindow();
    if (activeControl_ && !Widget()->focusWidget())
        activeControl_->SetFocus();
    Application->FormActivated(this);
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
    Widget()->show();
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
    if (!mainForm_)
        mainForm_ = form;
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
    // Centred on the screen once it has its real size: Qt would place it while still larger.
    box.show();
    if (QScreen *screen = box.screen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    return mrOk;
}

void TApplication::FormActivated(TForm *form)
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

void TApplication::ModalStarted(TForm *form)
{
    modalStack_.push_back(form);
}

void TApplication::ModalEnded(TForm *form, TForm *previous)
{
    modalStack_.erase(std::remove(modalStack_.begin(), modalStack_.end(), form), modalStack_.end());
    // The window that showed the dialog becomes active again without its activation handler.
    activeForm_ = previous;
    if (previous && previous->Widget()->isVisible())
        previous->Widget()->activateWindow();
}

void TApplication::FormHidden(TForm *form)
{
    if (form != activeForm_ || form->Modal() || terminated_)
        return;
    // Hiding the active window hands the activation to the main window, as the windowing system would.
    activeForm_ = nullptr;
    if (mainForm_ && mainForm_ != form && mainForm_->Widget()->isVisible()) {
        mainForm_->Widget()->activateWindow();
        FormActivated(mainForm_);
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
}

int MessageDlg(const QString &text, TMsgDlgType type)
{
    static const char *const titles[] = {"Warning", "Error"};
    return Application->ShowBox(TBoxRequest{QString::fromLatin1(titles[int(type)]), text, type});
}
