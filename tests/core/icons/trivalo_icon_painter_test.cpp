/*
 * Checks the line icons by drawing them off screen and examining the pixels. One test compares
 * hashes with a recorded table, which reveals that a drawing changed; others look at chosen
 * points, line widths and the spread of ink, which tell what changed. Glyphs are laid out on a
 * 24-unit grid and the point tests draw at 240 pixels, so grid coordinates are multiplied by ten
 * before the alpha is read. The remaining tests cover the choice of ink colour, the repaint
 * decision and empty areas.
 */
#include "core/icons/trivalo_icon_painter.h"
#include "icon_rendering.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace trivalo::icons {
namespace {

using testing::alphaAt;
using testing::inkBounds;
using testing::pixelHash;
using testing::renderIcon;
using K = TrivaloIconKind;

// Fingerprints of every glyph drawn in black at 48 px. A changed drawing must change this table
// on purpose; the failure prints the rows to paste.
struct RecordedGlyph {
    K kind;
    bool selected;
    const char* hash;
};
// Rows follow the order of allTrivaloIconKinds, plain form before selected, because the test
// compares the whole table as one text: a row out of place fails just like a wrong hash.
const std::vector<RecordedGlyph> recordedGlyphs = {
    {K::conversations, false, "8045c94ec495ccc5"},
    {K::conversations, true, "8737e96e6236c903"},
    {K::status, false, "56f83253a9ffff3a"},
    {K::status, true, "393474a2e9fa5e7a"},
    {K::phone, false, "db5affaf7bb6d8b0"},
    {K::phone, true, "e49faf2d91f740f4"},
    {K::video, false, "e5cd11bd4cc0b1cc"},
    {K::video, true, "0a2a37a5698d65b6"},
    {K::communities, false, "eb3df39499fd8b37"},
    {K::communities, true, "1c065a41a96350d4"},
    {K::camera, false, "52ae8c22c8557f93"},
    {K::camera, true, "1ffc474474e5872d"},
    {K::attachment, false, "ea686d5f444025e3"},
    {K::attachment, true, "d8615866c7a418ba"},
    {K::more, false, "424c14527b97db87"},
    {K::more, true, "424c14527b97db87"},
    {K::gift, false, "b7ab3bee0694aec6"},
    {K::gift, true, "44554a4fdc76a2f0"},
    {K::send, false, "dc6aeb0cbe899e12"},
    {K::send, true, "4c598e23209ccf86"},
    {K::personAdd, false, "98a4a89375126700"},
    {K::personAdd, true, "b8ec0fd29f99bc4b"},
    {K::groupAdd, false, "fc9c55943ed0f879"},
    {K::groupAdd, true, "ff6dfb34ff4db9c0"},
    {K::sync, false, "f4c39af22c320edf"},
    {K::sync, true, "2330ebbcdb3f77c1"},
    {K::search, false, "67a70e1c1e5ca5ec"},
    {K::search, true, "15115ca0c13ab067"},
    {K::arrowBack, false, "9bfba760cf090937"},
    {K::arrowBack, true, "9af15fd2e27b2fb6"},
    {K::settings, false, "95a071faa3825617"},
    {K::settings, true, "f04fd81eff4b4b97"},
    {K::person, false, "14a0a55e2b5ed9bb"},
    {K::person, true, "0a3569e2684f93d4"},
    {K::personSearch, false, "2682928d5fb04fb2"},
    {K::personSearch, true, "46f05e82f42fe48e"},
    {K::edit, false, "a98ce6ae2a262d76"},
    {K::edit, true, "cfe825eb95f1e965"},
    {K::calendar, false, "b6ac80d93aeb4389"},
    {K::calendar, true, "bca1709493a4c794"},
    {K::close, false, "1a8c707c0db698ba"},
    {K::close, true, "e655947ca1ac5c0e"},
    {K::trash, false, "3edf5e676f9af0c6"},
    {K::trash, true, "87c7be3ea94f4f0f"},
    {K::check, false, "ed59cdc7aa431e8e"},
    {K::check, true, "43d9049604f2a652"},
    {K::contactPage, false, "4842536e9d3b8ad6"},
    {K::contactPage, true, "c47d7f21b32e2f31"},
    {K::refresh, false, "04bb1b8723e51c2b"},
    {K::refresh, true, "a0865ec1a3f1499d"},
    {K::link, false, "2e49b2d4d9282dc3"},
    {K::link, true, "9eca69625613a936"},
    {K::clock, false, "2a6f6549a5ab86c0"},
    {K::clock, true, "dd02a0a859f647aa"},
    {K::doneAll, false, "11f7ad57eb69a8a0"},
    {K::doneAll, true, "78e71e0692f5d03a"},
    {K::errorOutline, false, "e9dd35fa0c31ac38"},
    {K::errorOutline, true, "d76cd63b8b9f7546"},
};

TEST(TrivaloIconPainterTest, EveryGlyphDrawsTheSamePixelsEveryTimeAndAsRecorded) {
    // A set keeps one copy of equal hashes, so its size is the number of different drawings. The
    // 29 kinds in two forms make 58 drawings, and the two equal ones of `more` bring that down to
    // 57.
    std::set<std::string> distinct;
    QStringList actualRows;
    for (K kind : allTrivaloIconKinds) {
        for (bool selected : {false, true}) {
            const QImage first = renderIcon(kind, selected, 48);
            const QImage second = renderIcon(kind, selected, 48);
            // Stops at once when two drawings of the same glyph differ, since a hash of unstable
            // pixels is not worth recording.
            ASSERT_EQ(first, second) << trivaloIconKindName(kind).toStdString();
            ASSERT_FALSE(inkBounds(first).isEmpty()) << trivaloIconKindName(kind).toStdString();
            const std::string hash = pixelHash(first);
            distinct.insert(hash);
            // Each row is written as source text for the table above, so it can be pasted back
            // only if trivaloIconKindName returns the enumerator's own spelling.
            actualRows << QStringLiteral("    {K::%1, %2, \"%3\"},")
                              .arg(trivaloIconKindName(kind), selected ? "true" : "false", QString::fromStdString(hash));
        }
    }
    // Every glyph differs from every other, and each selected form from the plain one, except
    // `more`: it is three dots and has no line to thicken.
    EXPECT_EQ(distinct.size(), 57u);
    EXPECT_EQ(pixelHash(renderIcon(K::more, false, 48)), pixelHash(renderIcon(K::more, true, 48)));

    // The recorded rows go through the same format as the drawn ones, so equal data gives equal
    // text. Comparing the joined text also makes a missing or extra row fail, and the failure
    // shows the complete new table.
    QStringList recordedRows;
    for (const RecordedGlyph& row : recordedGlyphs)
        recordedRows << QStringLiteral("    {K::%1, %2, \"%3\"},")
                            .arg(trivaloIconKindName(row.kind), row.selected ? "true" : "false", row.hash);
    EXPECT_EQ(recordedRows.join('\n').toStdString(), actualRows.join('\n').toStdString());
}

// Points on the 24 grid that the drawing must cover (on a line or dot) or leave clear, checked
// at 240 px so that one grid unit is ten pixels.
struct Anchor {
    K kind;
    QPointF point;
    // True asks for nearly full ink at the point, false for none at all.
    bool inked;
};

TEST(TrivaloIconPainterTest, GlyphsPassThroughTheirAnchorsAndLeaveTheirGapsClear) {
    // The angles noted below are taken from the centre (12, 12) with y growing downward. For
    // example, (18.98, 5.57) lies 6.98 to the right of it and 6.43 above, which is radius 9.5 at
    // −42.7°; the gap at 17° lies on the same radius.
    const Anchor anchors[] = {
        {K::conversations, {7.5, 10.7}, true},   {K::conversations, {12, 10.7}, true},
        {K::conversations, {16.5, 10.7}, true},  {K::conversations, {9.75, 10.7}, false},
        {K::conversations, {4.2, 21}, true},     {K::conversations, {21.5, 10}, true},
        {K::status, {18.98, 5.57}, true},        // middle of the first arc, at −42.7°
        {K::status, {21.08, 14.78}, false},      // the gap between the first two arcs, at 17°
        {K::status, {16.6, 12}, true},           {K::status, {12, 12}, false},
        {K::phone, {7.5, 2.8}, true},            {K::phone, {21.4, 18.2}, true},
        {K::phone, {16, 8}, false},
        {K::video, {2.3, 12}, true},             {K::video, {22, 12}, true},
        {K::video, {18.5, 12}, false},           {K::video, {20.8, 6.4}, true},
        {K::communities, {12, 3.5}, true},       {K::communities, {12, 6.3}, false},
        {K::communities, {12, 11.7}, true},      {K::communities, {4.8, 18.5}, true},
        {K::camera, {12, 4.5}, true},            {K::camera, {15.6, 12.7}, true},
        {K::camera, {12, 12.7}, false},
        {K::attachment, {9, 12}, true},          {K::attachment, {14, 12}, true},
        {K::attachment, {6, 12}, true},          {K::attachment, {17.8, 12}, true},
        {K::attachment, {11.5, 12}, false},
        {K::more, {12, 5}, true},                {K::more, {12, 12}, true},
        {K::more, {12, 19}, true},               {K::more, {12, 8.5}, false},
        {K::more, {14, 5}, false},
        {K::gift, {12, 16}, true},               {K::gift, {8, 16}, false},
        {K::gift, {2.8, 10.4}, true},
        {K::send, {21, 12}, true},               {K::send, {3.3, 3.2}, true},
        {K::send, {10.75, 12}, true},            {K::send, {12, 9.5}, false},
        {K::personAdd, {19.5, 10.2}, true},      {K::personAdd, {9.2, 7}, false},
        {K::personAdd, {5.9, 7}, true},
        {K::groupAdd, {20.5, 5}, true},          {K::groupAdd, {9.84, 7.17}, false},
        {K::groupAdd, {9.84, 4.87}, true},
        {K::sync, {4.1, 8}, true},               {K::sync, {19.9, 16}, true},
        {K::sync, {20, 12}, true},               {K::sync, {12, 12}, false},
        {K::search, {17.3, 10.5}, true},         {K::search, {10.5, 10.5}, false},
        {K::search, {18.25, 18.25}, true},
        {K::arrowBack, {10, 4}, true},           {K::arrowBack, {21, 12}, true},
        {K::arrowBack, {15, 8}, false},
        {K::settings, {12, 2.61}, true},         // top of the first tooth, at −90°
        {K::settings, {15.44, 3.69}, false},     // between the first two teeth
        {K::settings, {15, 12}, true},           {K::settings, {12, 12}, false},
        {K::refresh, {12, 20}, true},            {K::refresh, {4, 12}, true},
        {K::refresh, {12, 4}, false},            {K::refresh, {12, 12}, false},
        {K::clock, {12, 3}, true},               {K::clock, {12, 9.5}, true},
        {K::clock, {15.5, 14.2}, true},          {K::clock, {8, 12}, false},
        {K::doneAll, {7.2, 17.7}, true},         {K::doneAll, {21.6, 7.3}, true},
        {K::doneAll, {12.4, 17.7}, true},        {K::doneAll, {9.5, 11}, false},
        {K::errorOutline, {12, 2.5}, true},      {K::errorOutline, {12, 16.6}, true},
        {K::errorOutline, {12, 14.7}, false},    {K::errorOutline, {8, 12}, false},
    };
    for (const Anchor& anchor : anchors) {
        // The plain form is drawn here because the selected form may cover a gap, as it does with
        // the dot at the centre of the status icon.
        const QImage image = renderIcon(anchor.kind, false, 240);
        // The grid point (9.75, 10.7), for instance, is read at pixel position (97.5, 107).
        const int alpha = alphaAt(image, anchor.point * 10);
        // Ink may fall to 200 of 255 where a point meets an antialiased edge, but a gap must be
        // exactly 0, so even the soft edge of a nearby line fails it.
        if (anchor.inked)
            EXPECT_GE(alpha, 200) << trivaloIconKindName(anchor.kind).toStdString() << " at " << anchor.point.x()
                                  << "," << anchor.point.y();
        else
            EXPECT_EQ(alpha, 0) << trivaloIconKindName(anchor.kind).toStdString() << " at " << anchor.point.x()
                                << "," << anchor.point.y();
    }
}

// Measures a line's thickness along one column by counting the pixels that are at least about half
// covered, from fromRow up to but not including toRow. The pixels need not be adjacent, so the
// range must cross a single line.
int inkRunThrough(const QImage& image, int column, int fromRow, int toRow) {
    int run = 0;
    for (int y = fromRow; y < toRow; ++y)
        if (qAlpha(image.pixel(column, y)) >= 128) ++run;
    return run;
}

TEST(TrivaloIconPainterTest, SelectedGlyphsDrawHeavierLines) {
    // The back arrow's shaft, crossed at x 15: 1.7 and 1.9 grid units at ten pixels each.
    EXPECT_NEAR(inkRunThrough(renderIcon(K::arrowBack, false, 240), 150, 90, 150), 17, 1);
    // Rows 90 to 149 cover grid y 9 to 15, around the shaft at y 12. The extra 0.2 grid units of
    // the selected form come out as two more pixels.
    EXPECT_NEAR(inkRunThrough(renderIcon(K::arrowBack, true, 240), 150, 90, 150), 19, 1);
}

// The light fill (0.16 of the ink) and the centre dot are the only extras of the selected form.
struct SelectedExtra {
    K kind;
    QPointF point;
    // Alpha values are out of 255: the light fill gives 0.16 × 255 = 40.8, so 41, and the dot
    // gives the full 255.
    int unselectedAlpha;
    int selectedAlpha;
};

TEST(TrivaloIconPainterTest, OnlySomeSelectedGlyphsGainAFillOrADot) {
    // Rows with 0 in both columns show that the selected form adds nothing at that point. The two
    // gear rows belong together: one proves the fill is there, the other that it leaves out the
    // hole.
    const SelectedExtra cases[] = {
        {K::conversations, {12, 14.5}, 0, 41},  // inside the bubble, below the dots
        {K::settings, {17.5, 12}, 0, 41},       // the gear's body
        {K::settings, {12, 12}, 0, 0},          // the hole stays clear
        {K::status, {12, 12}, 0, 255},          // the centre dot
        {K::search, {10.5, 10.5}, 0, 0},
        {K::camera, {12, 12.7}, 0, 0},
        {K::personAdd, {9.2, 7}, 0, 0},
        {K::communities, {12, 16}, 0, 0},
    };
    for (const SelectedExtra& c : cases) {
        const QPointF pixel = c.point * 10;
        EXPECT_NEAR(alphaAt(renderIcon(c.kind, false, 240), pixel), c.unselectedAlpha, 1)
            << trivaloIconKindName(c.kind).toStdString();
        EXPECT_NEAR(alphaAt(renderIcon(c.kind, true, 240), pixel), c.selectedAlpha, 1)
            << trivaloIconKindName(c.kind).toStdString() << " selected";
    }
}

TEST(TrivaloIconPainterTest, AGlyphKeepsItsProportionsAtEverySize) {
    // Only the scale changes: the ink's centre and its share of the square stay put.
    for (K kind : allTrivaloIconKinds) {
        // This drawing is larger than the sizes compared with it, so rounding to whole pixels
        // distorts it least.
        const testing::InkMass reference = testing::inkMass(renderIcon(kind, false, 96));
        for (int side : {22, 24, 32}) {
            const testing::InkMass mass = testing::inkMass(renderIcon(kind, false, side));
            // At 24 pixels the scale is 0.25, so an ink centre at (48, 40) in the reference must
            // appear at (12, 10), within 0.2 pixels on each axis.
            const qreal scale = side / 96.0;
            const std::string name = trivaloIconKindName(kind).toStdString() + " at " + std::to_string(side);
            EXPECT_NEAR(mass.centre.x(), reference.centre.x() * scale, 0.2) << name;
            EXPECT_NEAR(mass.centre.y(), reference.centre.y() * scale, 0.2) << name;
            // Ink is compared as a share of the square, which makes different sizes comparable.
            // The tolerance is relative: a glyph covering 20 % of the reference may cover 17.6 %
            // to 22.4 % at a small size.
            const qreal share = reference.area / (96.0 * 96.0);
            EXPECT_NEAR(mass.area / (side * side), share, share * 0.12) << name;
        }
    }
}

TEST(TrivaloIconPainterTest, InkComesFromTheIconThenTheIconThemeThenBlack) {
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    struct Case {
        QColor color;
        QColor themeColor;
        QColor expected;
    };
    // A default QColor is invalid and stands for a colour that is not set, which is what makes the
    // choice fall through to the next source.
    const Case cases[] = {
        {red, blue, red},
        {QColor(), blue, blue},
        {QColor(), QColor(), QColor(Qt::black)},
        {red, QColor(), red},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveTrivaloIconColor(c.color, c.themeColor), c.expected);

    // The middle dot of this icon is centred at (12, 12), so pixel (120, 120) is fully covered and
    // carries the pure ink colour.
    const QImage drawn = renderIcon(K::more, false, 240, red);
    EXPECT_EQ(drawn.pixel(120, 120), QColor(Qt::red).rgba());
}

TEST(TrivaloIconPainterTest, RepaintsOnlyWhenKindColourOrFormChange) {
    // Each later painter changes one constructor argument, so each line guards one field of the
    // comparison.
    const TrivaloIconPainter base(K::send, Qt::black, false);
    EXPECT_FALSE(TrivaloIconPainter(K::send, Qt::black, false).shouldRepaint(base));
    EXPECT_TRUE(TrivaloIconPainter(K::search, Qt::black, false).shouldRepaint(base));
    EXPECT_TRUE(TrivaloIconPainter(K::send, Qt::red, false).shouldRepaint(base));
    EXPECT_TRUE(TrivaloIconPainter(K::send, Qt::black, true).shouldRepaint(base));
}

TEST(TrivaloIconPainterTest, AnEmptyAreaDrawsNothing) {
    QImage image = testing::blankImage({8, 8});
    QPainter painter(&image);
    // The selected gear has both lines and a fill, so this shows that neither leaves a trace in an
    // empty area.
    TrivaloIconPainter(K::settings, Qt::black, true).paint(painter, QSizeF(0, 0));
    TrivaloIconPainter(K::settings, Qt::black, true).paint(painter, QSizeF(8, 0));
    painter.end();
    EXPECT_TRUE(inkBounds(image).isEmpty());
}

}  // namespace
}  // namespace trivalo::icons
