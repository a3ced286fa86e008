/*
 * Runs tables of inputs and expected results through the calculations behind the player's view:
 * time text, played fraction, arrangement of the controls by width, and placement of the picture.
 * The loops stream the input into the message, so a failing row can be told from the others.
 */
#include "shared/media/presentation/player/video_controls_layout.h"
#include "shared/media/presentation/player/video_frame_picture.h"

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

TEST(VideoTimeTest, FormatsEachTimeOnItsOwn) {
    // Milliseconds are cut off, not rounded: 999 gives 0:00 and 3599999 gives 59:59. Minutes are
    // padded to two digits only behind an hour.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0:00"},           {999, "0:00"},           {65000, "1:05"},    {187000, "3:07"},
        {3599999, "59:59"},    {3600000, "1:00:00"},    {3909000, "1:05:09"}, {36000000, "10:00:00"},
        {-5000, "0:00"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(formatVideoTime(ms), text) << ms;
    }
}

TEST(VideoTimeTest, PlayedFractionIsClampedAndSurvivesAZeroDuration) {
    // With a duration of 0, position 0 counts as nothing played and position 5 as all of it.
    const std::vector<std::tuple<qint64, qint64, double>> cases = {
        {0, 0, 0.0}, {5, 0, 1.0}, {500, 1000, 0.5}, {1500, 1000, 1.0}, {-1, 1000, 0.0},
    };
    for (const auto& [position, duration, fraction] : cases) {
        EXPECT_DOUBLE_EQ(playedFraction(position, duration), fraction) << position << " / " << duration;
    }
}

TEST(VideoControlsLayoutTest, TheBarArrangesItselfByWidth) {
    struct Case {
        double width;
        VideoControlsArrangement expected;
    };
    // Rows lie on both sides of the limits 240, 300 and 465. The last field is the width laid out,
    // which stays at 240 for anything narrower.
    const std::vector<Case> cases = {
        {200, {false, false, true, 240}},   {239.5, {false, false, true, 240}}, {240, {false, false, false, 240}},
        {250, {false, false, false, 250}},  {299, {false, false, false, 299}},  {300, {false, true, false, 300}},
        {464, {false, true, false, 464}},   {465, {true, true, false, 465}},    {900, {true, true, false, 900}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arrangeVideoControls(c.width), c.expected) << c.width;
    }
}

// The painted picture (software scenes) lies where the toolkit's own view would put it.
TEST(VideoFramePictureTest, FitsWholeOrCropsToFillAroundTheCentre) {
    // Fitting 640x360 into 320x320 scales by 0.5, giving 320x180 with 70 above. Filling scales by
    // 320/360, giving a width of 568.889 that starts at (320 - 568.889) / 2 = -124.444.
    const struct {
        QSizeF picture;
        QRectF area;
        bool fills;
        QRectF expected;
    } cases[] = {
        {{640, 360}, {0, 0, 320, 320}, false, {0, 70, 320, 180}},
        {{640, 360}, {0, 0, 320, 320}, true, {-124.444, 0, 568.889, 320}},
        {{360, 640}, {0, 0, 480, 270}, false, {164.0625, 0, 151.875, 270}},
        {{640, 360}, {0, 0, 0, 200}, false, {}},
        {{0, 0}, {0, 0, 320, 200}, true, {}},
    };
    for (const auto& c : cases) {
        const QRectF placed = VideoFramePicture::placement(c.picture, c.area, c.fills);
        EXPECT_NEAR(placed.x(), c.expected.x(), 0.01) << c.picture.width() << "x" << c.picture.height() << " fills " << c.fills;
        EXPECT_NEAR(placed.y(), c.expected.y(), 0.01);
        EXPECT_NEAR(placed.width(), c.expected.width(), 0.01);
        EXPECT_NEAR(placed.height(), c.expected.height(), 0.01);
    }
}

}  // namespace
}  // namespace trivalo::media
