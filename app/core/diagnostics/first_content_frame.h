#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class QQuickWindow;

namespace trivalo::diagnostics {

// Decides which swapped frame is the first to show a page's content. A page is marked on the UI
// thread when its view-model has the content; the frame that shows it is the first one whose
// scene was synchronized after the mark: a frame already being rendered when the mark came holds
// the old scene, even if it reaches the screen afterwards. Each page is reported once.
// Synchronization and swaps come from the render thread, marks from the UI thread.
class FirstContentFrameGate {
public:
    void markReady(const QString& page);
    // The scene was copied for rendering (the UI thread waits meanwhile).
    void synchronized();
    // A frame reached the screen: the pages whose content it is the first to show.
    QStringList swapped();

private:
    std::mutex _mutex;
    QStringList _marked;
    QStringList _inFrame;
    QStringList _reported;
};

// The start-up benchmark's probe: with TRIVALO_REPORT_FIRST_CONTENT_FRAME=1 in the environment,
// prints "trivalo: first content frame <page> <ms since the process started> monotonic=<ms>" on
// stderr for the first frame that shows each page's content; the second figure is the system's
// monotonic clock at that frame (the kernel counts a process's start only in 10 ms steps).
// Off, it does nothing.
class FirstContentFrameReport {
public:
    static FirstContentFrameReport& instance();

    bool isEnabled() const { return _enabled; }
    // The window the app draws into; marks before it is known wait for it.
    void attachWindow(QQuickWindow* window);
    void detachWindow();
    // The page's content is in its view-model; the next frame drawn shows it.
    void contentReady(const QString& page);

private:
    FirstContentFrameReport();

    bool _enabled = false;
    QQuickWindow* _window = nullptr;
    QMetaObject::Connection _synchronized;
    QMetaObject::Connection _swapped;
    FirstContentFrameGate _gate;
};

// The sign-in page has content once its form can be drawn: the configured page waits for the
// server's policy ("loading"), the e-mail and password page has none to wait for.
bool signInContentReady(bool configured, const QString& configuredView);

// The home's list has content once rows are shown and there are some: an empty list may only be
// the moment before the history has been read.
bool conversationListContentReady(bool rowsShown, int rowCount);

}  // namespace trivalo::diagnostics
