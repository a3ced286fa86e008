// The real player (Qt Multimedia over GStreamer) reading the development backend's clips through
// the loopback relay.
#include "core/async/clock.h"
#include "core/platform/app_lifecycle.h"
#include "shared/media/data/relay/trivalo_video_source.h"
#include "shared/media/presentation/player/qt_video_player.h"
#include "shared/media/presentation/player/relay_playback_opener.h"
#include "shared/media/presentation/player/video_playback.h"
#include "support/dev_server.h"
#include "support/fake_app_lifecycle.h"
#include "support/task_waiting.h"

#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using trivalo::testing::DevServer;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// Each test seeds its own channel and post, so behaviour set for one test's path does not touch
// another's.
QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Stands for a session that cannot renew its token: the relay asks and gets none.
QCoro::Task<std::optional<QString>> noRefresh() {
    co_return std::nullopt;
}

// What a signed-in session gives the relay: its token, and whether it is still open.
struct Session {
    QUrl apiBase;
    QString token;
    // Shared by copies of the session, so setting it to false in a test also reaches a relay
    // opened earlier from a copy.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
};

// The parameters are taken by value because the coroutine may go on after its caller has returned,
// when references could dangle.
QCoro::Task<std::shared_ptr<TrivaloVideoSource>> openRelay(Session session, QString path) {
    const QUrl origin = videoOrigin(session.apiBase, path);
    const QString token = session.token;
    const std::shared_ptr<bool> open = session.open;
    // Named first: g++ 12 destroys temporaries made inside a co_await's arguments twice.
    TrivaloVideoSource::AccessToken accessToken = [token]() -> std::optional<QString> { return token; };
    TrivaloVideoSource::Refresh refresh = &noRefresh;
    // Reads the flag at each call rather than its value at opening, which is what lets a session
    // end in the middle of a transfer.
    TrivaloVideoSource::IsCurrent isCurrent = [open] { return *open; };
    QCoro::Task<std::shared_ptr<TrivaloVideoSource>> opening = TrivaloVideoSource::relay(
        origin, std::move(accessToken), std::move(refresh), std::move(isCurrent), async::systemClock());
    std::shared_ptr<TrivaloVideoSource> relay = co_await std::move(opening);
    co_return relay;
}

// Runs the real playback and player against the development server. Time is real here, so tests
// wait for a state instead of advancing a clock.
class VideoPlayerRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.apiBase = server.apiBaseUrl();
        session.token = server.seedUser(QStringLiteral("viewer")).accessToken;
        const QString channel = uuid();
        const QString post = uuid();
        const auto seeded = server.control(
            "POST", QStringLiteral("/__dev/seed"),
            {{"collections", {{"media_channel_posts", {{{"id", post.toStdString()}, {"channelId", channel.toStdString()}}}}}}});
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
        // without its post.
        ASSERT_LT(seeded.status, 300) << seeded.body.dump();
        path = QStringLiteral("/api/v1/channels/%1/posts/%2/media").arg(channel, post);
    }

    // Tells the server how to serve one path. A path with a quality query is separate from the
    // plain one, so one quality can be broken while the others keep working.
    void knob(const QString& mediaPath, nlohmann::ordered_json behaviour) {
        behaviour["path"] = mediaPath.toStdString();
        const auto answer = server.control("POST", QStringLiteral("/__dev/media"), behaviour);
        ASSERT_LT(answer.status, 300) << answer.body.dump();
    }

    std::unique_ptr<VideoPlayback> playback(bool autoplay = true) {
        VideoPlayback::Services services;
        // The opener keeps its own copy, but the copy's open flag is still the fixture's.
        const Session copy = session;
        services.opener = std::make_shared<RelayPlaybackOpener>(
            [copy](QString mediaPath) { return openRelay(copy, std::move(mediaPath)); });
        services.makePlayer = makePlatformVideoPlayer;
        services.clock = &async::systemClock();
        services.lifecycle = lifecycle;
        // Host, navigator and options are left unset, as no test here opens full screen or the
        // options sheet.
        auto made = std::make_unique<VideoPlayback>(VideoPlayback::Inputs{path, autoplay, false, false}, services);
        made->start();
        return made;
    }

    // The quality alone is not enough: this also waits until the load has ended and the player
    // really runs.
    static bool playingAt(const VideoPlayback& p, std::optional<int> quality) {
        return p.hasSession() && !p.loading() && p.quality() == quality && p.value().playing;
    }

    DevServer server;
    Session session;
    QString path;
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
};

TEST_F(VideoPlayerRelayTest, ThePlayerShowsFramesAndSeeksThroughTheRelay) {
    const std::shared_ptr<TrivaloVideoSource> relay = waitForTask(openRelay(session, path));
    EXPECT_EQ(relay->uri().host(), QStringLiteral("127.0.0.1"));
    QVideoSink sink;  // made first, gone last, as a view outlives its player
    QtVideoPlayer player(relay->uri());
    player.setVideoSink(&sink);
    int frames = 0;
    // Only valid frames count, since a sink can also be handed an empty one.
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
        if (frame.isValid()) ++frames;
    });
    waitForTask(player.initialise(async::systemClock(), VideoPlayback::initialiseLimit));
    // The clip must be longer than 2000 ms for the seek below to land inside it.
    EXPECT_GT(player.value().durationMs, 2000);
    waitForTask(player.play());
    // More than three frames are needed, so a lone still picture does not pass. The player's own
    // error text explains a timeout.
    ASSERT_TRUE(waitUntil([&] { return frames > 3; })) << player.value().errorText.toStdString();
    EXPECT_EQ(player.value().pictureSize, QSize(640, 360));

    waitForTask(player.pause());
    waitForTask(player.seekTo(2000));
    waitForTask(player.play());
    // Waits, as the position may reach the target only some time after the seek has been answered.
    ASSERT_TRUE(waitUntil([&] { return player.value().positionMs >= 2000; }));
    EXPECT_FALSE(player.value().hasError());
    EXPECT_GT(relay->buffered(), 0.0);
    // The player goes before the relay it reads from, the same order in which VideoSession closes
    // them.
    waitForTask(player.dispose());
    waitForTask(relay->close());
}

TEST_F(VideoPlayerRelayTest, AFailing720KeepsThe360Playing) {
    // Only the 720 is refused; the original and the 360 are served as usual.
    knob(path + QStringLiteral("?quality=720"), {{"status", 500}});
    const auto p = playback();
    p->applyChoice({VideoSetting::quality, 360});  // dropped: the first load still runs
    ASSERT_TRUE(waitUntil([&] { return playingAt(*p, std::nullopt); }));
    p->applyChoice({VideoSetting::quality, 360});
    // The 360 must have finished loading, or the next choice would be dropped like the first one.
    ASSERT_TRUE(waitUntil([&] { return playingAt(*p, 360); }));

    p->applyChoice({VideoSetting::quality, 720});
    ASSERT_TRUE(waitUntil([&] { return p->notice() == VideoQualityNotice::previous; }));
    // Waited for separately, so the checks below do not depend on whether the notice or the end of
    // the load comes first.
    ASSERT_TRUE(waitUntil([&] { return !p->loading(); }));
    EXPECT_EQ(p->quality(), 360);
    EXPECT_FALSE(p->failed());
}

TEST_F(VideoPlayerRelayTest, A720ThatBreaksMidPlayFallsBackToTheOriginal) {
    // Paced so that playback is under way when the clip breaks a little past its middle.
    knob(path + QStringLiteral("?quality=720"), {{"cutAfterBytes", 100000}, {"bytesPerSecond", 60000}});
    // At 60000 bytes a second, the cut after 100000 bytes comes about 1.7 s into the transfer.
    const auto p = playback();
    ASSERT_TRUE(waitUntil([&] { return playingAt(*p, std::nullopt); }));
    p->applyChoice({VideoSetting::quality, 720});
    // The 720 has to be in use before it breaks. Otherwise this would be a failed change, which
    // keeps the previous quality and shows the other notice.
    ASSERT_TRUE(waitUntil([&] { return p->quality() == 720; }));
    ASSERT_TRUE(waitUntil([&] { return p->notice() == VideoQualityNotice::original; }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return p->hasSession() && !p->loading(); }));
    EXPECT_EQ(p->quality(), std::nullopt);
    EXPECT_FALSE(p->failed());
}

TEST_F(VideoPlayerRelayTest, TheEndOfTheSessionCutsTheTransfer) {
    // So slow that the clip is still on its way when the session ends.
    knob(path, {{"bytesPerSecond", 4000}});
    const auto p = playback();
    // Keeps the highest value seen, so a later drop cannot hide how much had arrived.
    double mostBuffered = 0;
    QObject::connect(p.get(), &VideoPlayback::bufferedChanged, [&] { mostBuffered = std::max(mostBuffered, p->buffered()); });
    // Bytes must have arrived first, so that the session ends during the transfer and not before
    // it.
    ASSERT_TRUE(waitUntil([&] { return mostBuffered > 0.0; }, std::chrono::seconds(60)));
    *session.open = false;
    // The player loses its bytes at the relay's next chunk and the playback gives up, never
    // having had the whole clip.
    ASSERT_TRUE(waitUntil([&] { return p->failed(); }, std::chrono::seconds(60)));
    EXPECT_LT(mostBuffered, 1.0);
}

}  // namespace
}  // namespace trivalo::media
