/*
 * Lays out and paints a voice note's levels as a row of rounded bars, coloured by whether the
 * thumb has passed them. voiceWaveformBars() is plain geometry and voiceWaveformColors() plain
 * colour arithmetic; neither touches the item. The item holds the inputs and asks for a repaint
 * when one changes, while refresh() does the same for the theme's colours. paint() works out the
 * layout afresh each time from the current width, so no bars are cached.
 */
#include "features/conversations/presentation/chat/voice/voice_waveform_track.h"

#include "features/conversations/presentation/chat/visuals/chat_bubble_look.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <optional>
#include <cmath>

namespace trivalo::conversations {

namespace {

// The clamped level, or none for a value that is not a number or infinite.
std::optional<double> usable(double level) {
    if (!std::isfinite(level)) return std::nullopt;
    return std::clamp(level, 0.0, 1.0);
}

// The range excludes `to`. An empty range, or one with no usable level, gives 0.
double loudest(const QList<double>& levels, qsizetype from, qsizetype to) {
    double best = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (const auto level = usable(levels[i])) best = std::max(best, *level);
    }
    return best;
}

// Blends each channel in a straight line: t = 0 gives `from`, t = 1 gives `to`.
QColor mix(const QColor& from, const QColor& to, double t) {
    auto channel = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())), float(channel(from.alphaF(), to.alphaF())));
}

QColor faded(QColor color) {
    // Scales the existing alpha instead of replacing it, so a colour at 0.5 ends at 0.19.
    color.setAlphaF(color.alphaF() * 0.38f);
    return color;
}

}  // namespace

VoiceWaveformBars voiceWaveformBars(const QList<double>& levels, double left, double right, double thumbX,
                                    bool rightToLeft) {
    VoiceWaveformBars out;
    const double width = right - left;
    // Written as a negation so that a width that is not a number is turned away too.
    if (!(width > 0) || levels.isEmpty()) return out;
    const qsizetype count = levels.size();
    // 200 px and 120 levels give 50 bars, 200 px and 30 levels give 30, and a 3 px track still
    // gets one. Never exceeding the level count means each bar has at least one level of its own.
    const qsizetype bars = std::min<qsizetype>(count, std::max<qsizetype>(1, qsizetype(std::floor(width / 4))));
    const double step = width / double(bars);
    // A 4 px step gives a stroke of 2.32; from a step of about 4.5 px the 2.6 cap holds.
    out.strokeWidth = std::min(0.58 * step, 2.6);
    const double peak = loudest(levels, 0, count);
    out.bars.reserve(std::size_t(bars));
    for (qsizetype i = 0; i < bars; ++i) {
        // Integer bounds split the levels without gap or overlap. Ten levels over four bars give
        // 0-2, 2-5, 5-7 and 7-10, each end excluded.
        const double g = loudest(levels, count * i / bars, count * (i + 1) / bars);
        VoiceWaveformBar bar;
        bar.x = rightToLeft ? right - (double(i) + 0.5) * step : left + (double(i) + 0.5) * step;
        bar.played = rightToLeft ? bar.x >= thumbX : bar.x <= thumbX;
        // With a peak of 0.8, a bar at 0.2 has a ratio of 0.25 and a half height of 6.5 rather
        // than 3.25. A silent note has a peak of 0, which must not be divided by.
        bar.halfHeight = peak > 0 ? 13 * std::sqrt(g / peak) : 0;
        out.bars.push_back(bar);
    }
    return out;
}

VoiceWaveformColors voiceWaveformColors(const theme::ThemeColors& scheme, bool dark) {
    VoiceWaveformColors c;
    // Four fifths of the way from the primary colour to the text colour. The other three colours
    // derive from this one, so the order of these lines matters.
    c.played = mix(scheme.primary, scheme.onSurface, 0.8);
    c.unplayed = chatColorOver(c.played, dark ? 0.45 : 0.55, scheme.surfaceContainerHighest);
    c.playedDisabled = faded(c.played);
    c.unplayedDisabled = faded(c.unplayed);
    return c;
}

VoiceWaveformTrack::VoiceWaveformTrack(QQuickItem* parent) : QQuickPaintedItem(parent) {
    _theme = followChatTheme(*this, [this] { refresh(); });
}

void VoiceWaveformTrack::setLevels(const QList<double>& levels) {
    // Setting an equal value emits nothing and repaints nothing; the other setters keep the same
    // rule.
    if (_levels == levels) return;
    _levels = levels;
    emit levelsChanged();
    update();
}

void VoiceWaveformTrack::setThumbX(double thumbX) {
    if (_thumbX == thumbX) return;
    _thumbX = thumbX;
    emit thumbXChanged();
    update();
}

void VoiceWaveformTrack::setRightToLeft(bool rightToLeft) {
    if (_rightToLeft == rightToLeft) return;
    _rightToLeft = rightToLeft;
    emit rightToLeftChanged();
    update();
}

void VoiceWaveformTrack::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    emit activeChanged();
    update();
}

void VoiceWaveformTrack::refresh() {
    const theme::TrivaloThemeData shown = chatThemeShown();
    const VoiceWaveformColors colors = voiceWaveformColors(theme::ThemeColors::of(shown), shown.dark);
    // A theme change that leaves these four colours as they were costs no repaint.
    if (colors == _colors) return;
    _colors = colors;
    update();
}

void VoiceWaveformTrack::paint(QPainter* painter) {
    const VoiceWaveformBars layout = voiceWaveformBars(_levels, 0, width(), _thumbX, _rightToLeft);
    if (layout.bars.empty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2;
    // Round caps reach half the stroke beyond each end, so a bar is drawn slightly longer than
    // twice its half height.
    QPen played(_active ? _colors.played : _colors.playedDisabled, layout.strokeWidth, Qt::SolidLine, Qt::RoundCap);
    QPen unplayed(_active ? _colors.unplayed : _colors.unplayedDisabled, layout.strokeWidth, Qt::SolidLine,
                  Qt::RoundCap);
    for (const VoiceWaveformBar& bar : layout.bars) {
        painter->setPen(bar.played ? played : unplayed);
        painter->drawLine(QPointF(bar.x, middle - bar.halfHeight), QPointF(bar.x, middle + bar.halfHeight));
    }
}

}  // namespace trivalo::conversations
