/*
 * Drives the options model without a view: the tests open it over a fake session, answer its
 * catalogue requests by hand and read back the rows, the status and the retry flag. The choice
 * comes back through a future-like result, which is empty when the sheet is dismissed. Each test
 * gets a new fixture, so request indexes start at 0 in each.
 */
#include "shared/media/presentation/options/video_options_model.h"

#include "shared/media/data/qualities/video_quality_catalog.h"
#include "shared/media/qualities/quality_session.h"

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using namespace std::chrono_literals;
using testing::catalogueAnswer;
using testing::channelVideo;
using Status = VideoOptionsModel::Status;

// The rows as (height, selected), the original as 0.
std::vector<std::pair<int, bool>> rows(const VideoOptionsModel& model) {
    std::vector<std::pair<int, bool>> shown;
    for (const VideoQualityOption& option : model.qualityOptions()) {
        shown.emplace_back(option.height.value_or(0), option.selected);
    }
    return shown;
}

class VideoOptionsModelTest : public ::testing::Test, protected testing::QualitySession {
protected:
    // Pumping lets the model's catalogue request go out, so a caller can answer it as soon as this
    // returns.
    std::unique_ptr<VideoOptionsModel> open(std::optional<int> quality = std::nullopt) {
        auto model = std::make_unique<VideoOptionsModel>(&session(), channelVideo, quality, false, false);
        clock.pump();
        return model;
    }
};

TEST_F(VideoOptionsModelTest, FollowsTheCatalogueFromCheckingThroughPreparingToItsHeights) {
    // The wanted 720 is not offered yet, so no row is selected, not even the original; the mark
    // appears once 720 arrives.
    const auto model = open(720);
    EXPECT_EQ(rows(*model), (std::vector<std::pair<int, bool>>{{0, false}}));
    EXPECT_EQ(model->status(), Status::Checking);
    EXPECT_FALSE(model->retryShown());

    answer(0, 200, catalogueAnswer("[360]", true));
    EXPECT_EQ(rows(*model), (std::vector<std::pair<int, bool>>{{0, false}, {360, false}}));
    EXPECT_EQ(model->status(), Status::Preparing);

    // Three seconds is the wait between two questions while the backend prepares, so request 1
    // exists from here on.
    clock.advance(3s);
    // The answer lists 720 first, yet the rows run upwards from the original: 0, 360, 720.
    answer(1, 200, catalogueAnswer("[720, 360]", false));
    EXPECT_EQ(rows(*model), (std::vector<std::pair<int, bool>>{{0, false}, {360, false}, {720, true}}));
    EXPECT_EQ(model->status(), Status::None);
    EXPECT_TRUE(model->open());
}

TEST_F(VideoOptionsModelTest, AFailedCatalogueOffersTheRetryAndTheSheetStaysOpen) {
    const auto model = open();
    answer(0, 503);
    EXPECT_TRUE(model->retryShown());
    EXPECT_EQ(model->status(), Status::None);
    EXPECT_EQ(rows(*model), (std::vector<std::pair<int, bool>>{{0, true}}));

    model->retry();
    clock.pump();
    ASSERT_EQ(http->count(), 2u);
    EXPECT_TRUE(model->open());
    EXPECT_FALSE(model->retryShown());
    EXPECT_EQ(model->status(), Status::Checking);
    // An empty list with nothing being prepared is a valid answer, not a failure, so the retry
    // stays hidden.
    answer(1, 200, catalogueAnswer("[]", false));
    EXPECT_EQ(rows(*model), (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_FALSE(model->retryShown());
}

TEST_F(VideoOptionsModelTest, EachRowClosesTheSheetWithItsChoice) {
    using Pick = void (*)(VideoOptionsModel&);
    const struct {
        const char* row;
        Pick pick;
        std::optional<VideoChoice> expected;
    } cases[] = {
        {"fit", [](VideoOptionsModel& m) { m.chooseFit(); }, VideoChoice{VideoSetting::fit, std::nullopt}},
        {"mute", [](VideoOptionsModel& m) { m.chooseMute(); }, VideoChoice{VideoSetting::mute, std::nullopt}},
        {"original", [](VideoOptionsModel& m) { m.chooseQuality(0); }, VideoChoice{VideoSetting::quality, std::nullopt}},
        // The option in use closes the sheet too; the player ignores it.
        {"360p", [](VideoOptionsModel& m) { m.chooseQuality(360); }, VideoChoice{VideoSetting::quality, 360}},
        {"dismissed", [](VideoOptionsModel& m) { m.dismiss(); }, std::nullopt},
    };
    for (const auto& each : cases) {
        // The rounds share one HTTP fake, so each takes the count before opening as the index of
        // its own request.
        const std::size_t index = http->count();
        const auto model = open(360);
        // Answering with preparing set leaves a repoll due. Without it, the check after 30 s would
        // pass even if closing stopped nothing.
        answer(index, 200, catalogueAnswer("[360]", true));
        // The outer optional tells whether an answer came, the inner one what it was. A dismissal
        // is therefore an answer holding nothing, which a single optional could not tell from
        // silence.
        std::optional<std::optional<VideoChoice>> answered;
        model->choice().then([&answered](const std::optional<VideoChoice>& choice) { answered = choice; });
        // A height the catalogue does not offer is no choice at all.
        model->chooseQuality(720);
        clock.pump();
        EXPECT_FALSE(answered) << each.row;
        each.pick(*model);
        model->chooseMute();  // a second tap after closing changes nothing
        clock.pump();
        EXPECT_FALSE(model->open()) << each.row;
        ASSERT_TRUE(answered) << each.row;
        EXPECT_EQ(*answered, each.expected) << each.row;
        // Closed, the sheet no longer keeps the catalogue asking.
        clock.advance(30s);
        EXPECT_EQ(http->count(), index + 1) << each.row;
    }
}

TEST_F(VideoOptionsModelTest, WithoutASessionOnlyTheOriginalAndTheRetryAreOffered) {
    // A null container means there is no session to ask through: the model goes straight to the
    // retry, and retrying leaves the sheet open without sending a request.
    VideoOptionsModel model(nullptr, channelVideo, std::nullopt, true, true);
    EXPECT_EQ(rows(model), (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_TRUE(model.retryShown());
    model.retry();
    clock.pump();
    EXPECT_TRUE(model.open());
    EXPECT_EQ(http->count(), 0u);
}

}  // namespace
}  // namespace trivalo::media
