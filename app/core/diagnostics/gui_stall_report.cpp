/*
 * Measures two things while the probe is on: how late a 2 ms timer fires on the UI thread, and the
 * time between frames reaching the screen. The beat keeps the longest delay and, about once a
 * second, flushes a line with it and the intervals gathered so far. Frame times may be written
 * from the render thread, so they sit behind a mutex, while the beat and flush figures stay on the
 * UI thread.
 */
#include "core/diagnostics/gui_stall_report.h"

#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace trivalo::diagnostics {

namespace {

constexpr int kBeatMs = 2;
constexpr double kFlushEveryMs = 1000.0;

// The system's monotonic clock, so the benchmark can line the lines up with what it did.
double monotonicMs() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1.0;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

}  // namespace

GuiStallReport& GuiStallReport::instance() {
    static GuiStallReport report;
    return report;
}

GuiStallReport::GuiStallReport() : _enabled(qEnvironmentVariable("TRIVALO_REPORT_GUI_STALLS") == QLatin1String("1")) {
    if (!_enabled) return;
    _clock.start();
    _beat.setTimerType(Qt::PreciseTimer);
    _beat.setInterval(kBeatMs);
    QObject::connect(&_beat, &QTimer::timeout, this, [this] { beat(); });
    _beat.start();
}

void GuiStallReport::attachWindow(QQuickWindow* window) {
    if (!_enabled || !window) return;
    // Drops the previous window's connection first, so attaching twice doesn't time each frame
    // twice.
    detachWindow();
    _window = window;
    // Frames may come from the render thread: each is timed there, when it reaches the screen.
    _swapped = QObject::connect(window, &QQuickWindow::frameSwapped, this, [this] { frameSwapped(); },
                                Qt::DirectConnection);
    // The first redraw starts the loop; after that each swapped frame asks for the next.
    window->update();
}

void GuiStallReport::detachWindow() {
    QObject::disconnect(_swapped);
    _window.clear();
}

void GuiStallReport::mark(const QString& what) {
    if (!_enabled) return;
    std::fprintf(stderr, "trivalo: gui mark %s monotonic=%.3f\n", what.toUtf8().constData(), monotonicMs());
    std::fflush(stderr);
}

void GuiStallReport::beat() {
    const double now = static_cast<double>(_clock.nsecsElapsed()) / 1.0e6;
    // The beat's own period is taken off: beats at 100 ms and 117 ms give a stall of 15 ms. The
    // first beat has nothing to compare with.
    if (_lastBeatMs >= 0) _longestStallMs = std::max(_longestStallMs, now - _lastBeatMs - kBeatMs);
    _lastBeatMs = now;
    // The first beat only opens the period, so the first line comes a full second later.
    if (_lastFlushMs < 0) _lastFlushMs = now;
    if (now - _lastFlushMs >= kFlushEveryMs) flush(now);
}

void GuiStallReport::frameSwapped() {
    {
        const std::lock_guard lock(_framesMutex);
        const double now = static_cast<double>(_clock.nsecsElapsed()) / 1.0e6;
        if (_lastFrameMs >= 0) _frameIntervals.push_back(now - _lastFrameMs);
        _lastFrameMs = now;
    }
    // Continuous drawing: an idle window would draw nothing and have no intervals to compare.
    QMetaObject::invokeMethod(this, [this] {
        if (_window) _window->update();
    }, Qt::QueuedConnection);
}

void GuiStallReport::flush(double nowMs) {
    std::vector<double> intervals;
    {
        const std::lock_guard lock(_framesMutex);
        // Taking the whole list by swap keeps the lock short; the text is built after the render
        // thread can go on.
        intervals.swap(_frameIntervals);
    }
    std::string line = "trivalo: gui stalls monotonic=" + std::to_string(monotonicMs()) +
                       " longest_stall_ms=" + std::to_string(std::max(0.0, _longestStallMs)) + " frame_intervals_ms=";
    for (std::size_t at = 0; at < intervals.size(); ++at) {
        if (at > 0) line += ',';
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f", intervals[at]);
        line += figure;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // The last frame's time is kept, so an interval that spans two lines is counted in the later
    // one.
    _longestStallMs = 0;
    _lastFlushMs = nowMs;
}

}  // namespace trivalo::diagnostics
