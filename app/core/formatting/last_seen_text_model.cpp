/*
 * Keeps one last-seen text current: a clock tick, a language change or a new time all lead to
 * rebuild, which makes the text anew and publishes the changes.
 */
#include "core/formatting/last_seen_text_model.h"

#include "core/formatting/presence_display.h"

namespace trivalo::formatting {

LastSeenTextModel::LastSeenTextModel(QObject* parent) : LastSeenTextModel(PresenceDisplay::shared(), parent) {}

LastSeenTextModel::LastSeenTextModel(PresenceDisplay* display, QObject* parent) : QObject(parent), _display(display) {
    if (_display) {
        // The subscription is a member, so the ticks that call into this object end with it.
        _clock = _display->hold([this] { rebuild(); });
        connect(_display, &PresenceDisplay::localeChanged, this, &LastSeenTextModel::rebuild);
    }
    _changes.start();
}

LastSeenTextModel::~LastSeenTextModel() = default;

void LastSeenTextModel::setLastSeenAt(const QDateTime& lastSeenAt) {
    if (lastSeenAt == _lastSeenAt) return;
    _lastSeenAt = lastSeenAt;
    rebuild();
}

void LastSeenTextModel::rebuild() {
    // The display is a guarded pointer, so once it is destroyed the next rebuild gives an empty
    // text.
    _text = _display && _lastSeenAt.isValid() ? _display->lastSeen(_lastSeenAt) : QString();
    _changes.publish();
}

}  // namespace trivalo::formatting
