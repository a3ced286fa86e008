/*
 * Drives a whole VideoPlayback against fakes for the opener, player, clock, lifecycle, options
 * sheet and host, so loads, failures and timeouts happen exactly when a test says so. A test
 * scripts the opener, calls make() to build and start the playback, acts on it, and calls settle()
 * to let the queued work finish before it checks anything. Players and sources write to one shared
 * log, which is how the order of pauses, seeks, plays and closings is checked. Time stands still
 * unless a test advances the clock. The last test closes a VideoSession directly, without the
 * fixture.
 */
#include "fake_video_player.h"

#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "shared/media/presentation/player/video_playback.h"
#include "shared/media/presentation/player/video_session.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using testing::FakePlaybackOpener;
using testing::FakeVideoPlayer;

// The plain path is the original; the ones with a quality query are what the playback opens for
// 360 and 720. They serve both as keys for scripting the opener and as prefixes of the log
// entries.
const QString path = QStringLiteral("/api/v1/channels/c1/posts/p1/media");
const QString at360 = path + QStringLiteral("?quality=360");
const QString at720 = path + QStringLiteral("?quality=720");

// Stands in for the options sheet: it notes what it was asked and leaves the answer open until the
// test completes pending.
class FakeOptions final : public VideoOptionsPresenter {
public:
    async::Future<std::optional<VideoChoice>> present(const QString& mediaPath, std::optional<int> quality, bool fill,
                                                      bool muted) override {
        // No quality, meaning the original, is noted as 0, so the original, fitted and with sound,
        // reads as the path followed by "0 0 0".
        asked.append(QStringLiteral("%1 %2 %3 %4").arg(mediaPath).arg(quality.value_or(0)).arg(fill).arg(muted));
        // A new completer for each request lets a test open the sheet twice and answer each time
        // separately.
        pending = async::Completer<std::optional<VideoChoice>>();
        return pending.future();
    }
    QStringList asked;
    async::Completer<std::optional<VideoChoice>> pending;
};

// Holds the fakes and the playback under test. Tests may swap the opener, but only before make(),
// which hands the current one to the playback.
class VideoPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host's end of the channel notes each call as its method and argument, such as
        // "setFullscreen true", and answers with success.
        platform::MethodChannel(VideoWindowRequests::channelName, link.hostSide())
            .setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
                hostCalls.append(call.method + QLatin1Char(' ') +
                                 (call.arguments.get<bool>() ? QStringLiteral("true") : QStringLiteral("false")));
                result->success();
            });
        // A route below the full-screen one, so a depth of 1 means full screen has been left and 2
        // that it is still there.
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
        settle();
    }

    // The playback goes first and the work it leaves behind is run while the clock, navigator and
    // host link still exist.
    void TearDown() override {
        playback.reset();
        settle();
    }

    // Builds a playback on the current fakes and starts it. A held or hanging load is still
    // running on return, while any other has ended. Calling it again replaces the playback and
    // both spies.
    void make(bool autoplay = true, bool bare = false) {
        VideoPlayback::Services services;
        services.opener = opener;
        services.makePlayer = opener->factory();
        services.clock = &clock;
        services.lifecycle = lifecycle;
        services.host = &link.appSide();
        services.navigator = &navigator;
        services.options = options;
        services.fullscreenPage = QUrl(QStringLiteral("qrc:/fullscreen.qml"));
        playback = std::make_unique<VideoPlayback>(VideoPlayback::Inputs{path, autoplay, false, bare}, services);
        // Both spies are attached before start(), so a signal sent during the first load is
        // counted too.
        readySpy = std::make_unique<QSignalSpy>(playback.get(), &VideoPlayback::ready);
        completedSpy = std::make_unique<QSignalSpy>(playback.get(), &VideoPlayback::completedReached);
        playback->start();
        settle();
    }

    // Lets every coroutine, microtask and host reply run; time does not move.
    void settle() {
        // Work on the clock can queue Qt events and the other way round, so both are run in turn.
        // The number of turns is fixed, and a longer chain of steps would need more of them.
        for (int turn = 0; turn < 20; ++turn) {
            clock.pump();
            QCoreApplication::processEvents();
        }
    }

    // The cast holds because makePlayer is the opener's own factory. Call this only while a
    // session is on screen, since the result is dereferenced at once.
    FakeVideoPlayer& shown() { return *static_cast<FakeVideoPlayer*>(playback->player()); }

    // Moves the fake player's position as playing would, not through a seek of the playback.
    void playTo(qint64 positionMs) {
        shown().change([positionMs](VideoPlayerValue& v) { v.positionMs = positionMs; });
        settle();
    }

    // Members are destroyed in reverse order, so the clock outlives everything below it, and the
    // spies go before the playback they watch.
    async::FakeClock clock;
    // Shared with each opener, so the log runs on when a test swaps the opener; tests clear it
    // when they need only the later entries.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<FakePlaybackOpener> opener = std::make_shared<FakePlaybackOpener>(log);
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    std::shared_ptr<FakeOptions> options = std::make_shared<FakeOptions>();
    platform::LocalChannelLink link;
    QStringList hostCalls;
    navigation::Navigator navigator;
    std::unique_ptr<VideoPlayback> playback;
    std::unique_ptr<QSignalSpy> readySpy;
    std::unique_ptr<QSignalSpy> completedSpy;
};

TEST_F(VideoPlaybackTest, FirstLoadOpensTheOriginalAndPlaysOnlyWhenAutoplayAsks) {
    for (const bool autoplay : {true, false}) {
        SCOPED_TRACE(autoplay);
        // Both passes use the same fixture, so what the first one logged and opened must go before
        // the second is checked.
        log->clear();
        opener->opened.clear();
        make(autoplay);
        EXPECT_EQ(opener->opened, QStringList{path});
        ASSERT_TRUE(playback->hasSession());
        EXPECT_FALSE(playback->loading());
        // No quality means that the original is in use.
        EXPECT_EQ(playback->quality(), std::nullopt);
        EXPECT_EQ(readySpy->count(), 1);
        EXPECT_EQ(shown().value().playing, autoplay);
        EXPECT_TRUE(log->contains(path + QStringLiteral(" volume 1")));
    }
}

TEST_F(VideoPlaybackTest, AFailedFirstLoadGivesUpAndRetryLoadsTheOriginalAgain) {
    // One way for the first load to fail, with the time that must pass before it does. Only the
    // hanging player needs any, namely the whole initialiseLimit.
    struct Case {
        const char* name;
        std::function<void(FakePlaybackOpener&)> breakIt;
        std::chrono::milliseconds wait;
    };
    const std::vector<Case> cases = {
        {"the relay cannot open", [](FakePlaybackOpener& o) { o.failures[path] = QStringLiteral("Sessão encerrada"); },
         std::chrono::milliseconds(0)},
        {"the player cannot load",
         [](FakePlaybackOpener& o) { o.prepare[path] = [](FakeVideoPlayer& p) { p.initialiseError = "bad"; }; },
         std::chrono::milliseconds(0)},
        {"the player takes longer than 30 s",
         [](FakePlaybackOpener& o) { o.prepare[path] = [](FakeVideoPlayer& p) { p.initialiseHangs = true; }; },
         VideoPlayback::initialiseLimit},
        {"the player errs right after start",
         [](FakePlaybackOpener& o) { o.prepare[path] = [](FakeVideoPlayer& p) { p.errorAfterStart = "decoder"; }; },
         std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new opener starts with no failures and no sources, so the checks below see only this
        // case.
        opener = std::make_shared<FakePlaybackOpener>(log);
        c.breakIt(*opener);
        make();
        // Runs out the limit for the player that hangs. For the other cases this adds zero and the
        // load has already failed.
        clock.advance(c.wait);
        settle();
        EXPECT_TRUE(playback->failed());
        EXPECT_FALSE(playback->hasSession());
        EXPECT_FALSE(playback->loading());
        EXPECT_EQ(readySpy->count(), 0);
        for (const auto& source : opener->sources) {
            EXPECT_TRUE(source->closed());  // nothing keeps serving the failed load
        }

        // The same opener now works, so the retry must succeed through a fresh opening of the
        // original.
        opener->failures.clear();
        opener->prepare.clear();
        playback->retry();
        settle();
        EXPECT_FALSE(playback->failed());
        EXPECT_TRUE(playback->hasSession());
        EXPECT_EQ(readySpy->count(), 1);
        EXPECT_EQ(opener->opened.last(), path);
    }
}

TEST_F(VideoPlaybackTest, AFailingQualityChangeKeepsThePreviousQualityPlayingWithANoticeForFiveSeconds) {
    // Before the previous session is paused (the relay cannot open) and after (the new player
    // errs once started, so the previous one must be resumed).
    const std::vector<std::pair<const char*, std::function<void(FakePlaybackOpener&)>>> failures = {
        {"the relay cannot open", [](FakePlaybackOpener& o) { o.failures[at720] = QStringLiteral("Sessão encerrada"); }},
        {"the new player errs",
         [](FakePlaybackOpener& o) { o.prepare[at720] = [](FakeVideoPlayer& p) { p.errorAfterStart = "decoder"; }; }},
    };
    // Each pass gets 360 playing at 12 s before anything breaks, so there is a previous session to
    // fall back on.
    for (const auto& [name, breakIt] : failures) {
        SCOPED_TRACE(name);
        opener = std::make_shared<FakePlaybackOpener>(log);
        make();
        playback->applyChoice({VideoSetting::quality, 360});
        settle();
        ASSERT_EQ(playback->quality(), 360);
        playTo(12000);

        // Broken only now: the original and the 360 have already been loaded through this opener.
        breakIt(*opener);
        playback->applyChoice({VideoSetting::quality, 720});
        settle();
        EXPECT_EQ(playback->quality(), 360);
        EXPECT_TRUE(shown().value().playing);
        // The position shows that the 360 session was kept with its place, and playing above shows
        // that it runs again if it had been paused.
        EXPECT_EQ(shown().value().positionMs, 12000);
        EXPECT_EQ(playback->notice(), VideoQualityNotice::previous);
        EXPECT_FALSE(playback->failed());
        for (const auto& source : opener->sources) {
            if (source->path() == at720) EXPECT_TRUE(source->closed());  // the failed attempt keeps nothing open
        }

        // No time has passed since the notice came up, because settle() leaves the clock alone. It
        // must therefore still show 1 ms before noticeShown and be gone on that very millisecond.
        clock.advance(VideoPlayback::noticeShown - std::chrono::milliseconds(1));
        EXPECT_EQ(playback->notice(), VideoQualityNotice::previous);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(playback->notice(), VideoQualityNotice::none);
    }
}

TEST_F(VideoPlaybackTest, AQualityThatBreaksWhilePlayingFallsBackToTheOriginalAtTheSamePlace) {
    make();
    playback->applyChoice({VideoSetting::quality, 720});
    settle();
    playTo(42000);
    // From here on the log holds only what the fallback does, so the seek found below belongs to
    // it.
    log->clear();

    // An error in a session already on screen takes another way than a failed load: the original
    // is opened anew and sought to 42000, where the 720 broke.
    shown().change([](VideoPlayerValue& v) { v.errorText = QStringLiteral("connection cut"); });
    settle();
    EXPECT_EQ(opener->opened.last(), path);
    EXPECT_EQ(playback->quality(), std::nullopt);
    EXPECT_EQ(playback->notice(), VideoQualityNotice::original);
    EXPECT_TRUE(log->contains(path + QStringLiteral(" seek 42000")));
    EXPECT_TRUE(shown().value().playing);
    EXPECT_TRUE(log->contains(at720 + QStringLiteral(" source closed")));
    EXPECT_EQ(readySpy->count(), 1);  // a session stayed on screen throughout

    // The original breaking too leaves only the retry button.
    shown().change([](VideoPlayerValue& v) { v.errorText = QStringLiteral("connection cut"); });
    // There is nothing further to fall back to, so the playback gives up and closes the original's
    // source as well.
    settle();
    EXPECT_TRUE(playback->failed());
    EXPECT_TRUE(log->contains(path + QStringLiteral(" source closed")));
}

TEST_F(VideoPlaybackTest, QualityChoicesKeepThePlaceAndTheQualityInUseIsIgnored) {
    make();
    playback->applyChoice({VideoSetting::quality, 720});
    settle();
    playTo(30500);

    // Choosing the quality already in use must open nothing, so the number of openings stays the
    // same.
    const int opens = opener->opened.size();
    playback->applyChoice({VideoSetting::quality, 720});
    settle();
    EXPECT_EQ(opener->opened.size(), opens);

    log->clear();
    playback->applyChoice({VideoSetting::quality, std::nullopt});
    settle();
    EXPECT_EQ(playback->quality(), std::nullopt);
    // Comparing the whole filtered list proves that there was just one seek, to the place the 720
    // had reached.
    EXPECT_EQ(log->filter(QStringLiteral("seek")), QStringList{path + QStringLiteral(" seek 30500")});
    EXPECT_EQ(log->indexOf(at720 + QStringLiteral(" pause")) < log->indexOf(path + QStringLiteral(" play")), true);
}

TEST_F(VideoPlaybackTest, ALoadAskedForWhileOneRunsIsDropped) {
    make();
    // Naming the key is enough to create the entry, which makes the opener hold back this path
    // until complete() is called on it.
    opener->held[at720];
    playback->applyChoice({VideoSetting::quality, 720});
    settle();
    ASSERT_TRUE(playback->loading());
    // Another quality and a retry are both dropped, not queued: the opener has seen just the two
    // paths, and the 720 is what ends up in use.
    playback->applyChoice({VideoSetting::quality, 360});
    playback->retry();
    settle();
    EXPECT_EQ(opener->opened, (QStringList{path, at720}));

    opener->held[at720].complete();
    settle();
    EXPECT_EQ(playback->quality(), 720);
}

TEST_F(VideoPlaybackTest, ResultsArrivingAfterDisposalAreClosedAndNeverShown) {
    // The playback is destroyed at two points of a load: while the opener has yet to answer, and
    // while the player is still initialising.
    for (const bool duringInitialise : {false, true}) {
        SCOPED_TRACE(duringInitialise);
        opener = std::make_shared<FakePlaybackOpener>(log);
        if (duringInitialise) {
            opener->prepare[path] = [](FakeVideoPlayer& p) { p.initialiseHangs = true; };
        } else {
            opener->held[path];
        }
        make();
        ASSERT_TRUE(playback->loading());
        playback.reset();
        settle();
        if (!duringInitialise) {
            // The opener answers only now, when the playback that asked is gone.
            opener->held[path].complete();
        }
        // Lets the hanging player reach its limit, so the abandoned load comes to its end in both
        // passes.
        clock.advance(VideoPlayback::initialiseLimit);
        settle();
        // One source was made in either pass. It must be closed although nobody is left to show
        // it, and its player must never have been started.
        ASSERT_EQ(opener->sources.size(), 1u);
        EXPECT_TRUE(opener->sources[0]->closed());
        EXPECT_FALSE(log->contains(path + QStringLiteral(" play")));
    }
}

TEST_F(VideoPlaybackTest, LeavingTheForegroundPausesAndComingBackDoesNotResume) {
    make();
    lifecycle->setState(platform::AppLifecycleState::hidden);
    settle();
    EXPECT_FALSE(shown().value().playing);
    lifecycle->setState(platform::AppLifecycleState::resumed);
    settle();
    EXPECT_FALSE(shown().value().playing);
    // Only the user's own toggle starts it again after the return.
    playback->toggle();
    settle();
    EXPECT_TRUE(shown().value().playing);
}

TEST_F(VideoPlaybackTest, AQualityLoadedInTheBackgroundStaysPaused) {
    make();
    // The app is hidden before the new quality is asked for. The load still goes through, but the
    // new session must not start although autoplay is on.
    lifecycle->setState(platform::AppLifecycleState::hidden);
    playback->applyChoice({VideoSetting::quality, 720});
    settle();
    EXPECT_EQ(playback->quality(), 720);
    EXPECT_FALSE(shown().value().playing);
}

TEST_F(VideoPlaybackTest, TheEndIsReportedOnceAndToggleThenRestartsFromZero) {
    make();
    // The player reports the same end twice, and completedReached must still be sent once.
    for (int i = 0; i < 2; ++i) {
        shown().change([](VideoPlayerValue& v) {
            v.positionMs = v.durationMs;
            v.playing = false;
            v.completed = true;
        });
    }
    settle();
    EXPECT_EQ(completedSpy->count(), 1);
    EXPECT_TRUE(playback->completed());
    EXPECT_FALSE(playback->wantsPlay());
    EXPECT_TRUE(playback->centreButtonShown());

    log->clear();
    playback->toggle();
    settle();
    // The exact list fixes the order too: back to 0 first, then play.
    EXPECT_EQ(*log, (QStringList{path + QStringLiteral(" seek 0"), path + QStringLiteral(" play")}));
    EXPECT_FALSE(playback->completed());
}

TEST_F(VideoPlaybackTest, ProgressIsReportedOnlyForVisibleSteps) {
    make();
    QSignalSpy progress(playback.get(), &VideoPlayback::progress);
    // The clip lasts 60000 ms, so 100 and 200 (0.0017 and 0.0033) are too small a step to report,
    // while 300 gives 0.005 and 600 gives 0.01. 60000 gives 1.0, and 90000 is clamped to the same
    // 1.0 and not reported again.
    for (const qint64 at : {100, 200, 300, 600, 60000, 90000}) {
        playTo(at);
    }
    QList<double> fractions;
    // The spy is a list of emissions, each with its own list of arguments; the fraction is the
    // first.
    for (const auto& args : progress) {
        fractions.append(args.at(0).toDouble());
    }
    EXPECT_EQ(fractions, (QList<double>{0.005, 0.01, 1.0}));
}

TEST_F(VideoPlaybackTest, SeeksAreClampedToTheVideoAndEndTheDrag) {
    make();
    playTo(5000);
    struct Case {
        std::function<void()> act;
        QString expected;
    };
    // Starting at 5000 in a 60000 ms clip, skipping back 10 s would give -5000 and ends at 0, and
    // skipping 120 s would give 125000 and ends at 60000. The fraction 0.33333 gives 19999.8,
    // which is rounded to 20000.
    const std::vector<Case> cases = {
        {[&] { playback->skip(10); }, QStringLiteral(" seek 15000")},
        {[&] { playback->skip(-10); }, QStringLiteral(" seek 0")},
        {[&] { playback->skip(120); }, QStringLiteral(" seek 60000")},
        {[&] { playback->seek(0.33333); }, QStringLiteral(" seek 20000")},
        {[&] { playback->seek(1.5); }, QStringLiteral(" seek 60000")},
    };
    for (const Case& c : cases) {
        // Back to 5000 each time, because the skips count from the current position.
        playTo(5000);
        log->clear();
        playback->drag(0.9);
        // While dragging, the text follows the finger's place, 0.9 of 60 s, and not the position
        // of 5 s. The single seek in the log below shows that the drag itself moves nothing.
        EXPECT_EQ(playback->timeText(), QStringLiteral("0:54 / 1:00"));
        c.act();
        settle();
        EXPECT_EQ(*log, QStringList{path + c.expected});
        EXPECT_FALSE(playback->dragging());
    }
}

TEST_F(VideoPlaybackTest, ControlsDoNothingWhileALoadRuns) {
    make();
    opener->held[at720];
    playback->applyChoice({VideoSetting::quality, 720});
    settle();
    log->clear();
    playback->toggle();
    playback->skip(10);
    playback->mute();
    settle();
    EXPECT_TRUE(log->isEmpty());
    // The mute was ignored, not kept for when the load ends.
    EXPECT_FALSE(playback->muted());
    // Lets the held load finish before the fixture is taken down.
    opener->held[at720].complete();
    settle();
}

TEST_F(VideoPlaybackTest, MuteSetsTheVolumeAndCarriesOverToTheNextQuality) {
    make();
    playback->mute();
    settle();
    EXPECT_TRUE(playback->muted());
    EXPECT_TRUE(log->contains(path + QStringLiteral(" volume 0")));
    playback->applyChoice({VideoSetting::quality, 360});
    settle();
    EXPECT_TRUE(log->contains(at360 + QStringLiteral(" volume 0")));
    // The same switch through the options sheet: it turns the sound back on, and the choice
    // carries no quality.
    playback->applyChoice({VideoSetting::mute, std::nullopt});
    settle();
    EXPECT_FALSE(playback->muted());
    EXPECT_TRUE(log->contains(at360 + QStringLiteral(" volume 1")));
}

TEST_F(VideoPlaybackTest, TheOptionsSheetGetsTheCurrentStateAndItsAnswerIsActedOn) {
    make();
    playback->openOptions();
    settle();
    // Reads as no quality, not filling, not muted.
    ASSERT_EQ(options->asked, QStringList{path + QStringLiteral(" 0 0 0")});
    options->pending.complete(VideoChoice{VideoSetting::fit, std::nullopt});
    settle();
    EXPECT_TRUE(playback->fill());
    EXPECT_TRUE(playback->pictureFills());

    playback->openOptions();
    settle();
    // The sheet is still open when its view goes. A late answer must then have no effect, so no
    // 720 is opened.
    playback.reset();
    options->pending.complete(VideoChoice{VideoSetting::quality, 720});  // after the view went
    settle();
    EXPECT_EQ(opener->opened, QStringList{path});
}

TEST_F(VideoPlaybackTest, ABareViewNeverFillsNorGoesFullScreen) {
    // A bare view takes the fit choice without letting the picture fill, and a request for full
    // screen reaches neither the navigator nor the host.
    make(true, true);
    playback->applyChoice({VideoSetting::fit, std::nullopt});
    playback->openFullscreen();
    settle();
    EXPECT_FALSE(playback->pictureFills());
    EXPECT_FALSE(playback->centreButtonShown());
    EXPECT_FALSE(playback->fullscreenOpen());
    EXPECT_TRUE(hostCalls.isEmpty());
}

TEST_F(VideoPlaybackTest, FullScreenOpensARouteAndAsksTheHostInOrder) {
    make();
    playback->openFullscreen();
    // Asked again before the first request has settled, it must not add a second "setFullscreen
    // true" to the calls.
    playback->openFullscreen();  // already open
    settle();
    EXPECT_TRUE(playback->fullscreenOpen());
    EXPECT_EQ(navigator.currentName(), VideoPlayback::fullscreenRouteName);
    playback->closeFullscreen();
    settle();
    playback->openFullscreen();
    settle();
    // The route is popped behind the playback's back, without closeFullscreen(); the host must
    // still be told to leave full screen.
    navigator.pop();  // Escape on the page
    settle();
    EXPECT_FALSE(playback->fullscreenOpen());
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(hostCalls, (QStringList{"setFullscreen true", "setFullscreen false", "setFullscreen true",
                                      "setFullscreen false"}));
}

TEST_F(VideoPlaybackTest, RemovingTheViewInFullScreenLeavesItAfterTheFrame) {
    make();
    playback->openFullscreen();
    settle();
    playback.reset();
    settle();
    EXPECT_EQ(navigator.depth(), 2);  // the page may still be drawing
    // The route is taken off in a frame callback, and no window draws frames here, so the
    // callbacks are run by hand.
    async::flushFrameCallbacks();
    settle();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(hostCalls, (QStringList{"setFullscreen true", "setFullscreen false"}));
}

TEST_F(VideoPlaybackTest, FullScreenStillOpensWhenTheHostHasNoHandler) {
    // Replaces the handler from SetUp() with an empty one, so the request finds nobody to answer
    // it. The page must open and close all the same.
    platform::MethodChannel(VideoWindowRequests::channelName, link.hostSide()).setMethodCallHandler({});
    make();
    playback->openFullscreen();
    settle();
    EXPECT_TRUE(playback->fullscreenOpen());
    playback->closeFullscreen();
    settle();
    EXPECT_FALSE(playback->fullscreenOpen());
}

// Two calls to close() share one closing: the player is disposed once, the source is closed after
// it even though disposing failed, and the failure still reaches the caller.
TEST(VideoSessionTest, ClosingDisposesThePlayerThenClosesTheSourceOnceEvenWhenDisposingFails) {
    async::FakeClock clock;
    auto log = std::make_shared<QStringList>();
    auto source = std::make_shared<testing::FakePlaybackSource>(QStringLiteral("v"), log);
    auto player = std::make_unique<FakeVideoPlayer>(QStringLiteral("v"), log, 1000);
    player->disposeError = QStringLiteral("stuck");
    VideoSession session(source, std::move(player));
    const async::Future<void> first = session.close();
    // Asked for before the clock is pumped, so the first closing is still under way.
    const async::Future<void> second = session.close();
    clock.pump();
    EXPECT_EQ(*log, (QStringList{"v dispose", "v source closed"}));
    bool failed = false;
    // The second caller gets the failure too. Its handler runs only with the next pump.
    second.then([] {}, [&](std::exception_ptr) { failed = true; });
    clock.pump();
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace trivalo::media
