#pragma once
// Where the program's windows land under a window manager, and which activations it still owes.
//
// A window manager frames a window, places it and activates it at moments of its own, after the
// program asked. These helpers learn the frame it draws, centre and fit a frame on the screen, put a
// shown frame at its place until it stays there, and keep the activations that the program gave
// itself and the window manager has yet to confirm, so that a late confirmation changes nothing.

#include <QElapsedTimer>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <deque>
#include <functional>

class QTimer;
class QWidget;
class TForm;

namespace WindowPlacement {
// Whether a window manager frames the windows and reports their activations. On the offscreen
// platform the program's own placing and activation are all there is.
bool WindowManaged();

// Whether the user may resize the window.
bool Sizeable(const QWidget *window);
// The frame the window manager drew around the window, known only once it has framed it.
QMargins FrameMargins(const QWidget *window);
// The frame of the last window of that kind (fixed or sizeable) that the window manager framed:
// it draws the same frame around every window of a kind, so this tells the next one's in advance.
QMargins &LearnedFrame(bool sizeable);

QSize FrameSize(const QSize &client, const QMargins &frame);
// The place of a frame of that size centred in the screen's available area.
QPoint CentredPlace(const QSize &frame);
// Moves a frame of that size just far enough to lie in the available area; a frame larger than the
// area keeps its top-left corner (the caption and the drag handle) inside.
QPoint FittedPlace(QPoint place, const QSize &frame);

// Brings a window to the front where the windowing system knows a front (not off screen).
void Raise(QWidget *window);

// Runs `framed` once the window manager has framed the shown window. The wait ends with the
// returned timer (none without a window manager), and by itself for a window hidden meanwhile or
// one that no frame comes for.
QTimer *WhenFramed(QWidget *window, std::function<void()> framed);
// Puts the frame of a framed window at the wanted place, and looks again a few times.
void SettleFrame(QWidget *window, const std::function<QPoint()> &wanted, int looks = 3);

// The activations that the program gave its windows itself and the window manager has still to
// confirm, oldest first.
class ExpectedActivations {
public:
    // The program made the window active; the window manager's report of it is to come.
    void Expect(TForm *form);
    // The window manager reports the window active: true when that only confirms an expected
    // activation (it and the older ones are then settled); false when the user chose the window,
    // which overtakes everything still expected.
    bool Confirm(TForm *form);
    void Forget(TForm *form);
    void Clear() { expected_.clear(); }

private:
    struct Expected {
        TForm *form;
        QElapsedTimer since;
    };
    std::deque<Expected> expected_;
    // A window manager that never confirms an activation (one it refused) holds up no later one.
    static constexpr qint64 LifetimeMs = 3000;
};
} // namespace WindowPlacement
