#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::media {

// "3:07" below an hour, "1:02:03" from an hour on; whole seconds, rounded down.
QString formatVideoTime(qint64 milliseconds);
// Position over duration, clamped to 0..1; a duration of 0 counts as 1 ms.
double playedFraction(qint64 positionMs, qint64 durationMs);

// How the controls bar arranges itself for the width it gets.
struct VideoControlsArrangement {
    bool wide = false;      // the time sits in the button row and the seek bar has a row to itself
    bool showsMute = false;
    bool scrolls = false;   // too narrow for the buttons: they scroll sideways at `rowWidth`
    double rowWidth = 0;

    friend bool operator==(const VideoControlsArrangement&, const VideoControlsArrangement&) = default;
};

VideoControlsArrangement arrangeVideoControls(double width);

// The arrangement for QML: set `width`, read the rest.
class VideoControlsLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY arrangementChanged)
    Q_PROPERTY(bool showsMute READ showsMute NOTIFY arrangementChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY arrangementChanged)
    Q_PROPERTY(double rowWidth READ rowWidth NOTIFY arrangementChanged)

public:
    static constexpr double wideWidth = 465;
    static constexpr double muteWidth = 300;
    static constexpr double narrowestRow = 240;

    using QObject::QObject;

    double width() const { return _width; }
    void setWidth(double width);
    bool wide() const { return _arrangement.wide; }
    bool showsMute() const { return _arrangement.showsMute; }
    bool scrolls() const { return _arrangement.scrolls; }
    double rowWidth() const { return _arrangement.rowWidth; }

signals:
    void widthChanged();
    void arrangementChanged();

private:
    double _width = 0;
    VideoControlsArrangement _arrangement = arrangeVideoControls(0);
};

}  // namespace trivalo::media
