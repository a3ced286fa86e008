/*
 * Paints two round-capped lines over each other, a faint one for the full length and a brighter
 * one for the buffered part; the setters ask for a repaint when a value really changes.
 */
#include "shared/media/presentation/player/video_buffer_track.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::media {

VideoBufferTrack::VideoBufferTrack(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void VideoBufferTrack::setDurationMs(double durationMs) {
    if (durationMs == _durationMs) {
        return;
    }
    _durationMs = durationMs;
    emit durationMsChanged();
    update();
}

void VideoBufferTrack::setBuffered(double buffered) {
    if (buffered == _buffered) {
        return;
    }
    _buffered = buffered;
    emit bufferedChanged();
    update();
}

void VideoBufferTrack::paint(QPainter* painter) {
    const double thickness = height();
    const double y = height() / 2;
    // Round caps reach half the thickness past each end, so the line starts and stops inside.
    const double start = thickness / 2;
    const double end = width() - thickness / 2;
    const auto line = [&](double to, double opacity) {
        // Nothing is drawn when the item is no wider than it is high, or when the buffered
        // fraction is 0.
        if (!(start < to)) {
            return;
        }
        QColor colour(Qt::white);
        colour.setAlphaF(opacity);
        painter->setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(QPointF(start, y), QPointF(to, y));
    };
    line(end, 0.24);
    if (_durationMs > 0) {
        // At 200 by 4 the line runs from 2 to 198, so a fraction of 0.5 ends at 100. The clamp
        // keeps a fraction above 1 inside the item.
        line(start + (end - start) * std::clamp(_buffered, 0.0, 1.0), 0.60);
    }
}

}  // namespace trivalo::media
