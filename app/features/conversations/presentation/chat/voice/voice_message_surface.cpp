/*
 * Draws the bubble behind a voice note in three stages: pure functions compute the outline and the
 * colours from size, side and theme, and the painted item feeds them its state. Setters and theme
 * changes only store a value and request a repaint; geometry and gradients are rebuilt on each
 * paint from the current size. The tail side is derived from two flags rather than stored, so the
 * setters compare it before and after a change.
 */
#include "features/conversations/presentation/chat/voice/voice_message_surface.h"

#include "features/conversations/presentation/chat/visuals/chat_bubble_look.h"
#include "features/conversations/presentation/chat/voice/inline_voice_note_controls.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace trivalo::conversations {

QPainterPath voiceShellPath(QSizeF size, bool tailLeft) {
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    // The negated comparisons also reject NaN sizes, which a plain less-than test would let
    // through.
    if (!(w >= 25) || !(h >= 24)) return path;
    const double a = w - 7;  // the body's right edge; the tail reaches out to the box's
    const double b = h - 1;
    // Points are laid out for a right-hand tail and only x is mirrored: in a box 100 wide the tail
    // tip at 99 lands at 1.
    auto at = [&](double x, double y) { return QPointF(tailLeft ? w - x : x, y); };
    // The 1 unit inset leaves room for the stroke, which is centred on the path: a width of 1.35
    // reaches 0.675 outwards.
    path.moveTo(at(16, 1));
    path.lineTo(at(a - 16, 1));
    path.quadTo(at(a, 1), at(a, 16));
    path.lineTo(at(a, h - 22));
    path.quadTo(at(a, h - 18), at(w - 1, h - 15));
    path.quadTo(at(w - 4, h - 12), at(a, h - 12));
    path.quadTo(at(a - 1, b), at(a - 16, b));
    path.lineTo(at(16, b));
    path.quadTo(at(1, b), at(1, b - 16));
    path.lineTo(at(1, 16));
    path.quadTo(at(1, 1), at(16, 1));
    path.closeSubpath();
    return path;
}

VoiceShellLook voiceShellLook(const theme::ThemeColors& scheme, QSizeF size, bool mine, bool emphasised,
                              bool tailLeft) {
    const double w = size.width();
    const double h = size.height();
    const double tailX = tailLeft ? 0 : w;
    const double awayX = tailLeft ? w : 0;
    VoiceShellLook look;
    look.fillBase = emphasised ? scheme.tertiaryContainer : scheme.surfaceContainer;
    // The tint is mixed over the base chosen above, so emphasis changes both ends of the fill.
    look.fillTinted = chatColorOver(scheme.primary, mine ? 0.21 : 0.08, look.fillBase);
    look.fillFrom = QPointF(tailX, 0);
    look.fillTo = QPointF(awayX, h);
    look.strokeWidth = mine ? 1.35 : 1;
    look.strokeAway = scheme.outlineVariant;
    look.strokeTail = scheme.primary;
    // Scales the colour's own alpha instead of replacing it: a primary at 0.5 gives 0.425 for an
    // own note.
    look.strokeTail.setAlphaF(float(scheme.primary.alphaF() * (mine ? 0.85 : 0.48)));
    look.strokeFrom = QPointF(awayX, 0);
    look.strokeTo = QPointF(tailX, 0);
    return look;
}

double voiceMessageRowMaximumWidth(double availableWidth, double textScale) {
    const double limit = voiceNoteLargeText(textScale) ? 320 : 292;
    // With normal text, 400 available gives 292, 250 gives 234, and 10 gives 0 instead of -6.
    return std::max(0.0, std::min(limit, availableWidth - 16));
}

VoiceShell::VoiceShell(QQuickItem* parent) : QQuickPaintedItem(parent) {
    _theme = followChatTheme(*this, [this] { refresh(); });
}

void VoiceShell::setMine(bool mine) {
    if (_mine == mine) return;
    // Read before the assignment, because tailLeft() is computed from _mine.
    const bool left = tailLeft();
    _mine = mine;
    emit mineChanged();
    if (tailLeft() != left) emit tailLeftChanged();
    update();
}

void VoiceShell::setEmphasised(bool emphasised) {
    if (_emphasised == emphasised) return;
    _emphasised = emphasised;
    emit emphasisedChanged();
    update();
}

void VoiceShell::setRightToLeft(bool rightToLeft) {
    if (_rightToLeft == rightToLeft) return;
    const bool left = tailLeft();
    _rightToLeft = rightToLeft;
    emit rightToLeftChanged();
    if (tailLeft() != left) emit tailLeftChanged();
    update();
}

void VoiceShell::refresh() {
    const theme::TrivaloThemeData shown = chatThemeShown();
    const theme::ThemeColors scheme = theme::ThemeColors::of(shown);
    // Only the scheme, the side and the emphasis change the picture.
    if (scheme == _scheme) return;
    // Must be stored before the repaint, since paint() takes its colours from here and never reads
    // the theme itself.
    _scheme = scheme;
    update();
}

void VoiceShell::paint(QPainter* painter) {
    const QSizeF box(width(), height());
    const QPainterPath path = voiceShellPath(box, tailLeft());
    if (path.isEmpty()) return;
    const VoiceShellLook look = voiceShellLook(_scheme, box, _mine, _emphasised, tailLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(look.fillFrom, look.fillTo);
    fill.setColorAt(0, look.fillTinted);
    fill.setColorAt(1, look.fillBase);
    painter->fillPath(path, fill);
    QLinearGradient stroke(look.strokeFrom, look.strokeTo);
    stroke.setColorAt(0, look.strokeAway);
    stroke.setColorAt(1, look.strokeTail);
    // Stroked after the fill so the inner half of the line covers the fill's edge.
    painter->strokePath(path, QPen(QBrush(stroke), look.strokeWidth));
}

}  // namespace trivalo::conversations
