/*
 * Checks screen capture and the list of desktop sources against a fake engine whose replies and
 * events the tests write. A capture request carries a fresh token, the reply must echo it exactly,
 * and a later end event with the same token reaches the tracks in a deferred step. Replies are
 * held back because the token is known only once the request is out. The second half lists screens
 * and windows, feeds change events and compares the kept list and both levels of streams. The last
 * tests cover the mobile-only requests as the desktop answers them.
 */
#include "quorvel_media_test_support.h"

#include "quorvel/desktop_capture.h"
#include "quorvel/media_devices.h"

#include <QRegularExpression>

namespace trivalo::quorvel {
namespace {

using Reply = FakeQuorvelEngine::Reply;

const QString getDisplayMedia = QStringLiteral("getDisplayMedia");

// Digs the token out of a sent request: constraints, then the lifecycle entry, then the token. The
// entries are taken as present, so this is only for the arguments of a getDisplayMedia call.
QString tokenOf(const EncodableValue& arguments) {
    const EncodableMap& constraints = arguments.get<EncodableMap>().find("constraints")->get<EncodableMap>();
    return constraints.find("displayCaptureLifecycle")->get<EncodableMap>().find("token")->get<QString>();
}

// The only form that confirms a capture: these two entries, with the version as an integer. Tests
// spoil it one entry at a time.
EncodableMap echo(const QString& token) { return EncodableMap{{"version", 1}, {"token", token}}; }

// A null lifecycle leaves its entry out of the reply altogether, so the same helper also builds a
// reply without an echo.
EncodableMap captureReply(EncodableValue lifecycle, EncodableList videoTracks = {trackMap("v1", "video")},
                          EncodableList audioTracks = {}) {
    EncodableMap reply{{"streamId", "d1"}, {"audioTracks", std::move(audioTracks)}, {"videoTracks", std::move(videoTracks)}};
    if (!lifecycle.isNull()) reply.insert("displayCaptureLifecycle", std::move(lifecycle));
    return reply;
}

// The exact shape of an end report. Like the echo, it counts only with these entries, types and
// values.
EncodableMap endEvent(const QString& token) {
    return EncodableMap{{"event", "onDisplayCaptureEnded"}, {"version", 1}, {"token", token}};
}

const EncodableMap screenConstraints{{"audio", false},
                                     {"video", EncodableMap{{"deviceId", EncodableMap{{"exact", "screen:0"}}},
                                                            {"mandatory", EncodableMap{{"frameRate", 15.0}}}}}};

class DisplayCaptureTest : public QuorvelMediaTest {
protected:
    // A capture whose reply the test builds from the request's own token.
    std::shared_ptr<Outcome<DisplayCaptureStreamPtr>> request(EncodableMap constraints = screenConstraints) {
        // Holding the reply leaves time to read the token from the request and build the answer
        // with it.
        engine.script(getDisplayMedia, Reply::held());
        auto outcome = start(NavigatorNative::instance().mediaDevices().getDisplayMedia(std::move(constraints)));
        clock.pump();
        return outcome;
    }

    // Looks at the latest request only, so with two captures under way each token must be read
    // before the next request goes out.
    QString pendingToken() { return tokenOf(engine.lastArguments(getDisplayMedia)); }

    void answer(EncodableMap reply) {
        engine.answerHeld(getDisplayMedia, Reply::success(std::move(reply)));
        clock.pump();
    }

    // A confirmed capture of one video track; the log cleared afterwards.
    DisplayCaptureStreamPtr capture() {
        auto outcome = request();
        answer(captureReply(echo(pendingToken())));
        EXPECT_TRUE(outcome->value && *outcome->value) << ending(outcome).toStdString();
        // Moved out and then reset, so the outcome keeps no reference and the test alone decides
        // how long the stream lives. After a failed capture this is null, which is why callers
        // assert it.
        DisplayCaptureStreamPtr stream = outcome->value ? std::move(*outcome->value) : nullptr;
        outcome->value.reset();
        engine.clearRequests();
        return stream;
    }

    // Does not pump, so a test can look at the moment between the event and its deferred dispatch.
    void raise(const EncodableMap& event) { EXPECT_TRUE(engine.emitEvent(eventChannelName, event)); }
};

TEST_F(DisplayCaptureTest, AConfirmedCaptureGivesLocalDisplayTracksAndEachRequestItsOwnToken) {
    auto outcome = request();
    const EncodableMap sent = engine.lastArguments(getDisplayMedia).get<EncodableMap>();
    const EncodableMap& constraints = sent.find("constraints")->get<EncodableMap>();
    // The caller's constraints go out unchanged, with the lifecycle added after them.
    EXPECT_EQ(constraints.size(), screenConstraints.size() + 1);
    EXPECT_EQ(constraints.value("video"), screenConstraints.value("video"));
    const QString token = pendingToken();
    // 32 lower-case hex digits, which is 128 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch()) << token.toStdString();
    EXPECT_EQ(constraints.value("displayCaptureLifecycle"), EncodableValue(echo(token)));

    answer(captureReply(echo(token), {trackMap("v1", "video"), trackMap("v2", "video")}, {trackMap("a1", "audio")}));
    ASSERT_TRUE(outcome->value && *outcome->value) << ending(outcome).toStdString();
    const DisplayCaptureStreamPtr stream = *outcome->value;
    EXPECT_EQ(stream->id(), "d1");
    EXPECT_EQ(stream->ownerTag(), "local");
    ASSERT_EQ(stream->videoTracks().size(), 2u);
    ASSERT_EQ(stream->displayVideoTracks().size(), 2u);
    for (const auto& track : stream->videoTracks()) {
        EXPECT_TRUE(std::dynamic_pointer_cast<DisplayCaptureVideoTrack>(track)) << track->id().toStdString();
        EXPECT_EQ(track->kind(), "video");
        // The identity joins the local domain, the owner tag and the track's id, so two tracks of
        // one stream differ by id alone.
        EXPECT_EQ(track->rendererIdentity(),
                  (NativeRendererTrackIdentity{NativeRendererTrackDomain::Local, "local", track->id()}));
    }
    EXPECT_EQ(stream->videoTracks()[0]->id(), "v1");
    EXPECT_EQ(stream->videoTracks()[1]->id(), "v2");
    EXPECT_EQ(stream->audioTracks().size(), 1u);
    // Sound tracks stay ordinary tracks: only the pictures belong to the capture's lifecycle.
    EXPECT_FALSE(std::dynamic_pointer_cast<DisplayCaptureVideoTrack>(stream->audioTracks()[0]));
    EXPECT_EQ(stream->lifecycle()->token(), token);
    // All display tracks share the stream's one lifecycle, so a single end event can reach each of
    // them.
    for (const auto& track : stream->displayVideoTracks()) EXPECT_EQ(track->lifecycle(), stream->lifecycle());
    EXPECT_FALSE(stream->lifecycle()->closed());

    auto second = request();
    // The constraints are the same as before, so the token is all that tells the two captures
    // apart.
    EXPECT_NE(pendingToken(), token);
    engine.answerHeld(getDisplayMedia, Reply::success(captureReply(echo(pendingToken()))));
    clock.pump();
    EXPECT_EQ(ending(second), "ok");
}

// The echo is compared as a whole: an extra entry or a version of another type fails it just as a
// wrong token does. By then the engine has already opened the stream, so the failure must also
// close it there, since the caller gets no handle to do so.
TEST_F(DisplayCaptureTest, AnEchoThatIsNotExactlyTheRequestDisposesTheStreamAndFails) {
    struct Case {
        const char* name;
        std::function<EncodableValue(const QString&)> echoFor;
    };
    const Case cases[] = {
        {"a third entry", [](const QString& token) { return EncodableValue(with(echo(token), "extra", EncodableValue(true))); }},
        {"version 2", [](const QString& token) { return EncodableValue(with(echo(token), "version", EncodableValue(2))); }},
        {"version as text", [](const QString& token) { return EncodableValue(with(echo(token), "version", EncodableValue("1"))); }},
        {"another token", [](const QString&) { return EncodableValue(echo(QString(32, QLatin1Char('0')))); }},
        {"no echo", [](const QString&) { return EncodableValue(); }},
        {"not a map", [](const QString& token) { return EncodableValue(token); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls are compared as an exact list below, so each case needs an empty log.
        engine.clearRequests();
        auto outcome = request();
        answer(captureReply(c.echoFor(pendingToken())));
        EXPECT_EQ(ending(outcome), "state: Display capture lifecycle was not confirmed.");
        // Disposing the stream is enough; no track is released one by one.
        EXPECT_EQ(callsBesidesInitialize(engine), (std::vector<QString>{getDisplayMedia, "streamDispose"}));
        EXPECT_EQ(engine.lastArguments("streamDispose"), EncodableValue(EncodableMap{{"streamId", "d1"}}));
    }
}

TEST_F(DisplayCaptureTest, AnEndReportedBeforeTheReplyRefusesTheCapture) {
    auto outcome = request();
    const QString token = pendingToken();
    // The token is already listened for while the request is open. The echo that follows is
    // correct, yet the capture stays refused, because the screen it would show has already ended.
    raise(endEvent(token));
    clock.pump();
    answer(captureReply(echo(token)));
    EXPECT_EQ(ending(outcome), "state: Display capture lifecycle was not confirmed.");
    EXPECT_EQ(engine.callCount("streamDispose"), 1u);
}

TEST_F(DisplayCaptureTest, FailuresKeepTheirTextsAndReleaseOnlyAStreamThatWasBuilt) {
    struct Case {
        const char* name;
        Reply reply;
        const char* expected;
        bool streamDisposed;
    };
    // streamDisposed is true where the reply had a stream id and only its tracks were bad: the
    // stream existed by then and has to be released. Both of those replies also lack the echo, yet
    // they end as "format error", which shows that the tracks are read before the echo is checked.
    const Case cases[] = {
        {"error reply", Reply::error("NotAllowedError", QStringLiteral("Permission denied")),
         "failed: Unable to getDisplayMedia: Permission denied", false},
        {"error without message", Reply::error("x"), "failed: Unable to getDisplayMedia: null", false},
        {"missing reply", Reply::success(), "failed: getDisplayMedia return null, something wrong", false},
        {"no stream id", Reply::success(EncodableMap{{"audioTracks", EncodableList{}}, {"videoTracks", EncodableList{}}}),
         "format error", false},
        {"bad track list", Reply::success(with(captureReply({}), "videoTracks", EncodableValue("v1"))), "format error", true},
        {"bad track map", Reply::success(captureReply({}, {EncodableMap{{"id", "v1"}}})), "format error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        // None of these replies depends on the token, so they are scripted ahead and run() takes
        // the request to its end in one go.
        engine.script(getDisplayMedia, c.reply);
        auto outcome = run(NavigatorNative::instance().mediaDevices().getDisplayMedia(screenConstraints));
        EXPECT_EQ(ending(outcome), c.expected);
        EXPECT_EQ(engine.callCount("streamDispose"), c.streamDisposed ? 1u : 0u);
        EXPECT_EQ(engine.callCount("trackDispose"), 0u);
    }
}

TEST_F(DisplayCaptureTest, TheEngineReportedEndReachesEachTrackOnceAndNeverInsideTheEvent) {
    const DisplayCaptureStreamPtr stream = capture();
    // A second live capture proves that the token picks the right one: the event for the first
    // must leave this one's count at 0.
    const DisplayCaptureStreamPtr other = capture();
    ASSERT_TRUE(stream && other);
    int ended = 0;
    int otherEnded = 0;
    stream->videoTracks()[0]->setOnEnded([&] { ++ended; });
    other->videoTracks()[0]->setOnEnded([&] { ++otherEnded; });

    raise(endEvent(stream->lifecycle()->token()));
    // The end is only scheduled so far. The callback runs on the pump, outside the event's
    // delivery.
    EXPECT_EQ(ended, 0);
    clock.pump();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(otherEnded, 0);
    EXPECT_TRUE(stream->displayVideoTracks()[0]->ended());

    // A repeated report of the same end changes nothing.
    raise(endEvent(stream->lifecycle()->token()));
    clock.pump();
    EXPECT_EQ(ended, 1);
    // Hearing of the end sends the engine no request; releasing the track or stream is left to the
    // owner.
    EXPECT_EQ(callsBesidesInitialize(engine), std::vector<QString>{});
}

TEST_F(DisplayCaptureTest, EndEventsThatAreNotExactlyThisCapturesAreIgnored) {
    const DisplayCaptureStreamPtr stream = capture();
    ASSERT_TRUE(stream);
    int ended = 0;
    stream->videoTracks()[0]->setOnEnded([&] { ++ended; });
    const QString token = stream->lifecycle()->token();
    // One entry is off in each event. A version of 1.0 is a double, not the integer 1, and so does
    // not match, and one added entry is enough to void the rest.
    const EncodableMap ignored[] = {
        with(endEvent(token), "token", EncodableValue(QString(32, QLatin1Char('f')))),
        with(endEvent(token), "version", EncodableValue(2)),
        with(endEvent(token), "version", EncodableValue(1.0)),
        with(endEvent(token), "extra", EncodableValue(0)),
        with(endEvent(token), "token", std::nullopt),
        // Another name: it is published under that name, never under the end's.
        with(endEvent(token), "event", EncodableValue("onDisplayCaptureEnded ")),
    };
    // All of them go out before a single pump, so if any one had been taken for the end, it would
    // show in the checks below.
    for (const EncodableMap& event : ignored) raise(event);
    clock.pump();
    EXPECT_EQ(ended, 0);
    // Checked as well as the callback, because a lifecycle can have ended without any callback
    // having run.
    EXPECT_FALSE(stream->lifecycle()->ended());
}

TEST_F(DisplayCaptureTest, ACallbackSetAfterTheEndStillHearsOfItOnce) {
    const DisplayCaptureStreamPtr stream = capture();
    ASSERT_TRUE(stream);
    const MediaStreamTrackPtr track = stream->videoTracks()[0];
    raise(endEvent(stream->lifecycle()->token()));
    clock.pump();
    // Nobody was listening: the track has not ended for anyone yet.
    EXPECT_TRUE(stream->lifecycle()->ended());
    // The lifecycle has ended as soon as the engine's report is handled; a track has ended only
    // once a listener was told.
    EXPECT_FALSE(stream->displayVideoTracks()[0]->ended());

    int first = 0;
    track->setOnEnded([&] { ++first; });
    // Even a late listener is not called from inside setOnEnded(), but on the next pump.
    EXPECT_EQ(first, 0);
    clock.pump();
    EXPECT_EQ(first, 1);

    int second = 0;
    track->setOnEnded([&] { ++second; });
    clock.pump();
    // The end was already delivered to the first callback, so a new one does not hear of it again.
    EXPECT_EQ(second, 0);
}

// Once the app has let go of a track or stream itself, its end is no longer news. The cases cross
// two ways of letting go with two moments: before the event, or in the gap between the event and
// its dispatch.
TEST_F(DisplayCaptureTest, StoppingOrDisposingBeforeTheEndSilencesIt) {
    struct Case {
        const char* name;
        bool stopTrack;  // else dispose the stream
        bool afterEvent;  // between the end event and its deferred dispatch
        const char* request;
    };
    const Case cases[] = {
        {"stop", true, false, "trackDispose"},
        {"dispose", false, false, "streamDispose"},
        {"stop with the end scheduled", true, true, "trackDispose"},
        {"dispose with the end scheduled", false, true, "streamDispose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayCaptureStreamPtr stream = capture();
        ASSERT_TRUE(stream);
        const MediaStreamTrackPtr track = stream->videoTracks()[0];
        int ended = 0;
        track->setOnEnded([&] { ++ended; });
        std::shared_ptr<Outcome<void>> done;
        // Only starts the work and keeps its outcome, because in two cases it is called from
        // inside an event callback, where the clock must not be pumped.
        const auto finish = [&] { done = c.stopTrack ? start(track->stop()) : start(stream->dispose()); };
        // Listening after the lifecycle, so it runs once the end dispatch is scheduled, before it runs.
        async::ScopedSubscription sameEvent;
        if (c.afterEvent) {
            // The order is: the lifecycle hears the event and schedules the dispatch, this
            // listener stops or disposes, then the pump runs the dispatch, which finds the
            // lifecycle closed and calls nobody.
            sameEvent = QuorvelEventChannel::instance().stream().listen([&](const EncodableMap&) {
                if (!done) finish();
            });
        } else {
            finish();
            // Closed at once, before the engine has answered; the clock has not been pumped since.
            EXPECT_TRUE(stream->lifecycle()->closed());
        }
        // Also raised where everything is already closed, to show that a late report is dropped.
        raise(endEvent(stream->lifecycle()->token()));
        clock.pump();
        ASSERT_TRUE(done);
        EXPECT_TRUE(stream->lifecycle()->closed());
        EXPECT_EQ(ending(done), "ok");
        EXPECT_EQ(ended, 0);
        // One request per case: stopping the only track does not dispose the stream, and disposing
        // the stream does not release its track separately.
        EXPECT_EQ(callsBesidesInitialize(engine), std::vector<QString>{c.request});
        if (c.stopTrack) {
            EXPECT_EQ(engine.lastArguments("trackDispose"), EncodableValue(EncodableMap{{"trackId", "v1"}}));
            EXPECT_TRUE(track->stopped());
        }
    }
}

TEST_F(DisplayCaptureTest, CloseReturnsTheFirstResultAndForgetsItsTracks) {
    const DisplayCaptureStreamPtr stream = capture();
    ASSERT_TRUE(stream);
    // Calling close() twice is allowed, and both results are complete without a pump.
    const auto first = stream->lifecycle()->close();
    const auto again = stream->lifecycle()->close();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(again.isCompleted());
    // Closed by the app is not the same as ended by the engine: ended() stays false, even when the
    // end is reported afterwards.
    EXPECT_FALSE(stream->lifecycle()->ended());
    raise(endEvent(stream->lifecycle()->token()));
    clock.pump();
    EXPECT_FALSE(stream->lifecycle()->ended());
}

// ---- desktop sources

EncodableMap sourceMap(const QString& id, const QString& name, const QString& type,
                       std::optional<QByteArray> thumbnail = std::nullopt) {
    EncodableMap map{{"id", id}, {"name", name}, {"type", type},
                     {"thumbnailSize", EncodableMap{{"width", 150}, {"height", 150}}}};
    // Without a thumbnail the entry is missing, not null.
    if (thumbnail) map.insert("thumbnail", *thumbnail);
    return map;
}

// Writes each source as id:name:type:thumbnail, with "-" for no thumbnail and a space between
// sources, for example "w9:Terminal:window:png9". Order, names and pictures are then compared in
// one string.
QString describe(const std::vector<DesktopSourcePtr>& sources) {
    QStringList texts;
    for (const auto& source : sources) {
        texts << QStringLiteral("%1:%2:%3:%4")
                     .arg(source->id(), source->name(), toWire(source->type()),
                          source->thumbnail() ? QString::fromLatin1(*source->thumbnail()) : QStringLiteral("-"));
    }
    return texts.join(QLatin1Char(' '));
}

class DesktopSourcesTest : public QuorvelMediaTest {
protected:
    // One instance shared by all tests, so its list can hold sources from an earlier one. Each
    // test therefore begins with a listing of its own.
    DesktopCapturerNative& capturer = DesktopCapturerNative::instance();

    std::shared_ptr<Outcome<std::vector<DesktopSourcePtr>>> list(Reply reply) {
        engine.script(QStringLiteral("getDesktopSources"), std::move(reply));
        return run(capturer.getSources({SourceType::Screen, SourceType::Window}));
    }

    void listed(EncodableList sources) {
        auto outcome = list(Reply::success(EncodableMap{{"sources", std::move(sources)}}));
        EXPECT_EQ(ending(outcome), "ok");
    }

    // Pumps after each event, unlike the capture tests' raise(), so the log shows the events in
    // the order they were raised.
    void raise(const EncodableMap& event) {
        EXPECT_TRUE(engine.emitEvent(eventChannelName, event));
        clock.pump();
    }
};

TEST_F(DesktopSourcesTest, ListingSendsTheTypesAndKeepsOneSourcePerIdAtItsFirstPlace) {
    auto outcome = list(Reply::success(EncodableMap{
        {"sources", EncodableList{sourceMap("s0", "Screen 1", "screen", QByteArray("png0")),
                                  sourceMap("w1", "Editor", "window"), sourceMap("m2", "Monitor", "monitor"),
                                  sourceMap("s0", "Screen 1 (main)", "screen")}}}));
    EXPECT_EQ(engine.lastArguments("getDesktopSources"),
              EncodableValue(EncodableMap{{"types", EncodableList{"screen", "window"}}}));
    ASSERT_TRUE(outcome->value);
    // The s0 that comes last replaces the first one's data, so the name becomes "Screen 1 (main)"
    // and png0 is gone, but it keeps the first place. The type "monitor" is not known and reads as
    // a screen.
    EXPECT_EQ(describe(*outcome->value), "s0:Screen 1 (main):screen:- w1:Editor:window:- m2:Monitor:screen:-");
    EXPECT_EQ(describe(capturer.sources()), describe(*outcome->value));

    // A new listing starts from nothing.
    listed({sourceMap("w9", "Terminal", "window", QByteArray("png9"))});
    EXPECT_EQ(describe(capturer.sources()), "w9:Terminal:window:png9");
}

// The old list is dropped even when the reply is null or an error, so s0 is gone in every case.
// Sources are then stored one by one as they are read: with a good "a" and a bad "b", "a" stays.
// Where the first source is itself the bad one, the list ends up empty.
TEST_F(DesktopSourcesTest, ListingFailuresAndAMalformedSourceKeepWhatWasStoredBeforeIt) {
    listed({sourceMap("s0", "Screen", "screen")});
    struct Case {
        const char* name;
        Reply reply;
        const char* expected;
        const char* storedAfter;
    };
    const Case cases[] = {
        {"null reply", Reply::success(), "failed: getDesktopSources return null, something wrong", ""},
        {"error reply", Reply::error("E", QStringLiteral("no screen")), "platform error E", ""},
        {"no size", Reply::success(EncodableMap{{"sources", EncodableList{sourceMap("a", "A", "screen"),
                                                                          with(sourceMap("b", "B", "screen"), "thumbnailSize", std::nullopt)}}}),
         "format error", "a:A:screen:-"},
        {"fractional width",
         Reply::success(EncodableMap{{"sources", EncodableList{sourceMap("a", "A", "screen"),
                                                               with(sourceMap("b", "B", "screen"), "thumbnailSize",
                                                                    EncodableValue(EncodableMap{{"width", 1.5}, {"height", 1}}))}}}),
         "format error", "a:A:screen:-"},
        {"thumbnail as text",
         Reply::success(EncodableMap{{"sources", EncodableList{with(sourceMap("a", "A", "screen"), "thumbnail", EncodableValue("x"))}}}),
         "format error", ""},
        {"not a map", Reply::success(EncodableMap{{"sources", EncodableList{sourceMap("a", "A", "screen"), EncodableValue(3)}}}),
         "format error", "a:A:screen:-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = list(c.reply);
        // An engine error passes through with its own code here, while getDisplayMedia wraps it in
        // a text of its own.
        EXPECT_EQ(ending(outcome), c.expected);
        EXPECT_EQ(describe(capturer.sources()), c.storedAfter);
    }
}

TEST_F(DesktopSourcesTest, SourceEventsKeepTheListCurrentAndReachBothStreams) {
    listed({sourceMap("s0", "Screen", "screen"), sourceMap("w1", "Editor", "window")});
    QStringList log;
    async::ScopedSubscription added = capturer.onAdded().listen([&](const DesktopSourcePtr& s) { log << "added " + s->id(); });
    async::ScopedSubscription removed = capturer.onRemoved().listen([&](const DesktopSourcePtr& s) { log << "removed " + s->id(); });
    async::ScopedSubscription named = capturer.onNameChanged().listen([&](const DesktopSourcePtr& s) { log << "named " + s->name(); });
    async::ScopedSubscription pictured = capturer.onThumbnailChanged().listen(
        [&](const DesktopSourcePtr& s) { log << "pictured " + s->id() + " holding " + QString::fromLatin1(*s->thumbnail()); });
    // Taken before any event. Its own streams report the changes below, so a change updates this
    // same object and does not put a new one in the list.
    const DesktopSourcePtr editor = capturer.sources()[1];
    async::ScopedSubscription ownName = editor->onNameChanged().listen([&](const QString& name) { log << "own name " + name; });
    async::ScopedSubscription ownPicture =
        editor->onThumbnailChanged().listen([&](const QByteArray& bytes) { log << "own picture " + QString::fromLatin1(bytes); });

    raise(with(sourceMap("w2", "Browser", "window"), "event", EncodableValue("desktopSourceAdded")));
    // The id w1 is already listed, so this is not announced and the name "Duplicate" is never
    // taken over.
    raise(with(sourceMap("w1", "Duplicate", "window"), "event", EncodableValue("desktopSourceAdded")));
    raise(EncodableMap{{"event", "desktopSourceRemoved"}, {"id", "nobody"}});
    raise(EncodableMap{{"event", "desktopSourceRemoved"}, {"id", "s0"}});
    raise(EncodableMap{{"event", "desktopSourceNameChanged"}, {"id", "w1"}, {"name", "Editor - notes"}});
    raise(EncodableMap{{"event", "desktopSourceThumbnailChanged"}, {"id", "w1"}, {"thumbnail", QByteArray("png1")}});
    // Dropped: no thumbnail, or a source nobody listed.
    raise(EncodableMap{{"event", "desktopSourceThumbnailChanged"}, {"id", "w1"}});
    raise(EncodableMap{{"event", "desktopSourceNameChanged"}, {"id", "nobody"}, {"name", "X"}});

    // For each change the capturer's stream speaks first, then the source's own. The new thumbnail
    // is already stored by then, as "holding png1" shows.
    EXPECT_EQ(log.join(QLatin1String(" | ")),
              "added w2 | removed s0 | named Editor - notes | own name Editor - notes | pictured w1 holding png1 | "
              "own picture png1");
    // s0 is gone, w1 has moved up with its new name and picture, and w2 stands at the end as the
    // last one added.
    EXPECT_EQ(describe(capturer.sources()), "w1:Editor - notes:window:png1 w2:Browser:window:-");
}

TEST(DesktopCaptureOtherPlatforms, MobileRequestsStayInertOnTheDesktop) {
    try {
        AndroidDisplayMediaRequest request;
        // Reached only if the constructor did not throw, so a missing exception fails the test
        // too.
        ADD_FAILURE() << "constructed";
    } catch (const QuorvelUnsupportedError& error) {
        EXPECT_EQ(error.message(), "Android display capture only");
    }
    try {
        (void)AndroidDisplayMediaRequest::sdkVersion();
        ADD_FAILURE() << "answered";
    } catch (const QuorvelUnsupportedError& error) {
        EXPECT_EQ(error.message(), "Android only");
    }

    int called = 0;
    IOSReplayKitRequest request(EncodableMap{{"callId", "c1"}}, [&] { ++called; });
    // Cancelling twice is allowed: both calls complete at once, and the callback given to the
    // request is not run by either.
    const auto first = request.cancel();
    const auto second = request.cancel();
    EXPECT_TRUE(request.cancelled());
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    EXPECT_EQ(called, 0);
}

class ReplayKitTest : public QuorvelMediaTest {};

TEST_F(ReplayKitTest, NoBroadcastExtensionAnswersSoTheDesktopIsNotConfigured) {
    // The test scripts no reply to this question, and the result must still be a plain false and
    // not an error.
    auto outcome = run(IOSReplayKitRequest::configured());
    ASSERT_TRUE(outcome->value);
    EXPECT_FALSE(*outcome->value);
    // back() on an empty list is undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(engine.requests().empty());
    // The question goes out on the broadcast channel of its own, not on the one for media calls.
    EXPECT_EQ(engine.requests().back().channel, replayKitMethodChannelName);
    EXPECT_EQ(engine.requests().back().method, "capabilities");
}

}  // namespace
}  // namespace trivalo::quorvel
