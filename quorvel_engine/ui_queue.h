#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace trivalo::quorvel_engine {

// Carries work from the engine's threads to the thread of one QObject (the UI thread), always
// queued and in the order it was posted from one thread. The engine calls back on its signaling
// thread; nothing it hands us may touch a QObject there.
//
// The context may be deleted while engine threads still hold the queue: `shut` (called by the
// context before it dies, on its own thread) makes every later post a no-op, and Qt drops the
// posts still queued for a deleted receiver. Copies share one gate.
class UiQueue {
public:
    explicit UiQueue(QObject* context);

    // Thread-safe. Runs `task` on the context's thread after the current event, never inline.
    void post(std::function<void()> task) const;
    // Thread-safe; from then on, posts are dropped.
    void shut() const;

private:
    struct Gate {
        std::mutex mutex;
        QObject* context = nullptr;
    };
    std::shared_ptr<Gate> _gate;
};

}  // namespace trivalo::quorvel_engine
