/*
 * Works out a message bubble's shape, size limits and colours, and paints them as an item behind
 * its content. Corners, width, margin and colours come from plain functions that the item calls
 * with its stored flags. Setters whose flag affects the look run refresh(), which also runs on a
 * theme change and caches colours and corners. paint() reads only that cache and the item's size,
 * so a new theme reaches the screen through refresh().
 */
#include "features/conversations/presentation/chat/visuals/chat_bubble_look.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace trivalo::conversations {

// The values run clockwise from the top left, so an own bubble's small corner is the top right (3)
// in the rounded style and the bottom right (5) otherwise; for other authors it is on the left.
ChatBubbleCorners chatBubbleCorners(bool roundedStyle, bool own) {
    if (roundedStyle) return own ? ChatBubbleCorners{12, 3, 12, 12} : ChatBubbleCorners{3, 12, 12, 12};
    return own ? ChatBubbleCorners{18, 18, 5, 18} : ChatBubbleCorners{18, 18, 18, 5};
}

// With 500 available, an ordinary bubble gets min(420, 440) = 420 and a status reply min(400, 374)
// = 374. The minimum is applied last, so the result can exceed a very narrow width: 50 gives 42,
// raised to 48.
double chatBubbleMaximumWidth(double availableWidth, bool statusReply) {
    const double width = std::max(0.0, availableWidth);
    const double limit = statusReply ? std::min(width * 0.8, 374.0) : std::min(width * 0.84, 440.0);
    return std::max(limit, chatBubbleMinimumSize);
}

double chatBubbleVerticalMargin(bool own, bool continuation) { return continuation && !own ? 3 : 5; }

// The opacity is multiplied by the alpha of `over` before each channel is mixed: at 0.4, an opaque
// 0 over 200 gives 120. The result keeps the alpha of `under`.
QColor chatColorOver(const QColor& over, double opacity, const QColor& under) {
    const double a = std::clamp(opacity * over.alphaF(), 0.0, 1.0);
    auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()),
                  under.alpha());
}

ChatBubbleColors chatBubbleColors(const theme::ChatPaletteColors& palette, const theme::ThemeColors& scheme,
                                  bool own, bool statusReply, bool highlighted) {
    ChatBubbleColors c;
    const QColor bubble = own ? palette.ownBubble : palette.otherBubble;
    const QColor border = own ? palette.ownBubbleBorder : palette.otherBubbleBorder;
    if (highlighted) {
        c.fill = scheme.tertiaryContainer;
    } else if (statusReply) {
        c.fill = chatColorOver(scheme.primary, 0.065, bubble);
    } else {
        c.fill = bubble;
    }
    c.border = statusReply ? chatColorOver(scheme.primary, 0.4, border) : border;
    QColor shadow = scheme.shadow.isValid() ? scheme.shadow : QColor(Qt::black);
    // Scaling the theme's own alpha keeps a translucent shadow translucent: an opaque colour ends
    // at 0.045, a half transparent one at about 0.023.
    shadow.setAlphaF(0.045 * shadow.alphaF());
    c.shadow = shadow;
    c.text = own ? palette.ownText : palette.otherText;
    c.muted = own ? palette.ownMuted : palette.otherMuted;
    c.bar = scheme.primary;
    return c;
}

namespace {

QPainterPath bubblePath(const QRectF& r, const ChatBubbleCorners& corners) {
    // Radii never exceed half a side, or the arcs of a small bubble would cross.
    const double limit = std::min(r.width(), r.height()) / 2;
    auto clampRadius = [limit](double radius) { return std::clamp(radius, 0.0, limit); };
    const double tl = clampRadius(corners.topLeft), tr = clampRadius(corners.topRight);
    const double br = clampRadius(corners.bottomRight), bl = clampRadius(corners.bottomLeft);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so 90 with a sweep of -90 runs
    // clockwise from the top to the right side. The box is twice the radius wide, so the arc ends
    // where the next line starts.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

theme::TrivaloThemeData chatThemeShown() {
    const theme::ThemeBridge* bridge = theme::ThemeBridge::shared();
    return bridge ? bridge->shown() : theme::TrivaloTheme::lightFor(theme::TrivaloUiLayout::graphiteCopper);
}

QMetaObject::Connection followChatTheme(QQuickPaintedItem& item, const std::function<void()>& refresh) {
    item.setAntialiasing(true);
    QObject::connect(&item, &QQuickItem::widthChanged, &item, [&item] { item.update(); });
    QObject::connect(&item, &QQuickItem::heightChanged, &item, [&item] { item.update(); });
    QMetaObject::Connection theme;
    // The item is the connection's context, so Qt drops the connection when the item dies and
    // `refresh` may capture it. Without a shared bridge the returned connection is empty and
    // `refresh` runs just once.
    if (theme::ThemeBridge* bridge = theme::ThemeBridge::shared()) {
        theme = QObject::connect(bridge, &theme::ThemeBridge::themeChanged, &item, refresh);
    }
    // Runs before the return, so a caller in its constructor gets this call before it has stored
    // the connection.
    refresh();
    return theme;
}

ChatBubbleBackground::ChatBubbleBackground(QQuickItem* parent) : QQuickPaintedItem(parent) {
    _theme = followChatTheme(*this, [this] { refresh(); });
}

void ChatBubbleBackground::setOwn(bool own) {
    if (_own == own) return;
    // Taken before the flag changes, so that the margin is announced only if it really moves:
    // within a continuation, turning own takes it from 3 to 5, otherwise it stays 5.
    const double margin = verticalMargin();
    _own = own;
    emit ownChanged();
    if (verticalMargin() != margin) emit verticalMarginChanged();
    refresh();
}

void ChatBubbleBackground::setStatusReply(bool statusReply) {
    if (_statusReply == statusReply) return;
    const double maximum = maximumWidth();
    _statusReply = statusReply;
    emit statusReplyChanged();
    if (maximumWidth() != maximum) emit maximumWidthChanged();
    refresh();
}

void ChatBubbleBackground::setHighlighted(bool highlighted) {
    if (_highlighted == highlighted) return;
    _highlighted = highlighted;
    emit highlightedChanged();
    refresh();
}

// No refresh() here, because neither colours nor corners depend on this flag; for an own bubble
// the margin doesn't change either.
void ChatBubbleBackground::setContinuation(bool continuation) {
    if (_continuation == continuation) return;
    const double margin = verticalMargin();
    _continuation = continuation;
    emit continuationChanged();
    if (verticalMargin() != margin) emit verticalMarginChanged();
}

void ChatBubbleBackground::setAvailableWidth(double width) {
    if (_availableWidth == width) return;
    const double maximum = maximumWidth();
    _availableWidth = width;
    emit availableWidthChanged();
    if (maximumWidth() != maximum) emit maximumWidthChanged();
}

void ChatBubbleBackground::refresh() {
    const theme::TrivaloThemeData shown = chatThemeShown();
    const theme::ChatPaletteColors palette = theme::ChatPaletteColors::of(theme::chatColorsOf(shown));
    const ChatBubbleColors colors =
        chatBubbleColors(palette, theme::ThemeColors::of(shown), _own, _statusReply, _highlighted);
    const ChatBubbleCorners corners = chatBubbleCorners(theme::paletteOf(shown).usesRoundedStyle(), _own);
    // Both caches are replaced before the first signal, so a handler that reads any colour or
    // radius already sees the new set.
    const ChatBubbleColors before = std::exchange(_colors, colors);
    const ChatBubbleCorners was = std::exchange(_corners, corners);
    if (before.fill != colors.fill) emit fillColorChanged();
    if (before.border != colors.border) emit borderColorChanged();
    if (before.text != colors.text) emit textColorChanged();
    if (before.muted != colors.muted) emit mutedColorChanged();
    if (before.bar != colors.bar) emit barColorChanged();
    if (was.topLeft != corners.topLeft) emit topLeftRadiusChanged();
    if (was.topRight != corners.topRight) emit topRightRadiusChanged();
    if (was.bottomRight != corners.bottomRight) emit bottomRightRadiusChanged();
    if (was.bottomLeft != corners.bottomLeft) emit bottomLeftRadiusChanged();
    // The shadow has no signal of its own but takes part in this comparison, so a change to it
    // alone still repaints.
    if (before != colors || was != corners) update();
}

void ChatBubbleBackground::paint(QPainter* painter) {
    // The item includes the reach on each side: 112 by 60 leaves a bubble of 100 by 48, and a side
    // of 12 or less leaves nothing to paint.
    const QRectF bubble = QRectF(0, 0, width(), height()).adjusted(kReach, kReach, -kReach, -kReach);
    if (bubble.width() <= 0 || bubble.height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The shadow: 1 down, softened over 5 by rings of falling strength.
    const QPainterPath shape = bubblePath(bubble, _corners);
    painter->setBrush(Qt::NoBrush);
    // The widest ring comes first and is the faintest (a fifth of the shadow's alpha at 5, all of
    // it at 1), so the overlapping strokes grow stronger towards the outline. A pen of 5 extends
    // 2.5 outwards, 3.5 at the bottom with the shift, which stays within the reach.
    for (int ring = 5; ring >= 1; --ring) {
        QColor tone = _colors.shadow;
        tone.setAlphaF(tone.alphaF() * (6 - ring) / 5.0);
        painter->setPen(QPen(tone, ring, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(shape.translated(0, 1));
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(_colors.shadow);
    painter->drawPath(shape.translated(0, 1));
    painter->setBrush(_colors.fill);
    painter->drawPath(shape);
    // The border sits inside the outline, so a bubble keeps its size whatever the border.
    const double half = 0.4;
    // Radii shrink by the same 0.4 as the rectangle, so the border stays parallel to the outline
    // in the corners: 12 becomes 11.6.
    ChatBubbleCorners inner = _corners;
    for (double* radius : {&inner.topLeft, &inner.topRight, &inner.bottomRight, &inner.bottomLeft})
        *radius = std::max(0.0, *radius - half);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(_colors.border, 0.8));
    painter->drawPath(bubblePath(bubble.adjusted(half, half, -half, -half), inner));
}

}  // namespace trivalo::conversations
