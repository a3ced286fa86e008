#include "core/diagnostics/first_content_frame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QQuickWindow>
#include <QtGlobal>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <ctime>
#include <unistd.h>
#endif

namespace trivalo::diagnostics {
namespace {

// Counted from the library's load where the system cannot say when the process began.
const QElapsedTimer& loadTimer() {
    static const QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer;
}
[[maybe_unused]] const bool loadTimerStarted = (loadTimer(), true);

// The kernel's start time of the process, so the dynamic loading before main counts too.
std::optional<double> processStartMs() {
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields are counted after it.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 of the whole line, the 20th after the name and the state.
    constexpr qsizetype startTimeField = 22 - 3;
    if (fields.size() <= startTimeField) return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields.at(startTimeField).toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0) return std::nullopt;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(ticksPerSecond);
#else
    return std::nullopt;
#endif
}

double msSinceProcessStart() {
#ifdef Q_OS_LINUX
    static const std::optional<double> started = processStartMs();
    timespec now{};
    if (started && clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6 - *started;
    }
#endif
    return static_cast<double>(loadTimer().nsecsElapsed()) / 1.0e6;
}

// The system's monotonic clock, which the process that started the app can read too: its own
// start of the process is then the origin, to the microsecond.
double monotonicMs() {
#ifdef Q_OS_LINUX
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
        return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
    }
#endif
    return -1.0;
}

}  // namespace

void FirstContentFrameGate::markReady(const QString& page) {
    const std::lock_guard lock(_mutex);
    if (!_reported.contains(page) && !_marked.contains(page) && !_inFrame.contains(page)) _marked.append(page);
}

void FirstContentFrameGate::synchronized() {
    const std::lock_guard lock(_mutex);
    _inFrame.append(_marked);
    _marked.clear();
}

QStringList FirstContentFrameGate::swapped() {
    const std::lock_guard lock(_mutex);
    QStringList shown;
    shown.swap(_inFrame);
    _reported.append(shown);
    return shown;
}

FirstContentFrameReport& FirstContentFrameReport::instance() {
    static FirstContentFrameReport report;
    return report;
}

FirstContentFrameReport::FirstContentFrameReport()
    : _enabled(qEnvironmentVariable("TRIVALO_REPORT_FIRST_CONTENT_FRAME") == QLatin1String("1")) {
    // Read now: the kernel's figure never changes, and reading it on the first frame would
    // add the read to the measured time.
    if (_enabled) msSinceProcessStart();
}

void FirstContentFrameReport::attachWindow(QQuickWindow* window) {
    if (!_enabled || window == _window) return;
    detachWindow();
    _window = window;
    if (!window) return;
    // Both come from the render thread; the gate is what they share with the UI thread.
    _synchronized = QObject::connect(window, &QQuickWindow::afterSynchronizing, window,
                                     [this] { _gate.synchronized(); }, Qt::DirectConnection);
    _swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
            const QStringList shown = _gate.swapped();
            if (shown.isEmpty()) return;
            const double elapsed = msSinceProcessStart();
            const double monotonic = monotonicMs();
            for (const QString& page : shown) {
                std::fprintf(stderr, "trivalo: first content frame %s %.1f monotonic=%.3f\n", qPrintable(page), elapsed,
                             monotonic);
            }
            std::fflush(stderr);
        },
        Qt::DirectConnection);
    window->update();
}

void FirstContentFrameReport::detachWindow() {
    QObject::disconnect(_synchronized);
    QObject::disconnect(_swapped);
    _window = nullptr;
}

void FirstContentFrameReport::contentReady(const QString& page) {
    if (!_enabled) return;
    _gate.markReady(page);
    // An idle scene draws nothing; the content must reach a frame of its own.
    if (_window) _window->update();
}

bool signInContentReady(bool configured, const QString& configuredView) {
    return !configured || configuredView != QLatin1String("loading");
}

bool conversationListContentReady(bool rowsShown, int rowCount) { return rowsShown && rowCount > 0; }

}  // namespace trivalo::diagnostics
