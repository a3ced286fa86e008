/*
 * Checks the geometry, state and texts of the minimized call without a QML scene. A preferred card
 * size comes from text scale and platform, and the free space comes from the layer, its insets and
 * the margins. The placement object joins the two and keeps the card's position as a fraction from
 * 0 to 1 of the free range on each axis, which lets it survive resizes. The later tests cover the
 * tile inside the card: button sizes, spacing, labels and the colour of the backdrop.
 */
#include "features/calls/presentation/compact/compact_call_content_model.h"
#include "features/calls/presentation/compact/floating_call_placement.h"

#include "support/qml_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trivalo::calls {
namespace {

using theme::TargetPlatform;

// Stands for a size or scale that could not be worked out; the functions must still return finite
// values for it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(FloatingCallCardSize, GrowsWithTheTextScaleUpToTwiceTheNormalText) {
    struct Case {
        double textScale;
        TargetPlatform platform;
        QSizeF size;
    };
    for (const Case& c : {
             Case{1, TargetPlatform::windows, {240, 154}},
             Case{0.8, TargetPlatform::windows, {240, 154}},  // smaller text never shrinks the card
             Case{1.5, TargetPlatform::linuxDesktop, {262, 170}},
             Case{2, TargetPlatform::macOS, {284, 186}},
             Case{3, TargetPlatform::windows, {284, 186}},
             Case{nan, TargetPlatform::windows, {240, 154}},
             Case{1, TargetPlatform::android, {190, 128}},
             Case{2, TargetPlatform::iOS, {234, 160}},
         }) {
        EXPECT_EQ(floatingCallCardPreferredSize(c.textScale, c.platform), c.size) << c.textScale;
    }
}

TEST(FloatingCallCardSpace, KeepsMarginsInsideTheInsetsAndShrinksTheCardToFit) {
    struct Case {
        const char* name;
        QSizeF layer;
        FloatingCallInsets insets;
        QRectF topRight;  // the card at (1, 0)
        // How far the card's top-left corner can travel: layer minus insets, both margins of 12
        // and the card. For 1280 × 800 that is 1280 - 24 - 240 = 1016 by 800 - 24 - 154 = 622.
        QSizeF range;
    };
    const QSizeF preferred{240, 154};
    // Insets are given as left, top, right, bottom. In the second case the range is 1280 - 40 - 24
    // - 240 = 976 wide, so the card's x at the right edge is 10 + 12 + 976 = 998. Where the insets
    // exceed the layer, the width becomes 0 and never negative.
    for (const Case& c : {
             Case{"wide window", {1280, 800}, {}, {1028, 12, 240, 154}, {1016, 622}},
             Case{"insets", {1280, 800}, {10, 20, 30, 40}, {998, 32, 240, 154}, {976, 562}},
             // Only 200 wide: the card takes all the width between the margins, none is left to move.
             Case{"narrow", {200, 600}, {}, {12, 12, 176, 154}, {0, 422}},
             // Margins never take more than a quarter of the space.
             Case{"tiny", {40, 20}, {}, {10, 5, 20, 10}, {0, 0}},
             Case{"insets larger than the layer", {100, 100}, {80, 0, 80, 0}, {80, 12, 0, 76}, {0, 0}},
             Case{"empty", {0, 0}, {}, {0, 0, 0, 0}, {0, 0}},
             Case{"not a number", {nan, nan}, {nan, nan, nan, nan}, {0, 0, 0, 0}, {0, 0}},
         }) {
        const FloatingCallCardSpace space = floatingCallCardSpace(c.layer, c.insets, preferred);
        EXPECT_EQ(space.cardAt({1, 0}), c.topRight) << c.name;
        EXPECT_EQ(space.range, c.range) << c.name;
    }
}

class FloatingCallPlacementTest : public ::testing::Test {
protected:
    FloatingCallPlacement placement;

    // The layer needs a size before anything else, since the card's place is a fraction of the
    // room in it.
    void SetUp() override { placement.setLayerSize({1280, 800}); }

    // One whole drag. The grab point is measured from the card's corner and the pointer from the
    // layer's, so the card's corner lands at pointer minus grab, as far as the range allows.
    void drag(QPointF grabInCard, std::initializer_list<QPointF> pointerInLayer) {
        placement.beginDrag(grabInCard.x(), grabInCard.y());
        for (const QPointF& p : pointerInLayer) placement.dragTo(p.x(), p.y());
        placement.endDrag();
    }
};

TEST_F(FloatingCallPlacementTest, StartsInTheTopRightCorner) {
    EXPECT_EQ(placement.card(), QRectF(1028, 12, 240, 154));
    EXPECT_EQ(placement.alignment(), QPointF(1, 0));
    EXPECT_FALSE(placement.dragging());
}

TEST_F(FloatingCallPlacementTest, DragsFollowThePointerAndStopAtTheMargins) {
    struct Case {
        const char* name;
        QPointF grab;
        QPointF pointer;
        QPointF cardTopLeft;
    };
    // Within the range, 600 - 100 and 400 - 50 give (500, 350). Beyond it the corner stops at 12
    // on one side and at 12 + 1016 or 12 + 622 on the other.
    for (const Case& c : {
             // The point grabbed stays under the pointer.
             Case{"inside", {100, 50}, {600, 400}, {500, 350}},
             Case{"past the left and top", {100, 50}, {-300, -300}, {12, 12}},
             Case{"past the right and bottom", {100, 50}, {5000, 5000}, {1028, 634}},
             Case{"grabbed at its corner", {0, 0}, {12, 12}, {12, 12}},
         }) {
        // Each case starts from the corner again, so the result does not depend on the case
        // before.
        placement.reset();
        drag(c.grab, {c.pointer});
        EXPECT_EQ(placement.card().topLeft(), c.cardTopLeft) << c.name;
        EXPECT_GE(placement.alignmentX(), 0) << c.name;
        EXPECT_LE(placement.alignmentX(), 1) << c.name;
    }
}

TEST_F(FloatingCallPlacementTest, MovesOutsideADragAreIgnored) {
    placement.dragTo(100, 100);
    EXPECT_EQ(placement.card().topLeft(), QPointF(1028, 12));
    drag({10, 10}, {{500, 300}});
    placement.dragTo(100, 100);  // after the release
    EXPECT_EQ(placement.card().topLeft(), QPointF(490, 290));
}

TEST_F(FloatingCallPlacementTest, KeepsItsFractionOfTheFreeRangeOverResizes) {
    // At the right edge it stays at the right edge, in the middle it stays in the middle.
    placement.setLayerSize({900, 500});
    // The range shrinks to 900 - 24 - 240 = 636, and the fraction 1 puts the card at 12 + 636 =
    // 648.
    EXPECT_EQ(placement.card(), QRectF(648, 12, 240, 154));

    // Grabbed at its corner, the card goes exactly where the pointer is: halfway along the 636 and
    // a quarter down the 322.
    drag({0, 0}, {{12 + 0.5 * 636, 12 + 0.25 * 322}});
    EXPECT_EQ(placement.alignment(), QPointF(0.5, 0.25));
    placement.setLayerSize({1280, 800});
    EXPECT_EQ(placement.card().topLeft(), QPointF(12 + 0.5 * 1016, 12 + 0.25 * 622));

    // A larger card from a larger text keeps the same place in the smaller range.
    placement.setTextScale(2);
    // The card is now 284 × 186, which leaves 1280 - 24 - 284 = 972 by 800 - 24 - 186 = 590.
    EXPECT_EQ(placement.card(), QRectF(12 + 0.5 * 972, 12 + 0.25 * 590, 284, 186));
}

TEST_F(FloatingCallPlacementTest, AnAxisWithoutRangeKeepsItsFraction) {
    placement.setLayerSize({200, 600});
    // With 200 across, the card fills the 176 between the margins and the horizontal range is 0. A
    // fraction worked out from that would divide by zero, so the old value of 1 stays; the
    // vertical axis still moves, to 300 - 50 = 250.
    drag({50, 50}, {{10, 300}, {150, 300}});
    EXPECT_EQ(placement.card().x(), 12);  // a sideways drag does not move it
    EXPECT_EQ(placement.alignmentX(), 1);
    EXPECT_DOUBLE_EQ(placement.card().y(), 250);
    // Once the window widens again the card is back at the right edge.
    placement.setLayerSize({1280, 600});
    EXPECT_EQ(placement.card().x(), 1028);
}

TEST_F(FloatingCallPlacementTest, ResetStartsAgainInTheCorner) {
    placement.beginDrag(5, 5);
    placement.dragTo(300, 300);
    placement.reset();
    EXPECT_EQ(placement.card().topLeft(), QPointF(1028, 12));
    EXPECT_FALSE(placement.dragging());
    placement.dragTo(300, 300);  // the drag ended with the reset
    EXPECT_EQ(placement.card().topLeft(), QPointF(1028, 12));
}

TEST_F(FloatingCallPlacementTest, AnnouncesOnlyWhatChanged) {
    QSignalSpy x(&placement, &FloatingCallPlacement::cardXChanged);
    QSignalSpy y(&placement, &FloatingCallPlacement::cardYChanged);
    QSignalSpy width(&placement, &FloatingCallPlacement::cardWidthChanged);
    QSignalSpy dragging(&placement, &FloatingCallPlacement::draggingChanged);
    placement.setLayerWidth(1000);
    // In a layer 1000 wide the card moves from x 1028 to 748, while its y and size stay, so only x
    // is announced.
    EXPECT_EQ(x.count(), 1);
    EXPECT_EQ(y.count(), 0);
    EXPECT_EQ(width.count(), 0);
    placement.beginDrag(1, 1);
    placement.endDrag();
    // Once for the start and once for the end, though the pointer never moved.
    EXPECT_EQ(dragging.count(), 2);
    placement.setMobilePlatform(true);
    EXPECT_EQ(width.count(), 1);
    EXPECT_EQ(placement.cardWidth(), 190);
}

TEST(CompactCallMetrics, ThreeButtonsAcrossTwoDownAtMost48) {
    struct Case {
        double width, height;
        CompactCallMetrics metrics;
        double glyph;
    };
    // A third of the width sets the button until the limit of 48: 120 / 3 = 40, 90 / 3 = 30. The
    // bar is 2 higher than the button but no more than half the tile, so 80 high gives 40, not 42.
    // The glyph is 0.48 of the button, at most 20.
    for (const Case& c : {
             Case{240, 135, {48, 50}, 20},
             Case{120, 80, {40, 40}, 19.2},
             Case{90, 300, {30, 32}, 14.4},
             Case{284, 186, {48, 50}, 20},
             Case{0, 0, {0, 0}, 0},
             Case{nan, 100, {0, 2}, 0},  // no buttons, the bar keeps its 2 px
         }) {
        EXPECT_EQ(compactCallMetrics(c.width, c.height), c.metrics) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(compactCallActionGlyphSize(c.metrics.buttonSize), c.glyph) << c.width << "x" << c.height;
    }
}

TEST(CompactCallContentModel, LaysOutThePictureAndSpacesTheBarEvenly) {
    CompactCallContentModel model;
    model.setTileWidth(240);
    model.setTileHeight(135);
    // 135 minus the bar of 50; the avatar is 8 smaller than the picture.
    EXPECT_EQ(model.pictureHeight(), 85);
    EXPECT_EQ(model.avatarSide(), 77);
    EXPECT_EQ(model.barSpacing(), 48);  // two buttons of 48 in 240
    model.setHasCameraButton(true);
    // The gaps also lie at both ends of the bar: three buttons leave 240 - 144 = 96 for four gaps,
    // two leave 144 for three.
    EXPECT_EQ(model.barSpacing(), 24);
}

TEST(CompactCallContentModel, TheNameLabelGivesWayToVideoAndNotices) {
    struct Case {
        bool video, notice, label;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, false}}) {
        CompactCallContentModel model;
        model.setHasVideo(c.video);
        model.setHasNotice(c.notice);
        EXPECT_EQ(model.showsNameLabel(), c.label) << c.video << c.notice;
    }
}

TEST(CompactCallContentModel, TextsFollowTheNameTheMicrophoneAndTheLanguage) {
    CompactCallContentModel model;
    model.setPeerName(QStringLiteral("Ana"));
    EXPECT_EQ(model.restoreTooltip(), QStringLiteral("Ampliar chamada com Ana"));
    EXPECT_EQ(model.videoLabel(), QStringLiteral("Imagem de Ana"));
    EXPECT_EQ(model.microphoneTooltip(), QStringLiteral("Silenciar microfone"));
    EXPECT_EQ(model.endTooltip(), QStringLiteral("Encerrar chamada"));
    model.setMicrophoneMuted(true);
    EXPECT_EQ(model.microphoneTooltip(), QStringLiteral("Ativar microfone"));

    // Created after the name was set, so it counts nothing but the change of language.
    QSignalSpy restore(&model, &CompactCallContentModel::restoreTooltipChanged);
    {
        ::trivalo::testing::InterfaceLanguage english;
        EXPECT_EQ(restore.count(), 1) << "a change of language is announced";
        EXPECT_EQ(model.restoreTooltip(), QStringLiteral("Expand call with Ana"));
        EXPECT_EQ(model.videoLabel(), QStringLiteral("Image from Ana"));
        EXPECT_EQ(model.microphoneTooltip(), QStringLiteral("Unmute microphone"));
        model.setMicrophoneMuted(false);
        EXPECT_EQ(model.microphoneTooltip(), QStringLiteral("Mute microphone"));
        EXPECT_EQ(model.endTooltip(), QStringLiteral("End call"));
    }
    // The scoped language object has put Portuguese back at the end of its block.
    EXPECT_EQ(model.endTooltip(), QStringLiteral("Encerrar chamada"));
}

TEST(CompactCallBackdrop, GlowsWithThePrimaryColourOverTheBase) {
    const QColor centre = CompactCallBackdrop::glowCentre(QColor(200, 100, 0), QColor(10, 10, 10));
    // The tolerance of 1 leaves room for rounding in the blend.
    EXPECT_NEAR(centre.red(), 67, 1);  // 0.3 × 200 + 0.7 × 10
    EXPECT_NEAR(centre.green(), 37, 1);
    EXPECT_NEAR(centre.blue(), 7, 1);
    EXPECT_EQ(centre.alpha(), 255);
}

}  // namespace
}  // namespace trivalo::calls
