#include "features/conversations/presentation/chat/voice/voice_recording_press.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointerEvent>

#include <cmath>

namespace trivalo::conversations {

VoiceRecordingPress::VoiceRecordingPress(int pointerId, QPointF origin, QObject* parent)
    : QObject(parent), _pointerId(pointerId), _origin(origin) {}

VoiceRecordingPress::~VoiceRecordingPress() {
    if (_following && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void VoiceRecordingPress::followApplicationPointer() {
    if (!_active || _following || !QCoreApplication::instance()) return;
    _following = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void VoiceRecordingPress::track(PointerChange change, QPointF position) {
    if (!_active) return;
    if (change == PointerChange::cancelled || std::abs(position.x() - _origin.x()) >= cancelDistance) {
        finish(true);
    } else if (change == PointerChange::released) {
        finish(false);
    }
}

void VoiceRecordingPress::finish(bool cancelled) {
    if (!_active) return;
    _active = false;
    if (_following && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    _following = false;
    emit finished(cancelled);
}

// Every window's events pass here once per receiver; only window-level events are read, so an
// event that Qt hands on to an item is not counted twice.
bool VoiceRecordingPress::eventFilter(QObject* watched, QEvent* event) {
    if (!watched || !watched->isWindowType() || !event->isPointerEvent()) return false;
    auto* pointer = static_cast<QPointerEvent*>(event);
    // A touch cancel may carry no points: it ends every touch, this press's among them.
    if (event->type() == QEvent::TouchCancel) {
        track(PointerChange::cancelled, _origin);
        return false;
    }
    for (const QEventPoint& point : pointer->points()) {
        if (point.id() != _pointerId) continue;
        const PointerChange change =
            point.state() == QEventPoint::Released ? PointerChange::released : PointerChange::moved;
        track(change, point.globalPosition());
        if (!_active) break;
    }
    return false;
}

}  // namespace trivalo::conversations
