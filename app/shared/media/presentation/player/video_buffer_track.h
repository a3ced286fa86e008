#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::media {

// The line under the seek bar: the whole length faint, and from the start to the buffered
// fraction brighter once the duration is known.
class VideoBufferTrack : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(double buffered READ buffered WRITE setBuffered NOTIFY bufferedChanged)

public:
    explicit VideoBufferTrack(QQuickItem* parent = nullptr);

    double durationMs() const { return _durationMs; }
    void setDurationMs(double durationMs);
    double buffered() const { return _buffered; }
    void setBuffered(double buffered);

    void paint(QPainter* painter) override;

signals:
    void durationMsChanged();
    void bufferedChanged();

private:
    double _durationMs = 0;
    double _buffered = 0;
};

}  // namespace trivalo::media
