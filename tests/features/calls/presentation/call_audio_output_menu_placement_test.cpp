#include "features/calls/presentation/audio_output_menu/audio_output_menu_placement.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace trivalo::calls {
namespace {

// A rectangle as its edges, so that a failure names them ("none" for no rectangle).
QString edges(const std::optional<QRectF>& rect) {
    if (!rect) return QStringLiteral("none");
    return QStringLiteral("%1,%2 - %3,%4").arg(rect->left()).arg(rect->top()).arg(rect->right()).arg(rect->bottom());
}

QRectF ltrb(double left, double top, double right, double bottom) {
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A window of 1000 x 700: the panel keeps 16 px from every edge.
const QRectF kViewport = windowsAudioOutputViewport(QSizeF(1000, 700));
const QRectF kTrigger(500, 620, 84, 60);
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AudioOutputMenuPlacement, TheViewportKeepsSixteenPixelsFromTheWindowEdges) {
    EXPECT_EQ(edges(kViewport), "16,16 - 984,684");
}

TEST(AudioOutputMenuPlacement, FreeBandsLieRightLeftBelowAndAboveTheInflatedControls) {
    // Controls in the middle: the bands are cut at the controls plus 24 px, and kept inside.
    const auto bands = detail::freeMenuRegions(kViewport, QRectF(300, 300, 400, 100));
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(edges(bands[0]), "724,16 - 984,684");
    EXPECT_EQ(edges(bands[1]), "16,16 - 276,684");
    EXPECT_EQ(edges(bands[2]), "16,424 - 984,684");
    EXPECT_EQ(edges(bands[3]), "16,16 - 984,276");

    // Controls wider than the window: the side bands are empty, not dropped.
    const auto wide = detail::freeMenuRegions(kViewport, QRectF(-50, 600, 1100, 100));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(edges(wide[0]), "984,16 - 984,684");
    EXPECT_EQ(edges(wide[1]), "16,16 - 16,684");
    EXPECT_EQ(edges(wide[2]), "16,684 - 984,684");
    EXPECT_EQ(edges(wide[3]), "16,16 - 984,576");

    // No controls, or controls (even with their margin) outside the viewport: the whole viewport.
    for (const std::optional<QRectF>& controls : {std::optional<QRectF>(), std::optional<QRectF>(QRectF(2000, 100, 50, 50)),
                                                  std::optional<QRectF>(QRectF(-60, 100, 50, 50))}) {
        const auto whole = detail::freeMenuRegions(kViewport, controls);
        ASSERT_EQ(whole.size(), 1u) << edges(controls).toStdString();
        EXPECT_EQ(edges(whole[0]), "16,16 - 984,684");
    }
}

TEST(AudioOutputMenuPlacement, ThePanelOpensRightAlignedInTheLargestBand) {
    struct Case {
        const char* name;
        std::optional<QRectF> controls;
        QRectF viewport;
        const char* expected;
    };
    const std::vector<Case> cases{
        // The Windows footer spans the bottom: top-right corner, 320 wide, down to 24 px above it.
        {"controls along the bottom", QRectF(0, 600, 1000, 100), kViewport, "664,16 - 984,576"},
        // Right and left give the same area: right comes first and keeps it.
        {"equal sides favour the right", QRectF(300, 560, 400, 100), kViewport, "724,16 - 984,684"},
        {"only the left band is wide enough", QRectF(800, 100, 150, 500), kViewport, "456,16 - 776,684"},
        {"only the band below is high enough", QRectF(0, 0, 1000, 80), kViewport, "664,104 - 984,684"},
        // 320 x 560 above (179,200) beats 250 x 668 on the right (167,000).
        {"a larger band above beats a narrow side", QRectF(100, 600, 610, 80), kViewport, "664,16 - 984,576"},
        {"no controls: the whole viewport", std::nullopt, kViewport, "664,16 - 984,684"},
        {"controls outside the viewport", QRectF(3000, 3000, 10, 10), kViewport, "664,16 - 984,684"},
        // A narrow window lowers the minimum width to its own: the panel takes all of it.
        {"a window narrower than 240", std::nullopt, windowsAudioOutputViewport(QSizeF(250, 700)), "16,16 - 234,684"},
        // Every band under 120 high (a short window): no room.
        {"all bands too low", QRectF(0, 60, 600, 80), windowsAudioOutputViewport(QSizeF(600, 200)), "none"},
        // A band exactly 120 high is enough; 119 is not.
        {"a band of exactly 120", QRectF(0, 160, 1000, 600), ltrb(16, 16, 984, 684), "664,16 - 984,136"},
        {"a band of 119", QRectF(0, 159, 1000, 600), ltrb(16, 16, 984, 684), "none"},
        // Side bands of 239 are narrower than the minimum; the rest is covered.
        {"side bands of 239", ltrb(279, -100, 721, 1000), ltrb(16, 16, 984, 684), "none"},
        {"an empty viewport", std::nullopt, ltrb(16, 16, 16, 684), "none"},
        {"an inverted viewport", std::nullopt, windowsAudioOutputViewport(QSizeF(20, 20)), "none"},
        {"an infinite viewport", std::nullopt, ltrb(16, 16, kInf, 684), "none"},
        {"controls with a NaN edge", ltrb(0, kNaN, 100, 100), kViewport, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edges(windowsAudioOutputMenuBounds(kTrigger, c.controls, c.viewport)), c.expected) << c.name;
    }
    EXPECT_EQ(edges(windowsAudioOutputMenuBounds(QRectF(kInf, 0, 10, 10), std::nullopt, kViewport)), "none")
        << "an infinite trigger";
}

TEST(AudioOutputMenuPlacement, AMovedPanelStaysAtTheNearestPointOfTheNearestBand) {
    // Controls near the bottom centre: bands right 724..984, left 16..276 (both full height),
    // above 16..536 (full width); the band below is empty.
    const QRectF controls(300, 560, 400, 100);
    const QSizeF panel(240, 300);
    struct Case {
        const char* name;
        QPointF desired;
        QSizeF size;
        std::optional<QRectF> controls;
        const char* expected;
    };
    const std::vector<Case> cases{
        // Right and above hold it equally near: right comes first. Its room reaches the bottom.
        {"inside the right band", {800, 100}, panel, controls, "744,100 - 984,684"},
        {"exactly where it is", {724, 16}, panel, controls, "724,16 - 964,684"},
        // Dropped on the controls: above is nearest (264 px up) and its room ends at its bottom.
        {"onto the controls", {400, 500}, panel, controls, "400,236 - 640,536"},
        // Dragged off the window: clamped 16 px inside; left and above tie and left is earlier.
        {"off the top-left corner", {-500, -500}, panel, controls, "16,16 - 256,684"},
        {"off the right edge", {2000, 50}, panel, controls, "744,50 - 984,684"},
        {"a panel no band holds", {100, 100}, QSizeF(400, 700), controls, "none"},
        {"no controls: the viewport", {-10, 900}, panel, std::nullopt, "16,384 - 256,684"},
        {"a panel of no width", {100, 100}, QSizeF(0, 300), controls, "none"},
        {"a panel of negative height", {100, 100}, QSizeF(240, -1), controls, "none"},
        {"a NaN origin", {kNaN, 100}, panel, controls, "none"},
        {"an infinite panel", {100, 100}, QSizeF(kInf, 300), controls, "none"},
        {"infinite controls", {100, 100}, panel, ltrb(0, 0, kInf, 10), "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edges(windowsAudioOutputDragBounds(c.controls, c.desired, c.size, kViewport)), c.expected) << c.name;
    }
    EXPECT_EQ(edges(windowsAudioOutputDragBounds(controls, {100, 100}, panel, ltrb(16, 16, 984, kInf))), "none")
        << "an infinite viewport";
}

}  // namespace
}  // namespace trivalo::calls
