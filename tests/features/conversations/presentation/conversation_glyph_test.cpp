#include "features/conversations/presentation/list/conversation_glyph.h"

#include <QCryptographicHash>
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

std::string pixelHash(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex().left(16).toStdString();
}

// Fingerprints of every drawing in black at 48 px, and of the outlined ones the group preview
// uses. A changed drawing must change this table on purpose; the failure prints the rows to paste.
struct RecordedGlyph {
    K kind;
    bool outlined;
    const char* hash;
};
const std::vector<RecordedGlyph> recordedGlyphs = {
    {K::Pin, false, "566a373877b8d2a9"},
    {K::Pin, true, "4f7f0830c7a20691"},
    {K::Muted, false, "5ddc39ec9c4ad42f"},
    {K::Muted, true, "f63d8b2ef4dbbebc"},
    {K::Star, false, "09817150f8a7b3aa"},
    {K::Star, true, "0f45af114be135a0"},
    {K::Call, false, "f7957877ce4e84be"},
    {K::Video, false, "bf303b9a96add8f0"},
    {K::SearchOff, false, "2c3bb10de72bad40"},
    {K::FilterOff, false, "c1be0f8111d6a8f2"},
    {K::ExpandLess, false, "298c31582f2e3cb7"},
    {K::ExpandMore, false, "cb3d5f57e1c1a861"},
    {K::ChevronRight, false, "9fa4b4d4dded55b5"},
    {K::Sort, false, "84f34aa3d0b607ea"},
    {K::Tune, false, "a5f7cfaf44c508aa"},
    {K::Filter, false, "72cc053ae22ab278"},
    {K::CreateFolder, false, "521c05aecd316f16"},
    {K::AccountCircle, false, "e373de7d361dc160"},
    {K::CloudOff, false, "635d7fad0939e8bd"},
    {K::CloudSync, false, "55ea5c3f4c78e651"},
    {K::Archive, false, "ae34f81fbbc2f61c"},
    {K::Select, false, "a09864318b1804a2"},
    {K::Leave, false, "2caf6ec0897e21fc"},
};

TEST(ConversationGlyphTest, EveryKindDrawsAsRecorded) {
    std::vector<RecordedGlyph> wanted = recordedGlyphs;
    for (K kind : everyKind())
        if (std::none_of(wanted.begin(), wanted.end(), [kind](const RecordedGlyph& r) { return r.kind == kind; }))
            wanted.push_back({kind, false, "none recorded"});
    std::string rows;
    bool same = true;
    for (const RecordedGlyph& recorded : wanted) {
        const std::string hash = pixelHash(render(recorded.kind, recorded.outlined));
        rows += "    {K::" + nameOf(recorded.kind) + ", " + (recorded.outlined ? "true" : "false");
        rows += ", \"" + hash + "\"},\n";
        same = same && hash == recorded.hash;
    }
    EXPECT_TRUE(same) << "the drawings changed; if on purpose, the table is now:\n" << rows;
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
        const auto [other, fresh] = seen.emplace(pixelHash(image), kind);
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
