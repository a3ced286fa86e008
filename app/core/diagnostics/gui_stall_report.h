#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <mutex>
#include <vector>

class QQuickWindow;

namespace trivalo::diagnostics {

// The stall benchmark's probe. With TRIVALO_REPORT_GUI_STALLS=1 in the environment the window is
// redrawn continuously and, once a second, one line goes to stderr:
//   "trivalo: gui stalls monotonic=<ms> longest_stall_ms=<ms> frame_intervals_ms=<ms>,<ms>,…"
// The stall is the longest time the UI thread did not come back to its event loop (a 2 ms beat
// that arrives late by that much); the intervals are those between the frames swapped in that
// second. `mark` adds "trivalo: gui mark <what> monotonic=<ms>" lines for the phases the benchmark
// cuts the run into. Off, nothing is made and nothing runs.
class GuiStallReport : public QObject {
public:
    static GuiStallReport& instance();

    bool isEnabled() const { return _enabled; }
    void attachWindow(QQuickWindow* window);
    void detachWindow();
    void mark(const QString& what);

private:
    GuiStallReport();
    void beat();
    void frameSwapped();
    void flush(double nowMs);

    bool _enabled = false;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _swapped;
    QTimer _beat;
    QElapsedTimer _clock;
    double _lastBeatMs = -1;
    std::mutex _framesMutex;  // frames are swapped on the render thread
    double _lastFrameMs = -1;
    double _lastFlushMs = -1;
    double _longestStallMs = 0;
    std::vector<double> _frameIntervals;
};

}  // namespace trivalo::diagnostics
