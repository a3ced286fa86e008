/*
 * Checks the brand mark and the compose icon in three ways: by the geometry of their outlines, by
 * the values their painters carry, and by reading back drawn pixels. Both marks share one painter
 * type, whose first argument selects the compose form; brandMarkPainter and composeIconPainter
 * build it from a look, and renderMark turns it into an image. The shapes lie on a 100-unit grid,
 * so in a drawing 100 pixels wide and high the grid coordinates serve as pixel coordinates.
 */
#include "core/icons/trivalo_brand_mark.h"
#include "core/icons/trivalo_compose_icon.h"
#include "core/icons/trivalo_compose_mark.h"
#include "icon_rendering.h"

#include <gtest/gtest.h>

namespace trivalo::icons {
namespace {

using testing::blankImage;
using testing::inkBounds;
using testing::pixelHash;
using testing::renderMark;

const QColor balloon = QColor::fromRgba(brandBalloonColor);
const QColor ink = QColor::fromRgba(brandInkColor);
// The channels are only 0 or 255, which makes a shaded fold easy to check: full channels drop to
// 0x8F, as they do for black of alpha 0x70 over white, and zero channels stay zero.
const QColor neonPrimary = QColor::fromRgba(0xFFFF00FF);

// QPainterPath stores a cubic as one CurveToElement followed by two data elements, so counting
// just the first kind counts each curve once.
int cubicCount(const QPainterPath& path) {
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).type == QPainterPath::CurveToElement) ++count;
    return count;
}

void expectNearRect(const QRectF& actual, const QRectF& expected, qreal tolerance, const char* name) {
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << name;
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << name;
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << name;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << name;
}

TEST(BrandSymbolTest, OutlinesKeepTheirShapeAndExtentsOnTheHundredGrid) {
    EXPECT_EQ(cubicCount(brandBalloonOutline()), 20);
    EXPECT_EQ(cubicCount(brandFoldOutline()), 4);
    EXPECT_EQ(cubicCount(brandInkOutline()), 22);
    // The two points are opposite corners, so the balloon spans x 12 to 88 and y 14.6 to 87, and
    // each edge may be off by 0.6 grid units.
    expectNearRect(brandBalloonOutline().boundingRect(), QRectF(QPointF(12, 14.6), QPointF(88, 87)), 0.6, "balloon");
    expectNearRect(brandInkOutline().boundingRect(), QRectF(QPointF(19.8, 36.9), QPointF(80.6, 57.6)), 0.6, "ink");
    EXPECT_EQ(brandFoldOutline().elementAt(0), QPointF(60.69, 76.32));

    // The tail reaches its tip near (78, 86), at the lower right.
    bool reachesTip = false;
    for (int i = 0; i < brandBalloonOutline().elementCount(); ++i)
        reachesTip |= QLineF(brandBalloonOutline().elementAt(i), QPointF(78, 86)).length() < 1.0;
    EXPECT_TRUE(reachesTip);

    // The fold and the stroke lie on the balloon: nothing of them spills onto the tile.
    for (qreal t = 0; t <= 1.0; t += 0.01) {
        EXPECT_TRUE(brandBalloonOutline().contains(brandInkOutline().pointAtPercent(t))) << "ink at " << t;
        const QPointF fold = brandFoldOutline().pointAtPercent(t);
        // Near the tail's tip a fold point can fall on the balloon's edge, where contains() may
        // answer false, so points within half a unit of (78.3, 86.6) are accepted as well.
        EXPECT_TRUE(brandBalloonOutline().contains(fold) ||
                    QLineF(fold, QPointF(78.3, 86.6)).length() < 0.5)
            << "fold at " << t;
    }
}

TEST(BrandSymbolTest, FoldColourDependsOnTheFormAndTheBalloon) {
    struct Case {
        bool compose;
        QColor fill;
        QRgb fold;
    };
    // The two balloon rows differ slightly, 0xFF00896D against 0xFF008B6F, which shows that the
    // brand form uses a fixed fold colour and the compose form a computed one.
    const Case cases[] = {
        {false, balloon, 0xFF00896D},       // the brand keeps its own fold
        {false, neonPrimary, 0xFF8F008F},   // any other balloon is shaded
        {true, balloon, 0xFF008B6F},        // the compose icon always shades, even the brand colour
        {true, neonPrimary, 0xFF8F008F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VavivoVizeVedurer(c.compose, c.fill, ink).foldColor().rgba(), c.fold)
            << c.compose << " " << c.fill.name().toStdString();
}

TEST(BrandSymbolTest, AlphaBlendMatchesIntegerSourceOver) {
    // Alpha 0x70 is 112, so black over white leaves 255 − 112 = 143, or 0x8F, in each channel.
    EXPECT_EQ(alphaBlend(QColor::fromRgba(0x70000000), QColor::fromRgba(0xFFFFFFFF)).rgba(), 0xFF8F8F8Fu);
    EXPECT_EQ(alphaBlend(QColor::fromRgba(0xFF123456), QColor::fromRgba(0xFFFFFFFF)).rgba(), 0xFF123456u);
    EXPECT_EQ(alphaBlend(QColor::fromRgba(0x00000000), QColor::fromRgba(0xFF01F8C6)).rgba(), 0xFF01F8C6u);
    // Both layers are half transparent. The lower one keeps 128 × 127 / 255 = 63, truncated, so
    // the alpha is 128 + 63 = 191 (0xBF). Dividing by that alpha gives red 255 × 128 / 191 = 170
    // (0xAA) and blue 255 × 63 / 191 = 84 (0x54).
    EXPECT_EQ(alphaBlend(QColor::fromRgba(0x80FF0000), QColor::fromRgba(0x800000FF)).rgba(), 0xBFAA0054u);
}

TEST(BrandSymbolTest, PaintSymbolFillsBalloonFoldAndInkInTheirColours) {
    QImage image = blankImage({100, 100});
    {
        // The inner block destroys the painter, and so ends painting, before the pixels are read.
        QPainter painter(&image);
        paintSymbol(painter, QRectF(0, 0, 100, 100));
    }
    const QPointF onBalloon(30, 30);
    const QPointF onInk(50, 54.8);
    const QPointF onFold(71, 81.6);
    // The colour checks below mean nothing unless the probes lie inside their shapes, so a miss
    // ends the test here.
    ASSERT_TRUE(brandInkOutline().contains(onInk));
    ASSERT_TRUE(brandFoldOutline().contains(onFold));
    EXPECT_EQ(image.pixel(onBalloon.toPoint()), brandBalloonColor);
    EXPECT_EQ(image.pixel(onInk.toPoint()), brandInkColor);
    EXPECT_EQ(image.pixel(onFold.toPoint()), brandFoldColor);
    EXPECT_EQ(qAlpha(image.pixel(3, 3)), 0) << "no tile";

    QImage untouched = blankImage({40, 40});
    {
        QPainter painter(&untouched);
        paintSymbol(painter, QRectF(0, 0, 0, 40));
        paintSymbol(painter, QRectF(0, 0, 40, -5));
    }
    EXPECT_TRUE(inkBounds(untouched).isEmpty());
}

TEST(BrandSymbolTest, NonSquareAreasGiveARoundComposeTileAndAStretchedBrandTile) {
    // A circle of diameter 100 centred in 200 × 100 spans x 50 to 150, so x 25 is clear and x 52
    // is just inside.
    const QImage compose = renderMark(VavivoVizeVedurer(true, balloon, ink), {200, 100});
    const QImage brand = renderMark(VavivoVizeVedurer(false, balloon, ink), {200, 100});
    EXPECT_EQ(qAlpha(compose.pixel(25, 50)), 0) << "outside the centred circle";
    EXPECT_EQ(compose.pixel(52, 50), composeTileColor) << "inside the circle, left of the balloon";
    EXPECT_EQ(brand.pixel(25, 50), brandTileColor) << "the brand tile covers the whole area";
    EXPECT_EQ(qAlpha(brand.pixel(1, 1)), 0) << "rounded corner";
    // The symbol stays square and centred: grid point (50, 30) lands at (100, 30).
    EXPECT_EQ(brand.pixel(100, 30), brandBalloonColor);
    EXPECT_EQ(brand.pixel(58, 50), brandTileColor) << "left of the balloon's grid x 12";
}

TEST(BrandSymbolTest, ComposeBadgeCutsARingAndCarriesAPlus) {
    const QColor fill = QColor::fromRgba(0xFF3366FF);
    const QColor plus = QColor::fromRgba(0xFFFFFFFF);
    const QImage image = renderMark(VavivoVizeVedurer(true, fill, plus), {100, 100});
    // Distance from this centre tells the layers apart: the disc still shows 11.7 units out at
    // offset (10, 6), beside the plus, while 17 units out the tile colour shows. Both ring probes
    // stay about 48 units from (50, 50), inside the round tile.
    const QPointF centre(74.8, 25.9);
    EXPECT_EQ(image.pixel(centre.toPoint()), plus.rgba()) << "the plus crosses the centre";
    EXPECT_EQ(image.pixel((centre + QPointF(6, 0)).toPoint()), plus.rgba()) << "along the bar";
    EXPECT_EQ(image.pixel((centre + QPointF(17, 0)).toPoint()), composeTileColor) << "the cut ring";
    EXPECT_EQ(image.pixel((centre + QPointF(0, -17)).toPoint()), composeTileColor) << "the cut ring";
    EXPECT_EQ(image.pixel((centre + QPointF(10, 6)).toPoint()), fill.rgba()) << "the badge disc";
}

TEST(BrandSymbolTest, OutlineIsDrawnOnlyWhenSet) {
    const QImage without = renderMark(VavivoVizeVedurer(false, balloon, ink), {100, 100});
    const QImage with = renderMark(VavivoVizeVedurer(false, balloon, ink, QColor(Qt::red)), {100, 100});
    // The probes sit at the middle of an edge because the rounded corners leave the corner pixels
    // clear.
    EXPECT_EQ(without.pixel(50, 0), brandTileColor);
    EXPECT_EQ(with.pixel(50, 0), QColor(Qt::red).rgba());
    EXPECT_EQ(with.pixel(0, 50), QColor(Qt::red).rgba());
    EXPECT_EQ(with.pixel(50, 2), brandTileColor) << "one pixel wide";
}

TEST(BrandSymbolTest, ZeroSizedAreasDrawNothing) {
    for (bool compose : {false, true}) {
        for (QSizeF size : {QSizeF(0, 0), QSizeF(0, 30), QSizeF(30, 0)}) {
            QImage image = blankImage({30, 30});
            QPainter painter(&image);
            // The red outline is set so that a stroke around an empty area would show up too.
            VavivoVizeVedurer(compose, balloon, ink, QColor(Qt::red)).paint(painter, size);
            paintComposeIcon(painter, size, VavivoVizeVedurer(true, balloon, ink), false);
            // The painter is still in scope, so painting is ended by hand before the image is
            // read.
            painter.end();
            EXPECT_TRUE(inkBounds(image).isEmpty()) << compose;
        }
    }
}

TEST(BrandSymbolTest, RepaintsOnlyWhenOneOfItsFourValuesChanges) {
    // Each variant after the first differs from this one in a single value, so each line guards
    // one field of the comparison.
    const VavivoVizeVedurer base(false, balloon, ink);
    EXPECT_FALSE(VavivoVizeVedurer(false, balloon, ink).shouldRepaint(base));
    EXPECT_TRUE(VavivoVizeVedurer(true, balloon, ink).shouldRepaint(base));
    EXPECT_TRUE(VavivoVizeVedurer(false, neonPrimary, ink).shouldRepaint(base));
    EXPECT_TRUE(VavivoVizeVedurer(false, balloon, balloon).shouldRepaint(base));
    EXPECT_TRUE(VavivoVizeVedurer(false, balloon, ink, QColor(Qt::red)).shouldRepaint(base));
}

TEST(BrandMarkTest, LookFollowsTheLayoutAndHighContrast) {
    const QColor onSurface = QColor::fromRgba(0xFFE0E0E0);
    const QColor own = QColor::fromRgba(0xFF00FF00);
    struct Case {
        BrandMarkLook look;
        QColor fill;
        std::optional<QColor> outline;
    };
    // The first flag lets the theme colour replace the balloon colour. The second flag turns the
    // outline on: the last colour is used for it when valid, otherwise the surface colour. Without
    // that flag even a valid own colour is ignored.
    const Case cases[] = {
        {{false, neonPrimary, onSurface, false, QColor()}, balloon, std::nullopt},
        {{true, neonPrimary, onSurface, false, QColor()}, neonPrimary, std::nullopt},
        {{false, neonPrimary, onSurface, true, QColor()}, balloon, onSurface},
        {{false, neonPrimary, onSurface, true, own}, balloon, own},
        {{false, neonPrimary, onSurface, false, own}, balloon, std::nullopt},
    };
    for (const Case& c : cases) {
        const VavivoVizeVedurer painter = brandMarkPainter(c.look);
        EXPECT_FALSE(painter.compose());
        EXPECT_EQ(painter.fill(), c.fill);
        EXPECT_EQ(painter.ink(), ink);
        EXPECT_EQ(painter.outline(), c.outline);
    }
    EXPECT_EQ(brandMarkPainter({true, neonPrimary, onSurface, false, QColor()}).foldColor(), foldShading(neonPrimary));
}

TEST(ComposeIconTest, LookComesFromTheThemeAndDimsAsOneLayerWhenDisabled) {
    const QColor onSurface = QColor::fromRgba(0xFFE0E0E0);
    const VavivoVizeVedurer plain = composeIconPainter({balloon, ink, onSurface, false});
    EXPECT_TRUE(plain.compose());
    EXPECT_EQ(plain.fill(), balloon);
    EXPECT_EQ(plain.ink(), ink);
    EXPECT_EQ(plain.outline(), std::nullopt);
    EXPECT_EQ(plain.foldColor().rgba(), 0xFF008B6Fu);
    EXPECT_EQ(composeIconPainter({balloon, ink, onSurface, true}).outline(), onSurface);

    auto render = [&](bool enabled) {
        QImage image = blankImage({100, 100});
        QPainter painter(&image);
        paintComposeIcon(painter, QSizeF(100, 100), plain, enabled);
        return image;
    };
    const QImage enabled = render(true);
    const QImage disabled = render(false);
    EXPECT_EQ(qAlpha(enabled.pixel(50, 97)), 255);
    // 0.38 × 255 is 96.9, so alpha 97 is expected at both points. Dimming tile and balloon
    // separately would give 1 − 0.62 × 0.62, about 0.62 of full or alpha 157, where the balloon
    // covers the tile.
    EXPECT_NEAR(qAlpha(disabled.pixel(50, 97)), 97, 1) << "the tile at 0.38";
    EXPECT_NEAR(qAlpha(disabled.pixel(30, 30)), 97, 1) << "the balloon at 0.38, not tile plus balloon";
}

TEST(BrandSymbolTest, MarksDrawTheSamePixelsEveryTimeAndAsRecorded) {
    struct Recorded {
        const char* name;
        VavivoVizeVedurer mark;
        const char* hash;
    };
    const Recorded cases[] = {
        {"brand", brandMarkPainter({}), "27ffd2eb9a77416a"},
        {"brand neon", brandMarkPainter({true, neonPrimary, QColor(), false, QColor()}), "b25b1daf6c2992b8"},
        {"brand high contrast", brandMarkPainter({false, QColor(), QColor(Qt::white), true, QColor()}), "93364336f081194c"},
        {"compose", composeIconPainter({balloon, ink, QColor(), false}), "9fb205278a08c497"},
    };
    // Drawing twice catches output that varies within one run; the hash catches drift from the
    // recorded pixels, including small changes in antialiasing.
    for (const Recorded& c : cases) {
        const QImage first = renderMark(c.mark, {64, 64});
        EXPECT_EQ(first, renderMark(c.mark, {64, 64})) << c.name;
        EXPECT_EQ(pixelHash(first), c.hash) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::icons
