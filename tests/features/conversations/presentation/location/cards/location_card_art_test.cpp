/*
 * Checks the geometry behind a location card with plain numbers: the block and road paths that
 * cover a preview of a given size, and the rectangle a picture takes when it is scaled to fit.
 */
#include "features/conversations/presentation/location/cards/location_card_art.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

// The cover of a 330 × 132 preview: 12 columns from x = −85 by 47 and 11 rows from y = −45 by 35,
// each block 38 × 27 inset by 4; two roads across.
TEST(LocationCardArtTest, TheCoverFollowsItsGrid) {
    const QSizeF area(330, 132);
    const QPainterPath blocks = LocationCardArt::coverBlocks(area);
    EXPECT_EQ(blocks.toSubpathPolygons().size(), 12 * 11);
    // The last column starts at −85 + 11 × 47 = 432 and its block ends 4 + 38 further on, at 474.
    // The last row likewise starts at 305 and ends at 336, so the blocks run past all four edges
    // of the area.
    EXPECT_EQ(blocks.boundingRect(), QRectF(QPointF(-81, -41), QPointF(-85 + 11 * 47 + 42, -45 + 10 * 35 + 31)));
    const QPainterPath roads = LocationCardArt::coverRoads(area);
    ASSERT_EQ(roads.elementCount(), 4);
    EXPECT_EQ(QPointF(roads.elementAt(0)), QPointF(-35, 0.62 * 132));
    EXPECT_EQ(QPointF(roads.elementAt(1)), QPointF(330 + 90, 1.1 * 132));
    EXPECT_EQ(QPointF(roads.elementAt(2)), QPointF(0.36 * 330, -25));
    EXPECT_EQ(QPointF(roads.elementAt(3)), QPointF(0.49 * 330, 2 * 132));
}

TEST(LocationCardArtTest, AnImageFitsInsideTheAreaWithoutCropping) {
    const QRectF area(0, 0, 330, 132);
    // A 96 × 96 picture grows by 132 / 96 to a 132 square, centred at x = (330 − 132) / 2 = 99.
    // The 660 × 132 one is halved to 330 × 66 and starts at y = 33. An empty picture gives an
    // empty rectangle.
    const struct {
        QSizeF picture;
        QRectF shown;
    } cases[] = {
        {{96, 96}, {99, 0, 132, 132}},
        {{660, 132}, {0, 33, 330, 66}},
        {{330, 132}, {0, 0, 330, 132}},
        {{0, 0}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LocationCardArt::fitted(c.picture, area), c.shown) << c.picture.width();
}

}  // namespace
}  // namespace trivalo::conversations
