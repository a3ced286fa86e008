/*
 * Computes the sizes, spacings and texts of a small call tile and paints the backdrop behind it.
 * Setters store raw values and publish through _changes, while the getters derive the layout from
 * them on demand, treating unusable lengths as zero. The backdrop is a separate painted item that
 * repaints only when a colour or its top radius really changes.
 */
#include "features/calls/presentation/compact/compact_call_content_model.h"

#include "core/localization/ui_language.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace trivalo::calls {
namespace {

using localization::ptEn;

// NaN, infinite, negative and zero lengths all become 0, so the layout sums below never spread a
// NaN.
double usable(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

CompactCallMetrics compactCallMetrics(double width, double height) {
    const double w = usable(width);
    const double h = usable(height);
    CompactCallMetrics metrics;
    // A third of the width lets three buttons fit side by side. A 300 by 200 tile gives min(100,
    // 100, 48) = 48 and a bar of 50; a 90 by 60 tile gives 30 and a bar of min(32, 30) = 30.
    metrics.buttonSize = std::min({w / 3, h / 2, 48.0});
    metrics.barHeight = std::min(metrics.buttonSize + 2, h / 2);
    return metrics;
}

// A size of 30 gives 14.4, while 48 would give 23.04 and is capped at 20.
double compactCallActionGlyphSize(double size) { return std::min(0.48 * usable(size), 20.0); }

CompactCallContentModel::CompactCallContentModel(QObject* parent) : QObject(parent) { _changes.start(); }

void CompactCallContentModel::setPeerName(const QString& name) {
    _peerName = name;
    _changes.publish();
}

void CompactCallContentModel::setMicrophoneMuted(bool muted) {
    _microphoneMuted = muted;
    _changes.publish();
}

void CompactCallContentModel::setHasVideo(bool hasVideo) {
    _hasVideo = hasVideo;
    _changes.publish();
}

void CompactCallContentModel::setHasNotice(bool hasNotice) {
    _hasNotice = hasNotice;
    _changes.publish();
}

void CompactCallContentModel::setHasCameraButton(bool hasCameraButton) {
    _hasCameraButton = hasCameraButton;
    _changes.publish();
}

void CompactCallContentModel::setTileWidth(double width) {
    _tileWidth = width;
    _changes.publish();
}

void CompactCallContentModel::setTileHeight(double height) {
    _tileHeight = height;
    _changes.publish();
}

double CompactCallContentModel::pictureHeight() const { return std::max(0.0, usable(_tileHeight) - barHeight()); }

// Leaves 8 units of the picture height free; a picture of 8 or less gives 0 rather than a negative
// side.
double CompactCallContentModel::avatarSide() const { return std::max(0.0, pictureHeight() - 8); }

double CompactCallContentModel::barSpacing() const {
    const int buttons = _hasCameraButton ? 3 : 2;
    // The free width is split into one gap more than there are buttons, counting both ends. At
    // width 300 with buttons of 48, three buttons leave 156 / 4 = 39 and two leave 204 / 3 = 68.
    return std::max(0.0, (usable(_tileWidth) - buttons * buttonSize()) / (buttons + 1));
}

QString CompactCallContentModel::restoreTooltip() const {
    return ptEn(QStringLiteral("Ampliar chamada com "), QStringLiteral("Expand call with ")) + _peerName;
}

QString CompactCallContentModel::videoLabel() const {
    return ptEn(QStringLiteral("Imagem de "), QStringLiteral("Image from ")) + _peerName;
}

QString CompactCallContentModel::microphoneTooltip() const {
    // The text names what a press will do, not the current state.
    return _microphoneMuted ? ptEn(QStringLiteral("Ativar microfone"), QStringLiteral("Unmute microphone"))
                            : ptEn(QStringLiteral("Silenciar microfone"), QStringLiteral("Mute microphone"));
}

QString CompactCallContentModel::endTooltip() const {
    return ptEn(QStringLiteral("Encerrar chamada"), QStringLiteral("End call"));
}

CompactCallBackdrop::CompactCallBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CompactCallBackdrop::setPrimary(const QColor& color) {
    if (_primary == color) return;
    _primary = color;
    emit primaryChanged();
    update();
}

void CompactCallBackdrop::setBase(const QColor& color) {
    if (_base == color) return;
    _base = color;
    emit baseChanged();
    update();
}

void CompactCallBackdrop::setTopRadius(double radius) {
    // The raw radius is kept and limited only in paint(), because the limit depends on the item's
    // size at that time.
    if (_topRadius == radius) return;
    _topRadius = radius;
    emit topRadiusChanged();
    update();
}

QColor CompactCallBackdrop::glowCentre(const QColor& primary, const QColor& base) {
    // The primary's own alpha weakens the glow, and the result keeps the base's alpha. An opaque
    // primary with red 1.0 over red 0.2 gives 0.3 + 0.14 = 0.44.
    const double a = 0.3 * primary.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(primary.redF(), base.redF())),
                            static_cast<float>(mix(primary.greenF(), base.greenF())),
                            static_cast<float>(mix(primary.blueF(), base.blueF())), base.alphaF());
}

void CompactCallBackdrop::paint(QPainter* painter) {
    const QRectF box = boundingRect();
    const double radius = 1.3 * std::min(box.width(), box.height());
    // An empty item has nothing to paint and would give the gradient no radius.
    if (radius <= 0) return;
    QRadialGradient gradient(box.center(), radius);
    gradient.setColorAt(0, glowCentre(_primary, _base));
    gradient.setColorAt(1, _base);
    // Half the shorter side is the limit, so the two top arcs cannot overlap: a 200 by 100 box
    // allows at most 50.
    const double corner = std::clamp(usable(_topRadius), 0.0, std::min(box.width(), box.height()) / 2);
    if (corner <= 0) {
        painter->fillRect(box, gradient);
        return;
    }
    QPainterPath shape;
    shape.moveTo(box.left(), box.bottom());
    shape.lineTo(box.left(), box.top() + corner);
    // Qt counts positive angles anticlockwise, so -90 turns clockwise from the left edge to the
    // top. Only the top corners are rounded; the bottom ones stay square.
    shape.arcTo(QRectF(box.left(), box.top(), 2 * corner, 2 * corner), 180, -90);
    shape.lineTo(box.right() - corner, box.top());
    shape.arcTo(QRectF(box.right() - 2 * corner, box.top(), 2 * corner, 2 * corner), 90, -90);
    shape.lineTo(box.right(), box.bottom());
    shape.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, gradient);
}

}  // namespace trivalo::calls
