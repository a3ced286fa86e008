/*
 * Checks the catalogue's providers: which paths may ask, how often they ask again, and what ends
 * the asking. Watching a path starts a fetch whose result is shared by the heights and the
 * preparing flag, and the tests then advance a fake clock and count requests to see whether a
 * repoll took place. An entry lives as long as it is watched; releasing it, or ending the session,
 * stops its timer and discards a running fetch.
 */
#include "shared/media/data/qualities/video_quality_catalog.h"

#include "shared/media/qualities/quality_session.h"

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using namespace std::chrono_literals;
using testing::catalogueAnswer;
using testing::channelVideo;
using testing::communityVideo;
using testing::statusVideo;
namespace texts = quality_texts;

class VideoQualityCatalogTest : public ::testing::Test, protected testing::QualitySession {
protected:
    // Watches the heights of `path` as a sheet would; the last value seen is kept.
    state::Subscription watch(const QString& path) {
        // The caller holds on to the returned subscription, because closing it releases the entry
        // and with it the repoll.
        return session().listen(
            trivaloVideoQualitiesProvider(path),
            [this](const std::optional<VideoQualities>&, const VideoQualities& next) { seen = next; }, true);
    }
    bool preparing(const QString& path) { return session().read(trivaloVideoQualitiesPreparingProvider(path)); }

    VideoQualities seen;
};

TEST_F(VideoQualityCatalogTest, AsksAtTheMediaPathsOwnQualitiesAddressOncePerPath) {
    auto first = watch(channelVideo);
    // A second listener on the same path, through the preparing provider, adds no request: three
    // listeners over two paths make two requests.
    auto second = session().listen(trivaloVideoQualitiesPreparingProvider(channelVideo),
                                   [](const std::optional<bool>&, const bool&) {});
    auto other = watch(communityVideo);
    clock.pump();
    ASSERT_EQ(http->count(), 2u);
    EXPECT_EQ(http->at(0).request.url.toString(), "https://api.example.test" + channelVideo + "/qualities");
    EXPECT_EQ(http->at(1).request.url.toString(), "https://api.example.test" + communityVideo + "/qualities");
    // Until the answer is in, the heights are loading while the preparing flag already reads
    // false, so an unanswered path does not count as preparing.
    EXPECT_TRUE(session().read(trivaloVideoQualitiesProvider(channelVideo)).loading());
    EXPECT_FALSE(preparing(channelVideo));
    answer(0, 200, catalogueAnswer("[720, 360]", false));
    EXPECT_EQ(session().read(trivaloVideoQualitiesProvider(channelVideo)).heights, (QList<int>{360, 720}));
}

// Paths without a menu, or that the relay refuses, fail before anything is sent.
TEST_F(VideoQualityCatalogTest, PathsWithoutAMenuNeverReachTheNetwork) {
    // The cases fall into two groups by error text: well-formed media paths that have no quality
    // menu, and addresses refused as invalid, such as ids of the wrong form, a path climbing out
    // with "..", or a foreign host.
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {statusVideo, texts::noQualityMenu},
        {channelVideo + QStringLiteral("?quality=360"), texts::noQualityMenu},
        {communityVideo + QStringLiteral("?quality=720"), texts::noQualityMenu},
        {QStringLiteral("/api/v1/channels/x/posts/y/media"), QStringLiteral("Endereço de vídeo inválido.")},
        {channelVideo + QStringLiteral("/../../../../auth/me"), QStringLiteral("Endereço de vídeo inválido.")},
        {QStringLiteral("https://elsewhere.example") + channelVideo, QStringLiteral("Endereço de vídeo inválido.")},
    };
    for (const auto& each : cases) {
        auto watching = watch(each.path);
        // Three seconds is the repoll interval, so a refused path that scheduled another question
        // would show up in the final count.
        clock.advance(3s);
        EXPECT_EQ(seen.error, each.error) << each.path.toStdString();
        EXPECT_FALSE(preparing(each.path));
    }
    EXPECT_EQ(http->count(), 0u);
}

// While the backend prepares, the catalogue asks again every 3 s, keeping what it had, and stops
// once nothing is being prepared.
TEST_F(VideoQualityCatalogTest, RepollsEveryThreeSecondsWhilePreparing) {
    auto watching = watch(channelVideo);
    clock.pump();
    answer(0, 200, catalogueAnswer("[]", true));
    EXPECT_TRUE(preparing(channelVideo));
    // The wait is tested at its edge: after 2999 ms there is still one request, and the next
    // millisecond brings the second.
    clock.advance(2999ms);
    EXPECT_EQ(http->count(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(http->count(), 2u);
    EXPECT_EQ(seen.heights, QList<int>{}) << "the value stays while it asks again";
    answer(1, 200, catalogueAnswer("[360]", true));
    EXPECT_EQ(seen.heights, QList<int>{360});
    clock.advance(3s);
    ASSERT_EQ(http->count(), 3u);
    answer(2, 200, catalogueAnswer("[360, 720]", false));
    EXPECT_EQ(seen.heights, (QList<int>{360, 720}));
    EXPECT_FALSE(preparing(channelVideo));
    // Thirty seconds would hold ten more intervals, so an unchanged count shows that the timer has
    // ended.
    clock.advance(30s);
    EXPECT_EQ(http->count(), 3u);
}

TEST_F(VideoQualityCatalogTest, ReleasingTheLastWatcherStopsTheRepollAndDropsARunningFetch) {
    auto watching = watch(channelVideo);
    clock.pump();
    answer(0, 200, catalogueAnswer("[]", true));
    // Closed with a repoll due, since the answer said preparing; the timer has to go with the last
    // watcher.
    watching.close();
    clock.advance(30s);
    EXPECT_EQ(http->count(), 1u);

    // A fetch still running when the sheet closes publishes nothing into the next entry.
    watching = watch(channelVideo);
    clock.pump();
    ASSERT_EQ(http->count(), 2u);
    watching.close();
    // This late answer carries both a height and preparing, so a leak would show either as 720 in
    // the next entry or as a further request.
    answer(1, 200, catalogueAnswer("[720]", true));
    clock.advance(30s);
    EXPECT_EQ(http->count(), 2u);
    watching = watch(channelVideo);
    clock.pump();
    EXPECT_TRUE(seen.loading());
    EXPECT_EQ(http->count(), 3u);
}

TEST_F(VideoQualityCatalogTest, AFailureStaysUntilRetriedThenTheEntryAsksAgain) {
    auto watching = watch(channelVideo);
    clock.pump();
    answer(0, 500);
    EXPECT_EQ(seen.error, texts::unavailable);
    // A failure is not repolled: the count stays at 1 until the explicit retry, which puts the
    // entry back to loading before the new answer comes.
    clock.advance(30s);
    EXPECT_EQ(http->count(), 1u);
    retryTrivaloVideoQualities(session(), channelVideo);
    clock.pump();
    ASSERT_EQ(http->count(), 2u);
    EXPECT_TRUE(seen.loading());
    answer(1, 200, catalogueAnswer("[360]", false));
    EXPECT_EQ(seen.heights, QList<int>{360});
}

TEST_F(VideoQualityCatalogTest, SigningOutEndsTheRepoll) {
    auto watching = watch(channelVideo);
    clock.pump();
    answer(0, 200, catalogueAnswer("[]", true));
    // The subscription is still open here, so it is the end of the session, not a released
    // watcher, that stops the repoll.
    scope->follow(std::nullopt);
    clock.advance(30s);
    EXPECT_EQ(http->count(), 1u);
}

}  // namespace
}  // namespace trivalo::media
