#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

namespace trivalo::conversations {

// One press-and-hold on the voice pad. It follows its pointer through the whole application, not
// through the pad: the recording panel replaces the pad as soon as the take starts, and the press
// must still see the slide and the release that come after.
class VoiceRecordingPress : public QObject {
    Q_OBJECT
public:
    enum class PointerChange { moved, released, cancelled };

    // A horizontal slide of this many logical pixels, either way, cancels the take.
    static constexpr qreal cancelDistance = 64;

    VoiceRecordingPress(int pointerId, QPointF origin, QObject* parent = nullptr);
    ~VoiceRecordingPress() override;

    int pointerId() const { return _pointerId; }
    QPointF origin() const { return _origin; }
    bool active() const { return _active; }

    // Starts following the pointer through the application's events.
    void followApplicationPointer();
    // One event of this press's pointer, at `position` (in the origin's coordinates). Vertical
    // movement is never measured.
    void track(PointerChange change, QPointF position);
    // Once only: stops following and reports the outcome.
    void finish(bool cancelled);

signals:
    // true: cancelled; false: released.
    void finished(bool cancelled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _pointerId;
    QPointF _origin;
    bool _active = true;
    bool _following = false;
};

}  // namespace trivalo::conversations
