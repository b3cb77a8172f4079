#pragma once
// Shared by the two programs whose start-up bench_startup times: each waits until its window is
// on the screen and prints two moments of the system's monotonic clock, in microseconds: when its
// main() began and when the window was shown. The benchmark takes the moment it started the program
// from the same clock.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace StartupChild {
inline long long Now()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

// Shown means exposed, with the events that showing queued (the main window's first evaluation
// among them) handled.
inline int ReportWhenShown(QWidget *window, long long mainStarted)
{
    QElapsedTimer timer;
    timer.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && timer.elapsed() < 5000)
        QApplication::processEvents();
    QApplication::processEvents();
    std::printf("%lld %lld\n", mainStarted, Now());
    return 0;
}
} // namespace StartupChild
