#include "quorvel_engine/ui_queue.h"

#include <QMetaObject>

namespace trivalo::quorvel_engine {

UiQueue::UiQueue(QObject* context) : _gate(std::make_shared<Gate>()) { _gate->context = context; }

void UiQueue::post(std::function<void()> task) const {
    // Posting under the lock keeps `shut` from returning while a post to the context is half made;
    // posting an event is thread-safe and does not run anything here.
    std::lock_guard lock(_gate->mutex);
    if (_gate->context == nullptr) return;
    QMetaObject::invokeMethod(_gate->context, std::move(task), Qt::QueuedConnection);
}

void UiQueue::shut() const {
    std::lock_guard lock(_gate->mutex);
    _gate->context = nullptr;
}

}  // namespace trivalo::quorvel_engine
