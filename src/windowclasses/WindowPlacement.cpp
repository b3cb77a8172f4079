#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace WindowPlacement {
namespace {
QRect AvailableArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

bool WindowManaged()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

bool Sizeable(const QWidget *window)
{
    return window->minimumSize() != window->maximumSize();
}

QMargins FrameMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() ? handle->frameMargins() : QMargins();
}

QMargins &LearnedFrame(bool sizeable)
{
    static QMargins frames[2];
    return frames[sizeable ? 1 : 0];
}

QSize FrameSize(const QSize &client, const QMargins &frame)
{
    return client.grownBy(frame);
}

QPoint CentredPlace(const QSize &frame)
{
    return AvailableArea().center() - QPoint(frame.width() / 2, frame.height() / 2);
}

QPoint FittedPlace(QPoint place, const QSize &frame)
{
    const QRect area = AvailableArea();
    if (area.isEmpty())
        return place;
    place.setX(qMax(area.left(), qMin(place.x(), area.right() + 1 - frame.width())));
    place.setY(qMax(area.top(), qMin(place.y(), area.bottom() + 1 - frame.height())));
    return place;
}

void Raise(QWidget *window)
{
    if (WindowManaged())
        window->raise();
}

// A window manager frames a new window within a few event rounds; one that draws no frame at all
// is given up on after a while.
QTimer *WhenFramed(QWidget *window, std::function<void()> framed)
{
    constexpr int StepMs = 10;
    constexpr int Steps = 200;
    if (!WindowManaged())
        return nullptr;
    auto *wait = new QTimer(window);
    wait->setInterval(StepMs);
    QObject::connect(wait, &QTimer::timeout, window,
                     [window, wait, framed = std::move(framed), steps = 0]() mutable {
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

// A window manager still busy taking the window on may let a request pass, and Qt learns where the
// frame went only from the window manager's answer: hence the looks again a little later.
void SettleFrame(QWidget *window, const std::function<QPoint()> &wanted, int looks)
{
    constexpr int LookAgainMs = 100;
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() || !handle)
        return;
    const QPoint place = wanted();
    if (handle->framePosition() == place)
        return;
    // The client area is moved inside the frame: a frame place is taken for the client area's by a
    // native window that was hidden and shown again, and the window manager may refuse it.
    const QMargins frame = handle->frameMargins();
    handle->setPosition(place + QPoint(frame.left(), frame.top()));
    if (looks > 1)
        QTimer::singleShot(LookAgainMs, window,
                           [window, wanted, looks] { SettleFrame(window, wanted, looks - 1); });
}

void ExpectedActivations::Expect(TForm *form)
{
    if (!expected_.empty() && expected_.back().form == form) {
        expected_.back().since.start();
        return;
    }
    expected_.push_back(Expected{form, QElapsedTimer()});
    expected_.back().since.start();
}

bool ExpectedActivations::Confirm(TForm *form)
{
    const auto expired = [](const Expected &expected) { return expected.since.hasExpired(LifetimeMs); };
    expected_.erase(std::remove_if(expected_.begin(), expected_.end(), expired), expected_.end());
    const auto confirmed = std::find_if(expected_.begin(), expected_.end(),
                                        [form](const Expected &e) { return e.form == form; });
    if (confirmed != expected_.end()) {
        expected_.erase(expected_.begin(), confirmed + 1);
        return true;
    }
    expected_.clear();
    return false;
}

void ExpectedActivations::Forget(TForm *form)
{
    expected_.erase(std::remove_if(expected_.begin(), expected_.end(),
                                   [form](const Expected &e) { return e.form == form; }),
                    expected_.end());
}
} // namespace WindowPlacement
