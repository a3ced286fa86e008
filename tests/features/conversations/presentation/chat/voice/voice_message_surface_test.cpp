/*
 * Pins down the geometry and colours of a voice message's bubble: the outline with its tail, the
 * fill and stroke, the row's widest size, and the side the tail points to. The path and look
 * functions take the side as an argument, and VoiceShell derives it from the sender and the
 * reading direction. Expected points and limits are written as numbers, so a small shift in the
 * drawing fails a test.
 */
#include "features/conversations/presentation/chat/voice/voice_message_surface.h"

#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/chat/visuals/chat_bubble_look.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

TEST(VoiceMessageSurface, TheOutlineRunsAsDrawnAndMirrorsForTheOtherSide) {
    // A 200 × 60 box: the body's right edge at 193, the tail's tip at (199, 45).
    const QPainterPath right = voiceShellPath(QSizeF(200, 60), false);
    const QPainterPath left = voiceShellPath(QSizeF(200, 60), true);
    // The counts are asserted first because elementAt below reads by index. QPainterPath stores a
    // cubic curve as three elements, so a step of three, such as 1 to 4 at the top corner, leads
    // to the curve's end point.
    ASSERT_EQ(right.elementCount(), 23);
    ASSERT_EQ(left.elementCount(), 23);
    const struct {
        int element;
        QPointF point;
    } points[] = {
        {0, {16, 1}},    // the start
        {1, {177, 1}},   // the top edge ends 16 before the body's edge
        {4, {193, 16}},  // the top corner
        {5, {193, 38}},  // down to 22 above the box's bottom
        {8, {199, 45}},  // the tail's tip at the box's edge
        {11, {193, 48}},  // and back
        {14, {177, 59}},  // the bottom corner
        {15, {16, 59}},
        {18, {1, 43}},
        {22, {16, 1}},   // closed where it started
    };
    for (const auto& p : points) {
        EXPECT_EQ(QPointF(right.elementAt(p.element)), p.point) << p.element;
        // The mirror image keeps y and turns x into 200 − x: the tail's tip at (199, 45) becomes
        // (1, 45).
        EXPECT_EQ(QPointF(left.elementAt(p.element)), QPointF(200 - p.point.x(), p.point.y())) << p.element;
    }
    // From (1, 1) to (199, 59): the outline stays one pixel inside the 200 × 60 box on every side.
    EXPECT_EQ(right.boundingRect(), QRectF(1, 1, 198, 58));
    EXPECT_TRUE(right.contains(QPointF(197, 45)));
    EXPECT_FALSE(right.contains(QPointF(197, 20))) << "only the tail reaches past the body";
    EXPECT_TRUE(left.contains(QPointF(3, 45)));
}

TEST(VoiceMessageSurface, NoOutlineInABoxTooSmallForItsCurves) {
    const struct {
        QSizeF size;
        // Width 25 with height 24 is still drawn, while a width of 24 or a height of 23 gives an
        // empty path. Both sides share these limits.
        bool drawn;
    } cases[] = {{{24, 60}, false}, {{200, 23}, false}, {{25, 24}, true}, {{0, 0}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(!voiceShellPath(c.size, false).isEmpty(), c.drawn) << c.size.width() << " × " << c.size.height();
        EXPECT_EQ(!voiceShellPath(c.size, true).isEmpty(), c.drawn) << c.size.width() << " × " << c.size.height();
    }
}

TEST(VoiceMessageSurface, OwnNotesAreTintedAndStrokedMoreAndEmphasisChangesOnlyTheBase) {
    const theme::ThemeColors scheme =
        theme::ThemeColors::of(theme::TrivaloTheme::lightFor(theme::TrivaloUiLayout::graphiteCopper));
    const QSizeF box(200, 60);
    const struct {
        bool mine;
        bool emphasised;
        double tint;
        double stroke;
        double tailOpacity;
    } cases[] = {
        {true, false, 0.21, 1.35, 0.85},
        {false, false, 0.08, 1, 0.48},
        {true, true, 0.21, 1.35, 0.85},
        {false, true, 0.08, 1, 0.48},
    };
    for (const auto& c : cases) {
        // The tail goes left for received notes and right for own ones, which is the left-to-right
        // arrangement.
        const VoiceShellLook look = voiceShellLook(scheme, box, c.mine, c.emphasised, !c.mine);
        const QColor base = c.emphasised ? scheme.tertiaryContainer : scheme.surfaceContainer;
        EXPECT_EQ(look.fillBase, base) << c.mine << c.emphasised;
        // The tint is laid over the base that emphasis selects, so the share of primary colour
        // depends on the sender alone.
        EXPECT_EQ(look.fillTinted, chatColorOver(scheme.primary, c.tint, base)) << c.mine << c.emphasised;
        EXPECT_DOUBLE_EQ(look.strokeWidth, c.stroke);
        EXPECT_EQ(look.strokeAway, scheme.outlineVariant);
        EXPECT_EQ(look.strokeTail.rgb(), scheme.primary.rgb());
        // Colour and opacity are compared apart, because QColor stores alpha as an integer: 0.85
        // comes back slightly rounded and would fail an exact comparison.
        EXPECT_NEAR(look.strokeTail.alphaF(), c.tailOpacity, 1e-4);
    }
    // The gradients run from the tail's side: its top corner for the fill, its edge for the stroke.
    const VoiceShellLook own = voiceShellLook(scheme, box, true, false, false);
    EXPECT_EQ(own.fillFrom, QPointF(200, 0));
    EXPECT_EQ(own.fillTo, QPointF(0, 60));
    EXPECT_EQ(own.strokeTo.x(), 200);
    const VoiceShellLook received = voiceShellLook(scheme, box, false, false, true);
    EXPECT_EQ(received.fillFrom, QPointF(0, 0));
    EXPECT_EQ(received.fillTo, QPointF(200, 60));
    EXPECT_EQ(received.strokeTo.x(), 0);
}

TEST(VoiceMessageSurface, TheRowStaysWithinItsLimitAndTheChatsWidth) {
    // In a narrow chat the limit is the width less 16, so 250 gives 234, and it stops at 0 where
    // 10 would give −6. In a wide one it is 292, or 320 once the text scale passes 1.5.
    const struct {
        double available;
        double textScale;
        double limit;
    } cases[] = {
        {1000, 1.0, 292},
        {1000, 1.5, 292},  // 12 px at 1.5 are 18 px: not larger
        {1000, 1.6, 320},
        {250, 1.0, 234},
        {250, 2.0, 234},
        {10, 1.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(voiceMessageRowMaximumWidth(c.available, c.textScale), c.limit)
            << c.available << " at " << c.textScale;
    }
}

TEST(VoiceMessageSurface, TheTailPointsToTheAvatarInBothDirections) {
    VoiceShell shell;
    const struct {
        bool mine;
        bool rightToLeft;
        bool tailLeft;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}, {false, true, false}};
    // The tail is on the left exactly when mine and rightToLeft are equal. One shell goes through
    // all four cases, so a value kept from the case before would show.
    for (const auto& c : cases) {
        shell.setMine(c.mine);
        shell.setRightToLeft(c.rightToLeft);
        EXPECT_EQ(shell.tailLeft(), c.tailLeft) << c.mine << c.rightToLeft;
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
