#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::media {

// The line under the seek bar: the whole length faint, and from the start to the buffered
// fraction brighter once the duration is known.
class VideoBufferTrack : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(double buffered READ buffered WRITE setBuffered NOTIFY bufferedChanged)

public:
    explicit VideoBufferTrack(QQuickItem* parent = nullptr);

    qint64 durationMs() const { return _durationMs; }
    void setDurationMs(qint64 durationMs);
    double buffered() const { return _buffered; }
    void setBuffered(double buffered);

    void paint(QPainter* painter) override;

signals:
    void durationMsChanged();
    void bufferedChanged();

private:
    qint64 _durationMs = 0;
    double _buffered = 0;
};

}  // namespace trivalo::media
