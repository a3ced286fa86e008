/*
 * Checks the calculations behind a voice note bubble with plain values and no player: time and
 * rate texts, the controls model and the waveform's bars. The model is fed through its setters and
 * derives its enabled state, slider value and texts from them; a drag overrides the player's
 * position until it ends or is dropped. The bar tests pass levels, the track's ends and the thumb
 * to one function and compare the returned geometry.
 */
#include "features/conversations/presentation/chat/voice/inline_voice_note_controls.h"
#include "features/conversations/presentation/chat/voice/voice_waveform_track.h"

#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trivalo::conversations::testing {
namespace {

// Rounding the total up keeps a short remainder from vanishing: 4,200 ms reads 0:05. The elapsed
// time is cut, 1,500 ms giving 0:01, and is rounded up only when it equals the total, so both
// sides agree at the end.
TEST(InlineVoiceNoteControls, TimeTextsRoundTheTotalUpAndTheElapsedOnlyAtTheEnd) {
    const struct {
        std::int64_t total;
        std::int64_t value;
        // Decides the form only at value 0: a stopped note shows the total alone there, a playing
        // one both times.
        bool playing;
        const char* shown;
    } cases[] = {
        {4'200, 0, false, "0:05"},          // before playing: the total alone, rounded up
        {4'200, 0, true, "0:00 / 0:05"},    // playing from the start
        {4'200, 1'500, true, "0:01 / 0:05"},
        {4'200, 1'500, false, "0:01 / 0:05"},  // paused part-way
        {4'200, 4'200, false, "0:05 / 0:05"},  // at its end the elapsed rounds up too
        {59'500, 59'400, true, "0:59 / 1:00"},
        {59'500, 0, false, "1:00"},
        {61'000, 61'000, false, "1:01 / 1:01"},
        {750'000, 0, false, "12:30"},
        {0, 0, false, "0:00"},  // an empty note
    };
    for (const auto& c : cases) {
        EXPECT_EQ(voiceNoteTimes(c.total, c.value, c.playing).shown, QString::fromUtf8(c.shown))
            << c.total << " at " << c.value;
    }
    EXPECT_EQ(voiceNoteTimeText(-20, false), "0:00");
    EXPECT_EQ(voiceNoteTimeText(1'000, true), "0:01") << "a whole second stays";
}

TEST(InlineVoiceNoteControls, TheRateReadsWithACommaAndNoTrailingZero) {
    EXPECT_EQ(voiceNoteRateLabel(1.0), QString::fromUtf8("1×"));
    EXPECT_EQ(voiceNoteRateLabel(1.5), QString::fromUtf8("1,5×"));
    EXPECT_EQ(voiceNoteRateLabel(2.0), QString::fromUtf8("2×"));
}

TEST(InlineVoiceNoteControls, AnEmptyOrPreparingNoteTakesNoInputAndTheSliderStaysInRange) {
    InlineVoiceNoteControlsModel m;
    m.setNoteId(QStringLiteral("a"));
    EXPECT_FALSE(m.enabled()) << "0 ms";
    // A range from 0 to 0 is avoided: with no duration the maximum is 1, and the value stays at 0
    // even for position 300.
    EXPECT_DOUBLE_EQ(m.sliderMaximum(), 1);
    EXPECT_EQ(m.shownText(), "0:00");
    m.setPositionMs(300);
    EXPECT_DOUBLE_EQ(m.sliderValue(), 0);

    m.setDurationMs(4'200);
    EXPECT_TRUE(m.enabled());
    EXPECT_TRUE(m.seekEnabled());
    m.setPositionMs(9'000);
    EXPECT_DOUBLE_EQ(m.sliderValue(), 4'200);
    m.setPositionMs(-5);
    EXPECT_DOUBLE_EQ(m.sliderValue(), 0);

    m.setPreparing(true);
    EXPECT_FALSE(m.enabled());
    EXPECT_FALSE(m.seekEnabled());
    m.setPreparing(false);
    m.setCanSeek(false);
    EXPECT_TRUE(m.enabled());
    EXPECT_FALSE(m.seekEnabled());
}

TEST(InlineVoiceNoteControls, ADragFollowsTheFingerAndSeeksOnlyWhileTheSameNoteCanSeek) {
    InlineVoiceNoteControlsModel m;
    m.setNoteId(QStringLiteral("a"));
    m.setDurationMs(4'200);
    m.setPositionMs(1'000);

    m.drag(2'600.4);
    EXPECT_DOUBLE_EQ(m.sliderValue(), 2'600.4);
    EXPECT_EQ(m.shownText(), "0:02 / 0:05");
    m.setPositionMs(1'200);  // the player moves on meanwhile
    EXPECT_DOUBLE_EQ(m.sliderValue(), 2'600.4) << "the finger wins";
    // endDrag gives the place to seek to in whole milliseconds, 2,600.4 becoming 2,600, or -1 when
    // there is nothing to seek. Afterwards the slider is back at the player's 1,200.
    EXPECT_DOUBLE_EQ(m.endDrag(), 2'600);
    EXPECT_DOUBLE_EQ(m.sliderValue(), 1'200);

    // What drops a drag: another note, another length, a preparation.
    const struct {
        const char* what;
        void (*change)(InlineVoiceNoteControlsModel&);
    } drops[] = {
        {"another note", [](InlineVoiceNoteControlsModel& x) { x.setNoteId(QStringLiteral("b")); }},
        {"another length", [](InlineVoiceNoteControlsModel& x) { x.setDurationMs(5'000); }},
        {"preparing", [](InlineVoiceNoteControlsModel& x) { x.setPreparing(true); }},
    };
    // A new model per row, so each drop is seen alone. A place chosen on the old note or the old
    // length would be wrong for the new one.
    for (const auto& d : drops) {
        InlineVoiceNoteControlsModel x;
        x.setNoteId(QStringLiteral("a"));
        x.setDurationMs(4'200);
        x.drag(3'000);
        d.change(x);
        EXPECT_FALSE(x.dragging()) << d.what;
        EXPECT_DOUBLE_EQ(x.endDrag(), -1) << d.what;
    }

    m.setPreparing(true);
    m.drag(3'000);
    EXPECT_FALSE(m.dragging()) << "ignored while preparing";
    m.setPreparing(false);
    // This drag is accepted first and seeking is lost during it, so endDrag has to check again and
    // not rely on the check made at the start.
    m.drag(3'000);
    m.setCanSeek(false);
    EXPECT_DOUBLE_EQ(m.endDrag(), -1) << "a note that cannot be sought any more is not sought";
    EXPECT_FALSE(m.dragging());
}

TEST(InlineVoiceNoteControls, TheSliderValueReadsInTheInterfaceLanguage) {
    InlineVoiceNoteControlsModel m;
    m.setDurationMs(4'200);
    m.setPositionMs(1'500);
    {
        ::trivalo::testing::InterfaceLanguage language(false);
        // The model is left untouched between the two languages, so the text has to follow the
        // language in force when it is asked for.
        EXPECT_EQ(m.accessibleValue(), "0:01 de 0:05");
    }
    ::trivalo::testing::InterfaceLanguage language(true);
    EXPECT_EQ(m.accessibleValue(), "0:01 of 0:05");
}

TEST(InlineVoiceNoteControls, LargeTextMovesTheBottomLine) {
    const struct {
        double scale;
        double inset;
        double spacing;
    } cases[] = {{1.0, 51, 16}, {1.5, 51, 16}, {1.6, 4, 23}};
    for (const auto& c : cases) {
        InlineVoiceNoteControlsModel m;
        m.setTextScale(c.scale);
        EXPECT_DOUBLE_EQ(m.bottomLineInset(), c.inset) << c.scale;
        EXPECT_DOUBLE_EQ(m.bottomLineSpacing(), c.spacing) << c.scale;
    }
}

QList<double> ramp(int count) {
    QList<double> levels;
    for (int i = 0; i < count; ++i) levels.append(double(i + 1) / count);
    return levels;
}

TEST(VoiceWaveformTrack, BarsFollowTheTrackWidth) {
    // A bar takes about 4 px: 100 px give 25 bars with a stroke of 0.58 × 4 = 2.32, and 400 px
    // would give 100 but stop at the 48 levels. A track of 3 px still gets one bar.
    const struct {
        int levels;
        double width;
        std::size_t bars;
        double stroke;
    } cases[] = {
        {48, 100, 25, 0.58 * 4},  // one or two levels a bar
        {48, 400, 48, 2.6},       // never more bars than levels; the stroke stops at 2.6
        {48, 3, 1, 0.58 * 3},     // at least one bar
        {3, 100, 3, 2.6},
    };
    for (const auto& c : cases) {
        const VoiceWaveformBars out = voiceWaveformBars(ramp(c.levels), 10, 10 + c.width, 0, false);
        EXPECT_EQ(out.bars.size(), c.bars) << c.levels << " on " << c.width;
        EXPECT_NEAR(out.strokeWidth, c.stroke, 1e-9) << c.levels << " on " << c.width;
    }
    EXPECT_TRUE(voiceWaveformBars(ramp(48), 10, 10, 0, false).bars.empty());
    EXPECT_TRUE(voiceWaveformBars({}, 0, 100, 0, false).bars.empty());
}

TEST(VoiceWaveformTrack, EachBarIsItsSharesLoudestLevelOnASquareRootScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two levels a bar on a 8 px track of 4 levels: bar 0 holds 0.1 and 0.5, bar 1 0.25 and a NaN.
    VoiceWaveformBars out = voiceWaveformBars({0.1, 0.5, 0.125, nan}, 0, 8, 0, false);
    ASSERT_EQ(out.bars.size(), 2u);
    EXPECT_DOUBLE_EQ(out.bars[0].halfHeight, 13) << "the loudest bar is 26 px long";
    // Heights are relative to the loudest bar: 0.125 / 0.5 is 0.25, whose root 0.5 gives 6.5 px.
    // The NaN beside it is passed over.
    EXPECT_DOUBLE_EQ(out.bars[1].halfHeight, 13 * std::sqrt(0.25));

    // Out-of-range levels are clamped, infinite ones skipped; all quiet: dots.
    out = voiceWaveformBars({3.0, 0.25, inf, -1}, 0, 16, 0, false);
    ASSERT_EQ(out.bars.size(), 4u);
    EXPECT_DOUBLE_EQ(out.bars[0].halfHeight, 13);
    // The level 3.0 counts as 1 before the loudest is taken, so 0.25 gives 13 × 0.5. Measured
    // against 3.0 it would be about 3.75.
    EXPECT_DOUBLE_EQ(out.bars[1].halfHeight, 6.5);
    EXPECT_DOUBLE_EQ(out.bars[2].halfHeight, 0);
    EXPECT_DOUBLE_EQ(out.bars[3].halfHeight, 0);
    // With a loudest level of 0 there is nothing to divide by, and the heights have to be 0 rather
    // than NaN.
    for (const VoiceWaveformBar& bar : voiceWaveformBars({0, 0, 0}, 0, 100, 0, false).bars) {
        EXPECT_DOUBLE_EQ(bar.halfHeight, 0);
    }
}

TEST(VoiceWaveformTrack, RightToLeftMirrorsTheBarsAndTheirColouring) {
    const QList<double> levels{0.2, 0.4, 0.6, 0.8, 1.0};
    // Five bars of 20 px on a track from 0 to 100, the thumb at 45.
    const VoiceWaveformBars ltr = voiceWaveformBars(levels, 0, 100, 45, false);
    const VoiceWaveformBars rtl = voiceWaveformBars(levels, 0, 100, 55, true);
    ASSERT_EQ(ltr.bars.size(), 5u);
    ASSERT_EQ(rtl.bars.size(), 5u);
    const double xs[] = {10, 30, 50, 70, 90};
    // Bars centred at 10 and 30 lie before the thumb at 45, the one at 50 after it.
    const bool played[] = {true, true, false, false, false};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(ltr.bars[i].x, xs[i]) << i;
        EXPECT_DOUBLE_EQ(rtl.bars[i].x, 100 - xs[i]) << i;
        EXPECT_EQ(ltr.bars[i].played, played[i]) << i;
        EXPECT_EQ(rtl.bars[i].played, played[i]) << i << ": the first levels stand at the right, played";
        EXPECT_DOUBLE_EQ(rtl.bars[i].halfHeight, ltr.bars[i].halfHeight) << i;
    }
    EXPECT_TRUE(voiceWaveformBars(levels, 0, 100, 10, false).bars[0].played) << "a bar at the thumb counts as played";
}

}  // namespace
}  // namespace trivalo::conversations::testing
