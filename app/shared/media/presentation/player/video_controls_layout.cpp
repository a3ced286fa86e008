/*
 * Turns times, positions and widths into what the controls bar shows. The functions are pure; the
 * layout object feeds its width through one of them and signals only real changes.
 */
#include "shared/media/presentation/player/video_controls_layout.h"

#include <algorithm>

namespace trivalo::media {

QString formatVideoTime(qint64 milliseconds) {
    // Negative times count as 0. 187999 ms gives 187 whole seconds, shown as 3:07.
    const qint64 total = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(two(minutes), two(seconds));
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(two(seconds));
}

double playedFraction(qint64 positionMs, qint64 durationMs) {
    const double duration = static_cast<double>(std::max<qint64>(1, durationMs));
    return std::clamp(static_cast<double>(positionMs) / duration, 0.0, 1.0);
}

VideoControlsArrangement arrangeVideoControls(double width) {
    VideoControlsArrangement arrangement;
    arrangement.wide = width >= VideoControlsLayout::wideWidth;
    arrangement.showsMute = width >= VideoControlsLayout::muteWidth;
    arrangement.scrolls = width < VideoControlsLayout::narrowestRow;
    // The row is never laid out below its minimum: a width of 200 gives a row of 240 that scrolls.
    arrangement.rowWidth = std::max(width, VideoControlsLayout::narrowestRow);
    return arrangement;
}

void VideoControlsLayout::setWidth(double width) {
    if (width == _width) {
        return;
    }
    _width = width;
    emit widthChanged();
    const VideoControlsArrangement next = arrangeVideoControls(width);
    // Widths below 240 share one arrangement, so resizing there sends no second signal; above it
    // rowWidth follows the width.
    if (next == _arrangement) {
        return;
    }
    _arrangement = next;
    emit arrangementChanged();
}

}  // namespace trivalo::media
