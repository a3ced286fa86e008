#include "features/conversations/presentation/list/conversation_glyph.h"

#include <QImage>
#include <QMetaEnum>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using K = ConversationGlyph::Kind;

std::vector<K> everyKind() {
    const QMetaEnum meta = QMetaEnum::fromType<K>();
    std::vector<K> kinds;
    for (int i = 0; i < meta.keyCount(); ++i) kinds.push_back(K(meta.value(i)));
    return kinds;
}

std::string nameOf(K kind) { return QMetaEnum::fromType<K>().valueToKey(kind); }

QImage render(K kind, bool outlined, QSize size = {48, 48}, QColor color = Qt::black) {
    ConversationGlyph glyph;
    glyph.setKind(kind);
    glyph.setOutlined(outlined);
    glyph.setColor(color);
    glyph.setSize(QSizeF(size));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    glyph.paint(&painter);
    return image;
}

// Each kind is a shape of its own, leaves ink, and keeps to the item with a pixel of room: a kind
// left out of a switch, two kinds drawing alike or a drawing off the grid all fail here.
TEST(ConversationGlyphTest, EveryKindIsItsOwnShapeInsideTheItem) {
    std::map<std::string, K> seen;
    for (K kind : everyKind()) {
        const QImage image = render(kind, false);
        int inked = 0;
        bool onEdge = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0) continue;
                ++inked;
                onEdge = onEdge || x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
            }
        EXPECT_GT(inked, 48) << nameOf(kind);
        EXPECT_FALSE(onEdge) << nameOf(kind);
        const auto [other, fresh] =
            seen.emplace(std::string(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()), kind);
        EXPECT_TRUE(fresh) << nameOf(kind) << " draws as " << nameOf(other->second);
    }
}

// Outlining draws the edge of each solid area as a line, which leaves the solid shape hollow
// (a line crossing it, as in the sliders, may still show through); line drawings stay as they are.
TEST(ConversationGlyphTest, OutlinedHollowsOnlyTheSolidAreas) {
    for (K kind : everyKind()) {
        const bool solid = !ConversationGlyph::fills(kind).isEmpty();
        const QImage filled = render(kind, false);
        const QImage outlined = render(kind, true);
        if (!solid) {
            EXPECT_EQ(outlined, filled) << nameOf(kind);
            continue;
        }
        int hollowed = 0;
        for (int y = 0; y < filled.height(); ++y)
            for (int x = 0; x < filled.width(); ++x)
                hollowed += qAlpha(filled.pixel(x, y)) == 255 && qAlpha(outlined.pixel(x, y)) < 64;
        EXPECT_GT(hollowed, 0) << nameOf(kind);
    }
}

// Rows and buttons give the item other proportions than a square, and other colours than black:
// the drawing keeps to a square of the shorter side in the middle, in the item's colour alone.
TEST(ConversationGlyphTest, ANonSquareItemCentresTheSquareDrawingInItsColour) {
    struct Case {
        K kind;
        QSize size;
        QPoint offset;
    };
    const QColor tint(20, 120, 200);
    for (const Case& c : std::vector<Case>{{K::Call, {72, 48}, {12, 0}},
                                           {K::CloudSync, {48, 80}, {0, 16}},
                                           {K::Star, {60, 48}, {6, 0}}}) {
        const QImage square = render(c.kind, false, {48, 48}, tint);
        const QImage item = render(c.kind, false, c.size, tint);
        int mismatched = 0, strayInk = 0, offColour = 0;
        for (int y = 0; y < item.height(); ++y)
            for (int x = 0; x < item.width(); ++x) {
                const QRgb pixel = item.pixel(x, y);
                const QPoint inSquare = QPoint(x, y) - c.offset;
                if (!square.rect().contains(inSquare))
                    strayInk += qAlpha(pixel) > 0;
                else if (std::abs(qAlpha(pixel) - qAlpha(square.pixel(inSquare))) > 1)
                    ++mismatched;
                if (qAlpha(pixel) == 255 && QColor(pixel) != tint) ++offColour;
            }
        EXPECT_EQ(mismatched, 0) << nameOf(c.kind);
        EXPECT_EQ(strayInk, 0) << nameOf(c.kind);
        EXPECT_EQ(offColour, 0) << nameOf(c.kind);
    }
}

}  // namespace
}  // namespace trivalo::conversations
