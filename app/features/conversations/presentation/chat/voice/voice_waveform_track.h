#pragma once

#include "core/theme/theme_colors.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace trivalo::conversations {

// One bar of a waveform: a vertical line through the track's middle, `halfHeight` up and down.
struct VoiceWaveformBar {
    double x = 0;
    double halfHeight = 0;
    // At or before the thumb in reading direction.
    bool played = false;

    friend bool operator==(const VoiceWaveformBar&, const VoiceWaveformBar&) = default;
};

struct VoiceWaveformBars {
    std::vector<VoiceWaveformBar> bars;
    double strokeWidth = 0;
};

// The bars of `levels` (each clamped to 0..1; infinite and undefined ones are skipped) across the
// track from `left` to `right`: one bar per 4 px at most, each standing for its share of the levels
// by its loudest one, scaled by the square root against the loudest of all so quiet passages stay
// visible and the loudest bar is 26 px long. Right to left, the first bar stands at the right.
VoiceWaveformBars voiceWaveformBars(const QList<double>& levels, double left, double right, double thumbX,
                                    bool rightToLeft);

struct VoiceWaveformColors {
    QColor played;
    QColor unplayed;
    QColor playedDisabled;
    QColor unplayedDisabled;

    friend bool operator==(const VoiceWaveformColors&, const VoiceWaveformColors&) = default;
};
VoiceWaveformColors voiceWaveformColors(const theme::ThemeColors& scheme, bool dark);

// The waveform slider's track: only the bars, no track line, in the theme on screen. The slider
// places it over its standard track rectangle and tells it where its thumb stands.
class VoiceWaveformTrack : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    // The thumb's centre, in this item's coordinates.
    Q_PROPERTY(double thumbX READ thumbX WRITE setThumbX NOTIFY thumbXChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit VoiceWaveformTrack(QQuickItem* parent = nullptr);

    QList<double> levels() const { return _levels; }
    void setLevels(const QList<double>& levels);
    double thumbX() const { return _thumbX; }
    void setThumbX(double thumbX);
    bool rightToLeft() const { return _rightToLeft; }
    void setRightToLeft(bool rightToLeft);
    bool active() const { return _active; }
    void setActive(bool active);

    void paint(QPainter* painter) override;

signals:
    void levelsChanged();
    void thumbXChanged();
    void rightToLeftChanged();
    void activeChanged();

private:
    void refresh();

    QList<double> _levels;
    double _thumbX = 0;
    bool _rightToLeft = false;
    bool _active = true;
    VoiceWaveformColors _colors;
    QMetaObject::Connection _theme;
};

}  // namespace trivalo::conversations
