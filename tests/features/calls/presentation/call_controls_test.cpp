/*
 * Checks the pieces behind a call screen's controls: the elapsed-time text and its ticker, the
 * glyph paths and their painting, and the size and layout arithmetic for buttons, strips and
 * docks. Most tests walk a table of inputs and expected results, and stream the input into the
 * failure message so a failing row can be found. The ticker tests differ: they share a fixture
 * whose fake clock moves when a test advances it, so seconds pass without waiting. Glyph tests
 * work in grid units up to 24 and turn to pixels just where painting itself is compared. The
 * layout tests are plain arithmetic on widths, gaps and text scales.
 */
#include "features/calls/presentation/controls/call_action_flow.h"
#include "features/calls/presentation/controls/call_action_metrics.h"
#include "features/calls/presentation/controls/call_control_glyph.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "features/calls/presentation/controls/call_glyph_geometry.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"

#include "core/icons/trivalo_icon.h"
#include "core/localization/ui_language.h"
#include "support/fake_clock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using G = CallGlyphKind;
using I = CallStandardIcon;

// ---- duration ----------------------------------------------------------------------------------

TEST(FormatCallDuration, MinutesBelowAnHourThenUnpaddedHours) {
    // Fractions of a second are cut off, not rounded: 59900 ms reads 00:59 and 999 ms reads 00:00.
    // Negative spans are held at zero. From 3600 s on an hours field appears without a leading
    // zero, while minutes and seconds keep two digits: 3661 s is 1 h, 1 min and 1 s, so 1:01:01.
    const struct {
        std::chrono::milliseconds in;
        const char* text;
    } cases[] = {
        {0ms, "00:00"},          {59s, "00:59"},         {61s, "01:01"},         {3599s, "59:59"},
        {3600s, "1:00:00"},      {36000s, "10:00:00"},   {360000s, "100:00:00"}, {59900ms, "00:59"},
        {-1ms, "00:00"},         {-3600s, "00:00"},      {999ms, "00:00"},       {3661s, "1:01:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatCallDuration(c.in), QString::fromLatin1(c.text)) << c.in.count();
}

// The clock is a fixture member and the tickers are locals of the test bodies, so a ticker is
// destroyed before the clock that holds its timer. Keep that order when adding tests, because a
// ticker's destruction reaches back into the clock to cancel.
class CallDurationTickerTest : public ::testing::Test {
protected:
    // The interface language is shared by the whole process. Without this reset, a test that
    // switches to English would leave later tests reading English labels.
    void TearDown() override { localization::UiLanguage::instance().setEnglish(false); }
    async::FakeClock clock;
};

TEST_F(CallDurationTickerTest, ShowsTheTimeSinceTheStartAndAdvancesEachSecond) {
    CallDurationTicker ticker(clock);
    ticker.setCallId(QStringLiteral("call-1"));
    // The start lies 65 s back, so the first text must be there before any timer has fired. After
    // 999 ms the age is 65.999 s and still reads 01:05; one more millisecond makes it 66 s. The
    // later jump of 3600 s gives 3666 s, which is 1:01:06.
    ticker.setStartedAt(clock.now().addSecs(-65));
    EXPECT_EQ(ticker.text(), QStringLiteral("01:05"));
    clock.advance(999ms);
    EXPECT_EQ(ticker.text(), QStringLiteral("01:05"));
    clock.advance(1ms);
    EXPECT_EQ(ticker.text(), QStringLiteral("01:06"));
    clock.advance(3600s);
    EXPECT_EQ(ticker.text(), QStringLiteral("1:01:06"));
}

TEST_F(CallDurationTickerTest, RestartsOnlyForANewCallOrStartAndShowsTheNewTimeAtOnce) {
    CallDurationTicker ticker(clock);
    const QDateTime start = clock.now().addSecs(-10);
    ticker.setCallId(QStringLiteral("call-1"));
    ticker.setStartedAt(start);
    // Taken after both setters, because setting the id and the start may each count as a start.
    // The checks below compare against this base and so don't depend on how many starts the setup
    // took.
    const int starts = ticker.starts();
    clock.advance(500ms);
    // The same call and start again: the running ticker keeps its phase.
    ticker.setCallId(QStringLiteral("call-1"));
    ticker.setStartedAt(start);
    EXPECT_EQ(ticker.starts(), starts);
    // Completes one second since the ticker started, so its age goes from 10 s to 11 s. Had the
    // repeated setters restarted a one-second wait at the 500 ms mark, the next tick would still
    // be 500 ms away and the text would read 00:10.
    clock.advance(500ms);
    EXPECT_EQ(ticker.text(), QStringLiteral("00:11"));

    // The clock is not advanced after this call, so 02:05 (125 s) has to come from the setter
    // itself and not from the next tick.
    ticker.setStartedAt(clock.now().addSecs(-125));
    EXPECT_EQ(ticker.starts(), starts + 1);
    EXPECT_EQ(ticker.text(), QStringLiteral("02:05"));
    // The start time stays as it was; a different call id alone is enough for a restart.
    ticker.setCallId(QStringLiteral("call-2"));
    EXPECT_EQ(ticker.starts(), starts + 2);
    EXPECT_TRUE(ticker.running());
    // Four setter calls and two restarts later there is still one timer, so a restart has to
    // replace the old timer and not add a second.
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
}

TEST_F(CallDurationTickerTest, AStartInTheFutureOrTheClockSetBackReadsZero) {
    CallDurationTicker ticker(clock);
    // Thirty seconds ahead, and still 25 s ahead after the 5 s advance, so the age is negative at
    // both checks and is shown as zero. No call id is set here: a start time is enough to give a
    // text.
    ticker.setStartedAt(clock.now().addSecs(30));
    EXPECT_EQ(ticker.text(), QStringLiteral("00:00"));
    clock.advance(5s);
    EXPECT_EQ(ticker.text(), QStringLiteral("00:00"));
}

TEST_F(CallDurationTickerTest, IsAnnouncedAsASentenceInTheInterfaceLanguage) {
    CallDurationTicker ticker(clock);
    ticker.setStartedAt(clock.now().addSecs(-61));
    EXPECT_EQ(ticker.semanticLabel(), QStringLiteral("Duração da chamada 01:01"));
    int announced = 0;
    // Connected after the first label was read, so the count covers just what follows. The clock
    // stands still from here on, which means the single announcement comes from the language
    // switch and not from a tick.
    QObject::connect(&ticker, &CallDurationTicker::semanticLabelChanged, [&] { ++announced; });
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(ticker.semanticLabel(), QStringLiteral("Call duration: 01:01"));
    EXPECT_EQ(announced, 1);
}

TEST_F(CallDurationTickerTest, DestroyingTheTickerCancelsItsTimer) {
    {
        CallDurationTicker ticker(clock);
        ticker.setStartedAt(clock.now());
        EXPECT_EQ(clock.pendingTimerCount(), 1u);
    }
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    // Moves past the moment the next tick would have fired. A timer left behind would call into
    // the destroyed ticker here.
    clock.advance(2s);
}

TEST_F(CallDurationTickerTest, QmlMadeTickersReadTheCallScreenClock) {
    // The ticker made without an argument picks up this clock while it is being constructed.
    // Clearing the shared pointer before the ticker is given its start proves that it kept the
    // clock for itself, and also leaves no pointer to the fixture's clock for later tests. The age
    // is then 3 s plus the 1 s advance.
    setCallScreenClock(&clock);
    CallDurationTicker ticker;
    setCallScreenClock(nullptr);
    ticker.setStartedAt(clock.now().addSecs(-3));
    clock.advance(1s);
    EXPECT_EQ(ticker.text(), QStringLiteral("00:04"));
}

// ---- glyphs ------------------------------------------------------------------------------------

TEST(CallGlyphForIcon, EachStandardIconMapsToItsGlyphOrToAPlainIcon) {
    // Filled and outlined forms of a symbol usually share a glyph, but that can't be assumed, as
    // the VideocamOff pair shows. An empty glyph means that the icon is drawn as a plain app icon
    // instead.
    const struct {
        I::Icon icon;
        std::optional<G::Kind> glyph;
    } cases[] = {
        {I::Mic, G::Microphone},
        {I::MicOutlined, G::Microphone},
        {I::MicOff, G::MicrophoneMuted},
        {I::MicOffOutlined, G::MicrophoneMuted},
        {I::VolumeUp, G::Speaker},
        {I::VolumeUpOutlined, G::Speaker},
        {I::SpeakerOutlined, G::Speaker},
        {I::SpeakerGroupOutlined, G::Speaker},
        {I::VolumeDown, G::Earpiece},
        {I::VolumeDownOutlined, G::Earpiece},
        {I::HeadsetMicOutlined, G::Headset},
        {I::Videocam, G::Video},
        {I::VideocamOutlined, G::Video},
        {I::VideocamOff, std::nullopt},  // only the outlined form has the glyph
        {I::VideocamOffOutlined, G::VideoOff},
        {I::CameraswitchOutlined, G::SwitchCamera},
        {I::Call, G::Handset},
        {I::CallOutlined, G::Handset},
        {I::CallEnd, G::HangUp},
        {I::KeyboardControl, G::More},
        {I::KeyboardControlRounded, G::More},
        {I::ScreenShareOutlined, G::ScreenShare},
        {I::StopScreenShareOutlined, G::ScreenStop},
        {I::ComputerOutlined, G::Monitor},
        {I::Monitor, G::Monitor},
        {I::Phonelink, G::Devices},
        {I::WebAsset, G::Window},
        {I::ArrowBack, G::Back},
        {I::CheckRounded, G::Check},
        {I::CheckCircle, G::Check},
        {I::Close, G::Close},
        {I::CloseRounded, G::Close},
        {I::Refresh, G::Refresh},
        {I::SyncRounded, G::Refresh},
        {I::ChatBubbleOutlined, std::nullopt},
        {I::PersonOutlined, std::nullopt},
    };
    // Ties the table to the number of icons, so an icon added without a row fails here. Just the
    // count is compared, so keep one row per icon: a repeated row could hide a forgotten one. The
    // assertion ends the test at once, as the loop says little about an incomplete table.
    ASSERT_EQ(std::size(cases), std::size_t(callStandardIconCount));
    for (const auto& c : cases) {
        EXPECT_EQ(callGlyphForIcon(c.icon), c.glyph) << int(c.icon);
        // Exactly one of the two forms.
        EXPECT_NE(callPlainIconKind(c.icon).has_value(), c.glyph.has_value()) << int(c.icon);
    }
    // The muted camera without a glyph falls back to the ordinary video icon, not to a
    // struck-through one.
    EXPECT_EQ(callPlainIconKind(I::VideocamOff), int(icons::TrivaloIcon::Video));
    // QML asks with plain numbers: out-of-range ones read as no glyph and no icon.
    CallControlMetrics metrics;
    EXPECT_EQ(metrics.glyphForIcon(I::CallEnd), G::HangUp);
    EXPECT_EQ(metrics.glyphForIcon(I::VideocamOff), G::None);
    EXPECT_EQ(metrics.plainIconForIcon(I::VideocamOff), int(icons::TrivaloIcon::Video));
    // Minus one stands for "no plain icon" on the side that deals in numbers, where the C++
    // function returns an empty optional.
    EXPECT_EQ(metrics.plainIconForIcon(I::CallEnd), -1);
    EXPECT_EQ(metrics.glyphForIcon(-1), G::None);
    // The count itself is the first value past the last icon, so this pins the upper edge of the
    // range check.
    EXPECT_EQ(metrics.glyphForIcon(callStandardIconCount), G::None);
    EXPECT_EQ(metrics.plainIconForIcon(callStandardIconCount), -1);
}

TEST(CallGlyphHighlight, TheMicrophoneAlwaysTheMutedMicrophoneNeverOthersWhileActive) {
    // Three rules are covered: the live microphone is highlighted whether active or not, the muted
    // one in neither case, and the others follow the active flag. VideocamOff has no glyph and
    // still follows the flag, which agrees with the two checks on None after the loop.
    const struct {
        I::Icon icon;
        bool active;
        bool highlighted;
    } cases[] = {
        {I::MicOutlined, false, true},      {I::Mic, true, true},
        {I::MicOffOutlined, true, false},   {I::MicOff, false, false},
        {I::VolumeUpOutlined, true, true},  {I::VolumeUpOutlined, false, false},
        {I::VideocamOff, true, true},       {I::CallEnd, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCallIconHighlighted(c.icon, c.active), c.highlighted) << int(c.icon) << c.active;
    }
    EXPECT_TRUE(isCallGlyphHighlighted(G::None, true));
    EXPECT_FALSE(isCallGlyphHighlighted(G::None, false));
}

TEST(CallGlyphDrawing, PointsOnTheGridFallInsideOrOutsideTheSolidShapes) {
    // Points are in grid units. Pairs close to an edge pin a dimension: the third dot of More
    // contains y = 13.8 but not 14.0, so its lower edge lies between them. Moving a shape by a few
    // tenths can therefore fail a row, and the matching points have to be moved with it.
    const struct {
        G::Kind kind;
        QPointF point;
        bool inside;
    } cases[] = {
        {G::Microphone, {12, 3}, true},       // the capsule
        {G::Microphone, {12, 5.5}, false},    // the first grille slot, cut out
        {G::Microphone, {12, 7.9}, false},    // the second slot
        {G::Microphone, {12, 6.8}, true},     // between the slots
        {G::Microphone, {12, 14.0}, true},
        {G::Microphone, {12, 15.0}, false},   // below the capsule
        {G::Speaker, {5, 12}, true},          {G::Speaker, {12, 4.0}, false},
        {G::Headset, {4.8, 15}, true},        {G::Headset, {19.2, 15}, true},
        {G::Headset, {12, 15}, false},
        {G::Video, {8, 12}, true},            {G::Video, {19.5, 12}, true},
        {G::Video, {16.2, 12}, false},        // the gap between body and lens
        {G::HangUp, {12, 9}, true},           {G::HangUp, {12, 14}, false},
        {G::More, {4.5, 12}, true},           {G::More, {8, 12}, false},
        {G::More, {19.5, 13.8}, true},        {G::More, {19.5, 14.0}, false},
        {G::ScreenStop, {12, 10}, true},      {G::ScreenStop, {12, 13}, false},
        {G::Minimize, {15, 14}, true},        {G::Minimize, {6, 14}, false},
        {G::Window, {5.3, 6.6}, true},        {G::Window, {6.2, 6.6}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callGlyphDrawing(c.kind).solid.contains(c.point), c.inside)
            << callGlyphKindName(c.kind).toStdString() << " at " << c.point.x() << "," << c.point.y();
    }
}

TEST(CallGlyphDrawing, OutlinesPassThroughTheirGridPoints) {
    // A point lies on an outline when a thin stroke around the path covers it.
    auto onOutline = [](G::Kind kind, QPointF point) {
        QPainterPathStroker stroker;
        // Half the width lies on either side of the path, so a point may be about 0.05 grid units
        // off and still count. Asking the outline itself whether it contains the point would test
        // the area it encloses, not the line.
        stroker.setWidth(0.1);
        return stroker.createStroke(callGlyphDrawing(kind).outline).contains(point);
    };
    // The rows marked false guard against an outline that covers too much: Close crosses itself at
    // (12, 12) but leaves (12, 6) free between its arms.
    const struct {
        G::Kind kind;
        QPointF point;
        bool on;
    } cases[] = {
        {G::Microphone, {12, 19.8}, true},   // the stem
        {G::Microphone, {9.4, 21.6}, true},  // the foot's end
        {G::Microphone, {5.8, 11.5}, true},  // the holder's side
        {G::Check, {9.1, 17.1}, true},       {G::Check, {12, 12}, false},
        {G::Close, {12, 12}, true},          {G::Close, {12, 6}, false},
        {G::Expand, {17.25, 6.75}, true},    {G::Expand, {6.75, 17.25}, true},
        {G::Earpiece, {18.5, 12}, true},     {G::Earpiece, {2, 12}, true},
        {G::Monitor, {12, 20.5}, true},      {G::ScreenShare, {12, 10}, true},
        {G::SwitchCamera, {12.05, 9.1}, true},  // the arc starts at the top of its oval
        {G::SwitchCamera, {15.8, 12.85}, true}, // and runs clockwise past the right side
        {G::SwitchCamera, {7, 11.3}, true},     // the arrowhead
        {G::Devices, {18.5, 20.3}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(onOutline(c.kind, c.point), c.on)
            << callGlyphKindName(c.kind).toStdString() << " at " << c.point.x() << "," << c.point.y();
    }
}

TEST(CallGlyphDrawing, EveryPaintedGlyphStaysOnTheGridAndTheAppIconKindsPaintNothingOfTheirOwn) {
    for (int k = 0; k < callGlyphKindCount; ++k) {
        const auto kind = G::Kind(k);
        const CallGlyphDrawing d = callGlyphDrawing(kind);
        // These three kinds are painted from the app's own icon set. Their two paths must be
        // empty, and the loop skips the bounds checks for them, since an empty path would fail the
        // test for non-empty bounds.
        const bool fromAppIcon = kind == G::Handset || kind == G::Back || kind == G::Refresh;
        EXPECT_EQ(d.appIcon.has_value(), fromAppIcon) << callGlyphKindName(kind).toStdString();
        if (fromAppIcon) {
            EXPECT_TRUE(d.outline.isEmpty() && d.solid.isEmpty());
            continue;
        }
        // A glyph may have just an outline or just solid parts; uniting with the null rectangle of
        // an empty path leaves the other one unchanged. The bounds are those of the bare paths, so
        // the width of the stroke drawn along them is not counted.
        const QRectF bounds = d.outline.boundingRect().united(d.solid.boundingRect());
        EXPECT_FALSE(bounds.isEmpty()) << callGlyphKindName(kind).toStdString();
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds)) << callGlyphKindName(kind).toStdString();
        EXPECT_EQ(d.muted, kind == G::MicrophoneMuted || kind == G::VideoOff);
    }
    EXPECT_EQ(callGlyphDrawing(G::Handset).appIcon, icons::TrivaloIconKind::phone);
    EXPECT_EQ(callGlyphDrawing(G::Refresh).appIcon, icons::TrivaloIconKind::sync);
    EXPECT_EQ(callGlyphDrawing(G::Back).appIcon, icons::TrivaloIconKind::arrowBack);
}

TEST(CallGlyphDrawing, TheMutedFormOpensABandAlongTheDiagonalForItsSlash) {
    // The clip keeps what lies outside a band around the line y = x. At x = 12 the point 2.9 above
    // or below the line is cut and 3.2 is kept, which puts the band's half-width, measured across
    // it, between about 2.05 and 2.26 units. The kept point at x = 24.5 shows that the clip
    // reaches beyond the 24-unit grid, so parts near the edge aren't trimmed by it.
    const QPainterPath clip = callGlyphMutedClip();
    const struct {
        QPointF point;
        bool kept;
    } cases[] = {
        {{12, 12}, false}, {{12, 14.9}, false}, {{12, 9.1}, false},  // inside the band
        {{12, 15.2}, true}, {{12, 8.8}, true},                        // just outside it
        {{3, 20}, true},    {{20, 3}, true},    {{24.5, 0}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(clip.contains(c.point), c.kept) << c.point.x() << "," << c.point.y();
    // The slash runs along the middle of the cut band, so it must not be drawn through the same
    // clip or it would vanish.
    EXPECT_EQ(callGlyphMutedSlash().pointAtPercent(0), QPointF(3, 3));
    EXPECT_EQ(callGlyphMutedSlash().pointAtPercent(1), QPointF(21, 21));
}

// Renders a glyph at a logical size on an image enlarged by preScale. Painting at 40 and painting
// at 20 with a scale of 2 both give 40 × 40 pixels, so the two images can be compared directly.
QImage paint(G::Kind kind, int size, qreal preScale = 1) {
    QImage image(int(size * preScale), int(size * preScale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it makes images comparable and lets an alpha
    // of zero mean "nothing painted here".
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(preScale, preScale);
    paintCallGlyph(painter, kind, QColor(20, 40, 60), QSizeF(size, size));
    return image;
}

TEST(CallGlyphDrawing, ASizeOf40DrawsWhatASizeOf20DrawsScaledByTwoStrokesIncluded) {
    for (int k = 0; k < callGlyphKindCount; ++k) {
        const auto kind = G::Kind(k);
        // The images must match pixel for pixel. A stroke width fixed in pixels would come out
        // twice as thick in the enlarged one and fail this.
        const QImage big = paint(kind, 40);
        EXPECT_EQ(big, paint(kind, 20, 2)) << callGlyphKindName(kind).toStdString();
    }
    // The muted microphone leaves its gap: the centre of the capsule stays empty but for the slash.
    const QImage muted = paint(G::MicrophoneMuted, 240);
    EXPECT_EQ(qAlpha(muted.pixel(131, 109)), 0);
    EXPECT_GT(qAlpha(paint(G::Microphone, 240).pixel(131, 109)), 0);
    EXPECT_GT(qAlpha(muted.pixel(120, 120)), 0);  // the slash
}

TEST(CallControlGlyph, RepaintsForANewColourOrKindButNotForTheSameOnes) {
    CallControlGlyph glyph;
    glyph.setColor(QColor(Qt::red));
    // Taken after the first colour so that the repaint it may cause is left out. Setting the
    // microphone kind and size 24 then adds nothing, because a new glyph already has both values.
    const int before = glyph.repaintRequests();
    glyph.setColor(QColor(Qt::red));
    glyph.setKind(G::Microphone);
    glyph.setGlyphSize(24);
    EXPECT_EQ(glyph.repaintRequests(), before);
    glyph.setColor(QColor(Qt::blue));
    EXPECT_EQ(glyph.repaintRequests(), before + 1);
    EXPECT_EQ(glyph.resolvedColor(), QColor(Qt::blue));
    glyph.setKind(G::Speaker);
    EXPECT_EQ(glyph.repaintRequests(), before + 2);
    // Without its own colour it takes the surrounding icon theme's.
    glyph.setIconThemeColor(QColor(Qt::green));
    // The theme colour was set while the glyph's own blue still applied; dropping the blue is what
    // lets the green through.
    glyph.resetColor();
    EXPECT_EQ(glyph.resolvedColor(), QColor(Qt::green));
}

// ---- sizes ------------------------------------------------------------------------------------

TEST(WindowsCallActionTileSize, FollowsTheLabelFontAndTheTextScaleNeverBelowOne) {
    // The expected values follow from the scale, raised to at least 1, and the font size, where 0
    // falls back to 12. Width is 84 × scale and ignores the font. Height is the label box, 2.2 ×
    // font × scale + 2, plus 32: for 12 at 1.5 that is 39.6 + 2 + 32 = 73.6, and for 14 at 1 it is
    // 30.8 + 2 + 32 = 64.8.
    const struct {
        double font;
        double scale;
        QSizeF size;
    } cases[] = {
        {12, 1, {84, 60.4}},  {12, 1.5, {126, 73.6}}, {12, 0.8, {84, 60.4}},
        {0, 1, {84, 60.4}},   {14, 1, {84, 64.8}},    {12, 2, {168, 86.8}},
    };
    for (const auto& c : cases) {
        const QSizeF size = windowsCallActionTileSize(c.font, c.scale);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9) << c.font << " " << c.scale;
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9) << c.font << " " << c.scale;
    }
    // The label's box fits two lines inside the tile: 60.4 − 24 (glyph) − 2 (gap) − 28.4 leaves
    // 6 px of margin at the normal size.
    EXPECT_NEAR(windowsCallActionTileLabelHeight(12, 1), 28.4, 1e-9);
    EXPECT_NEAR(windowsCallActionTileLabelHeight(12, 1.5), 41.6, 1e-9);
}

TEST(WindowsCallActionStripLayout, OverflowsOnlyPastItsWidthAndThenLeavesRoomForTheScrollBar) {
    // Tiles stand 5 apart, so seven need 7 × 84 + 6 × 5 = 618. A width of exactly 618 still fits;
    // at 600 the strip overflows, the row takes its needed width and the height grows by 10 to
    // 70.4. When the tiles fit, the row takes the whole width offered, but with no tiles row and
    // height are both zero.
    const QSizeF tile(84, 60.4);
    const struct {
        int tiles;
        double width;
        double needed;
        bool overflows;
        double rowWidth;
        double height;
    } cases[] = {
        {7, 600, 618, true, 618, 70.4},   {7, 618, 618, false, 618, 60.4}, {3, 800, 262, false, 800, 60.4},
        {1, 50, 84, true, 84, 70.4},      {0, 400, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        const WindowsCallActionStripLayout layout = windowsCallActionStripLayout(c.tiles, tile, c.width);
        EXPECT_DOUBLE_EQ(layout.neededWidth, c.needed) << c.tiles << " in " << c.width;
        EXPECT_EQ(layout.overflows, c.overflows) << c.tiles << " in " << c.width;
        EXPECT_DOUBLE_EQ(layout.rowWidth, c.rowWidth) << c.tiles << " in " << c.width;
        EXPECT_NEAR(layout.height, c.height, 1e-9) << c.tiles << " in " << c.width;
    }
    // The second value is added to the first and the sum is held between 0 and the third: 10 + 120
    // stops at 18, 10 − 120 at 0, and 2 + 5 stays 7. A negative limit, as in the last check,
    // counts as 0 and must not produce a negative position.
    EXPECT_DOUBLE_EQ(windowsCallActionStripWheelTarget(10, 120, 18), 18);
    EXPECT_DOUBLE_EQ(windowsCallActionStripWheelTarget(10, -120, 18), 0);
    EXPECT_DOUBLE_EQ(windowsCallActionStripWheelTarget(2, 5, 18), 7);
    EXPECT_DOUBLE_EQ(windowsCallActionStripWheelTarget(0, 5, -3), 0);
}

TEST(ProductionCallActionSize, ProminentIsLargerAndPhonesAndTheCompactDockSmaller) {
    // A given tile width becomes the action's width unchanged, but limits the circle just down to
    // 48: with a tile of 50 the 52 circle shrinks to 50, while with a tile of 40 the 60 circle
    // stops at 48 and is wider than its tile. The glyph doesn't react to the tile width. In the
    // compact rows the circle is 48 and the glyph 4 smaller, 23 instead of 27 and 28 instead of
    // 32.
    const struct {
        ProductionCallActionInput in;
        double diameter;
        double glyph;
        double width;
    } cases[] = {
        // Windows, a ringing call: Decline is destructive and prominent, Accept is neither.
        {{true, false, false, std::nullopt}, 68, 32, 92},
        {{false, false, false, std::nullopt}, 56, 28, 88},
        {{true, false, true, std::nullopt}, 60, 31, 92},
        {{false, false, true, std::nullopt}, 52, 27, 88},
        {{false, false, true, 50.0}, 50, 27, 50},
        {{true, false, true, 40.0}, 48, 31, 40},
        {{false, true, true, 54.4}, 48, 23, 54.4},
        {{true, true, false, 80.0}, 48, 28, 80},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(productionCallActionDiameter(c.in), c.diameter);
        EXPECT_DOUBLE_EQ(productionCallActionGlyphSize(c.in), c.glyph);
        EXPECT_DOUBLE_EQ(productionCallActionWidth(c.in), c.width);
    }
}

TEST(ProductionCallActionLabel, TheCompactDockShortensByGlyphAndDropsLongOrLargeLabels) {
    // The short text is chosen by glyph and language; the label passed in is ignored for these
    // glyphs. In the compact dock a 60-wide tile or no known width gives "Mic", while 68 has room
    // for "Microphone". HangUp has no short form and keeps its label, as do actions outside the
    // compact dock.
    const struct {
        G::Kind glyph;
        const char* label;
        bool compact;
        std::optional<double> tile;
        bool english;
        const char* shown;
    } cases[] = {
        {G::Microphone, "Microfone ativo", true, 60.0, true, "Mic"},
        {G::MicrophoneMuted, "Microfone desligado", true, 60.0, false, "Mic."},
        {G::Microphone, "Microfone ativo", true, 68.0, true, "Microphone"},
        {G::Microphone, "Microfone ativo", true, std::nullopt, true, "Mic"},
        {G::Speaker, "Alto-falante ligado", true, 60.0, false, "Áudio"},
        {G::Earpiece, "Alto-falante desligado", true, 60.0, true, "Audio"},
        {G::SwitchCamera, "Traseira", true, 60.0, false, "Câmera"},
        {G::Video, "Mudar para vídeo", true, 60.0, true, "Camera"},
        {G::ScreenStop, "Parar tela", true, 60.0, true, "Screen"},
        {G::HangUp, "Encerrar", true, 60.0, true, "Encerrar"},
        {G::Microphone, "Microfone ativo", false, 60.0, true, "Microfone ativo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(productionCallActionLabel(QString::fromUtf8(c.label), c.glyph, c.compact, c.tile, c.english),
                  QString::fromUtf8(c.shown))
            << c.label;
    }
    // In the compact dock three limits must hold together: the text length (8 characters pass, 10
    // don't), the tile width (52 passes, 50 and an unknown width don't) and the text scale (13/11,
    // about 1.18, passes and 1.2 doesn't). Outside it the long label stays even at a scale of 3.
    const struct {
        const char* label;
        bool compact;
        std::optional<double> tile;
        double scale;
        bool shown;
    } shows[] = {
        {"Encerrar", true, 60.0, 1, true},         {"Sincronizar", true, 60.0, 1, false},  // 11 characters
        {"Microphone", true, 68.0, 1, false},      {"Mic", true, 50.0, 1, false},
        {"Mic", true, std::nullopt, 1, false},     {"Mic", true, 52.0, 13.0 / 11, true},
        {"Mic", true, 52.0, 1.2, false},           {"Sincronizar", false, std::nullopt, 3, true},
    };
    for (const auto& c : shows) {
        EXPECT_EQ(productionCallActionShowsLabel(QString::fromUtf8(c.label), c.compact, c.tile, c.scale), c.shown)
            << c.label << " " << c.scale;
    }
}

TEST(CallActionDockLayout, ChoosesTheDockByPlatformWidthAndVideo) {
    using P = theme::TargetPlatform;
    const double inf = std::numeric_limits<double>::infinity();
    // Tile widths can be recomputed from the rows. Four desktop video actions in 400 give (400 −
    // 28 − 3 × 8) / 4 = 87; the same sum gives 92 for 420 and 75.75 for 355, and both fall back to
    // no fixed tile and a spacing of 12. Android voice in 330 gives (330 − 16 − 24) / 4 = 72.5,
    // and a single action gets 330 − 16 = 314. At 240 the expected 108 is (240 − 16 − 8) / 2, two
    // tiles side by side.
    const struct {
        const char* name;
        CallActionDockInput in;
        bool empty;
        bool compactVideo;
        bool compactMobile;
        std::optional<double> tile;
        double spacing;
        bool endRow;
        bool plain;
    } cases[] = {
        {"no actions", {0, false, false, P::windows, 1, std::nullopt, 800}, true, false, false, std::nullopt, 12, false, true},
        {"windows ringing", {2, false, false, P::windows, 1, std::nullopt, 800}, false, false, false, std::nullopt, 12, false, true},
        {"linux voice", {4, false, true, P::linuxDesktop, 1, std::nullopt, 800}, false, false, false, std::nullopt, 12, false, false},
        {"linux video, four fit", {4, true, false, P::linuxDesktop, 1, std::nullopt, 400}, false, false, false, 87.0, 8, false, false},
        {"linux video, too wide", {4, true, false, P::linuxDesktop, 1, std::nullopt, 420}, false, false, false, std::nullopt, 12, false, false},
        {"linux video, too narrow", {4, true, false, P::linuxDesktop, 1, std::nullopt, 355}, false, false, false, std::nullopt, 12, false, false},
        {"linux video, unbounded", {4, true, false, P::linuxDesktop, 1, std::nullopt, inf}, false, false, false, std::nullopt, 12, false, false},
        {"linux video, large text", {4, true, false, P::macOS, 1.5, std::nullopt, 400}, false, false, false, std::nullopt, 12, false, false},
        {"android voice 330", {4, false, true, P::android, 1, 330.0, 330}, false, false, true, 72.5, 8, true, true},
        {"android three per row", {4, false, false, P::android, 1, 240.0, 240}, false, false, true, 108.0, 8, false, true},
        {"android without width", {3, false, true, P::iOS, 1, std::nullopt, 330}, false, false, true, std::nullopt, 8, true, true},
        {"android one action", {1, false, true, P::android, 1, 330.0, 330}, false, false, true, 314.0, 8, false, true},
        {"android video", {5, true, false, P::android, 1, 280.0, 280}, false, true, false, 54.4, 0, false, true},
    };
    for (const auto& c : cases) {
        const CallActionDockLayout layout = callActionDockLayout(c.in);
        EXPECT_EQ(layout.empty, c.empty) << c.name;
        // For an empty dock the remaining expected values in the row are placeholders and aren't
        // compared.
        if (c.empty) continue;
        EXPECT_EQ(layout.compactVideo, c.compactVideo) << c.name;
        EXPECT_EQ(layout.compactMobile, c.compactMobile) << c.name;
        EXPECT_EQ(layout.tileWidth.has_value(), c.tile.has_value()) << c.name;
        // Reads the widths when both exist; a width present on one side alone has already been
        // reported by the check above.
        if (layout.tileWidth && c.tile) EXPECT_NEAR(*layout.tileWidth, *c.tile, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(layout.spacing, c.spacing) << c.name;
        EXPECT_EQ(layout.endRow, c.endRow) << c.name;
        EXPECT_EQ(layout.plain, c.plain) << c.name;
    }
}

TEST(CompactVideoDockLayout, SharesTheWidthAndScrollsAllButTheEndWhenTilesWouldBeTooNarrow) {
    // The tile is (width − 8) / actions, held between 48 and 84. Five in 260 give 50.4 and fit;
    // six would get 42, so the tile stays at 48 and the dock scrolls. Two in 400 stop at 84. A
    // width of 0 also ends at 48 with scrolling, not at a negative tile.
    const struct {
        int actions;
        double width;
        double tile;
        bool scrolls;
    } cases[] = {
        {5, 280, 54.4, false}, {5, 260, 50.4, false}, {6, 260, 48, true}, {2, 400, 84, false}, {1, 0, 48, true},
    };
    for (const auto& c : cases) {
        const CompactVideoDockLayout layout = compactVideoDockLayout(c.actions, c.width);
        EXPECT_NEAR(layout.tileWidth, c.tile, 1e-9) << c.actions << " in " << c.width;
        EXPECT_EQ(layout.scrolls, c.scrolls) << c.actions << " in " << c.width;
    }
}

TEST(CallActionFlowLayout, WrapsCentredLinesOrCentresOneRowInItsWidth) {
    const std::vector<QSizeF> three{{92, 100}, {88, 90}, {88, 90}};
    // Two fit on the first line (92 + 12 + 88 = 192 ≤ 200), the third is centred below.
    CallActionFlowLayout wrap = layoutCallActionFlow(three, 200, 12, 12, false);
    EXPECT_EQ(wrap.positions[0], QPointF(0, 0));
    EXPECT_EQ(wrap.positions[1], QPointF(104, 0));
    EXPECT_EQ(wrap.positions[2], QPointF(52, 112));
    EXPECT_EQ(wrap.size, QSizeF(192, 202));
    // Room for all: one line as wide as its actions.
    wrap = layoutCallActionFlow(three, 1000, 12, 12, false);
    EXPECT_EQ(wrap.positions[2], QPointF(204, 0));
    EXPECT_EQ(wrap.size, QSizeF(292, 100));
    // An action wider than the width still gets its own line.
    wrap = layoutCallActionFlow({{300, 10}}, 100, 12, 12, false);
    EXPECT_EQ(wrap.size, QSizeF(300, 10));

    const std::vector<QSizeF> tiles(3, QSizeF(84, 60.4));
    // With the last argument true the actions stay on one row and the result takes the full width.
    // Three tiles with gaps of 5 need 262, so the row starts at 269 and the third tile lies 2 ×
    // (84 + 5) = 178 further on.
    CallActionFlowLayout row = layoutCallActionFlow(tiles, 800, 5, 12, true);
    EXPECT_DOUBLE_EQ(row.positions[0].x(), (800 - 262) / 2.0);
    EXPECT_DOUBLE_EQ(row.positions[2].x(), (800 - 262) / 2.0 + 178);
    EXPECT_EQ(row.size, QSizeF(800, 60.4));
    // The row needs 618 and has 600. Centring would start it at −9 and push the first tile out of
    // reach on the left, so it starts at 0 and the reported width grows to 618 instead of
    // wrapping.
    row = layoutCallActionFlow(std::vector<QSizeF>(7, QSizeF(84, 60.4)), 600, 5, 12, true);
    EXPECT_DOUBLE_EQ(row.positions[0].x(), 0);
    EXPECT_DOUBLE_EQ(row.positions[6].y(), 0);
    EXPECT_EQ(row.size, QSizeF(618, 60.4));
    // An empty list gives a zero size even in the one-row form, which otherwise fills the width it
    // is offered.
    EXPECT_EQ(layoutCallActionFlow({}, 600, 5, 12, true).size, QSizeF(0, 0));
}

}  // namespace
}  // namespace trivalo::calls
