/*
 * Shows queued messages one after another. showSnackBar() appends to the queue, showNext() moves
 * the front into the current slot and starts its timer, and hiding, acting, clearing and timing
 * out all go through closeCurrent(), which brings up the next message. Listeners and actions can
 * call back in, so the slot and the queue are updated before they run.
 */
#include "core/navigation/messenger.h"

#include "core/async/clock.h"

#include <QtDebug>

#include <exception>

namespace trivalo::navigation {

Messenger::Messenger(async::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) { _changes.start(); }

Messenger::~Messenger() = default;

Messenger::SnackBarId Messenger::showSnackBar(const QString& text, std::optional<Action> action,
                                              std::chrono::milliseconds duration) {
    const SnackBarId id = ++_lastId;
    _queue.push_back({id, text, std::move(action), duration});
    if (!_current) showNext();
    return id;
}

void Messenger::hideCurrent() {
    if (_current) closeCurrent(ClosedReason::Hidden);
}

void Messenger::clearAll() {
    std::deque<SnackBar> dropped;
    // Emptied first so that closeCurrent() finds no old message to show next. Messages that a
    // listener of `closed` adds meanwhile land in the fresh queue and stay.
    dropped.swap(_queue);
    if (_current) closeCurrent(ClosedReason::Cleared);
    for (const SnackBar& snackBar : dropped) emit closed(snackBar.id, ClosedReason::Cleared);
}

void Messenger::triggerAction() {
    if (!_current || !_current->action) return;
    const SnackBarId id = _current->id;
    // Taken out first so that a second tap, or the action calling back in, cannot run it twice.
    std::function<void()> onTriggered = std::move(_current->action->onTriggered);
    // A moved-from std::function has no specified content, so it is emptied explicitly. A second
    // trigger during the action then runs nothing and just closes the message.
    _current->action->onTriggered = nullptr;
    if (onTriggered) {
        try {
            onTriggered();
        } catch (const std::exception& error) {
            qWarning().noquote() << "snack bar action failed:" << error.what();
        } catch (...) {
            qWarning().noquote() << "snack bar action failed";
        }
    }
    // The action may already have hidden or cleared this message; never hide its successor.
    if (_current && _current->id == id) closeCurrent(ClosedReason::Action);
}

QString Messenger::text() const {
    return _current ? _current->text : QString();
}

QString Messenger::actionLabel() const {
    return _current && _current->action ? _current->action->label : QString();
}

void Messenger::closeCurrent(ClosedReason reason) {
    const SnackBarId id = _current->id;
    _timer.reset();
    _current.reset();
    emit closed(id, reason);
    // A listener of `closed` may already have put something on screen.
    if (_current) return;
    showNext();
    // showNext() announces the message it shows, so this covers only the case where none is left.
    if (!_current) announceCurrent();
}

void Messenger::showNext() {
    if (_queue.empty()) return;
    _current = std::move(_queue.front());
    _queue.pop_front();
    _timer = _clock.createTimer(_current->duration, [this] {
        if (_current) closeCurrent(ClosedReason::Timeout);
    });
    announceCurrent();
}

void Messenger::announceCurrent() {
    // Two messages in a row with the same text leave textChanged silent, because publish()
    // compares values; currentChanged is emitted regardless.
    emit currentChanged();
    _changes.publish();
}

}  // namespace trivalo::navigation
