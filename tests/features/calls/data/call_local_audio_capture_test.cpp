/*
 * Drives one microphone capture through creation, retry, failure, disposal and destruction, with a
 * scripted adapter in place of a real media engine. A test starts create or dispose through
 * settle, which gives it a result it can read as text, then completes the adapter's pending
 * request by hand and pumps the fake clock so that the waiting coroutines run on. The fake streams
 * write their stops and disposals to a log shared with the fixture, and that log shows whether
 * media was released, how often and in which order. Table tests give each case its own adapter and
 * capture and clear the log first.
 */
#include "features/calls/data/call_local_audio_capture.h"

#include "calls_audio_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::settle;
using State = CallLocalAudioCaptureState;

// The tests compare the whole text, that is type name, code in parentheses and message, so a
// changed wording in the capture breaks them. closedText is what an invalidated handle throws; the
// others are results of create or dispose.
const QString disposedText = QStringLiteral("CallLocalAudioCaptureFailure(disposed): A captura local de microfone foi descartada.");
const QString creationText = QStringLiteral("CallLocalAudioCaptureFailure(creation): Falha ao iniciar a captura local de microfone.");
const QString invalidText =
    QStringLiteral("CallLocalAudioCaptureFailure(invalidCapture): A captura local de microfone retornou mídia inválida.");
const QString cleanupText = QStringLiteral("CallLocalAudioCaptureFailure(cleanup): Falha ao liberar a captura local de microfone.");
const QString closedText = QStringLiteral("CallLocalAudioCaptureFailure(closing): A captura local de microfone foi encerrada.");

// The defaults describe media the capture accepts: an audio track that is enabled. Cases for
// invalid media change one of these arguments.
std::shared_ptr<QuorvelCallLocalAudioTrack> wrapperOf(const QString& id, const QString& kind = QStringLiteral("audio"),
                                                      bool enabled = true) {
    auto track = std::make_shared<quorvel::MediaStreamTrackNative>(id, QStringLiteral("mic"), kind, enabled,
                                                                   quorvel::localOwnerTag, quorvel::EncodableMap{});
    auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-1"), quorvel::localOwnerTag);
    return std::make_shared<QuorvelCallLocalAudioTrack>(track, stream);
}

// One acquired stream as the capture sees it; the log records stops and disposals in order.
class FakeNativeCapture final : public CallLocalAudioNativeCapture {
public:
    // The log is shared and not owned, because a stream may be released after the test has let go
    // of its own pointer to it.
    explicit FakeNativeCapture(std::shared_ptr<std::vector<QString>> log) : log(std::move(log)) {}

    std::size_t audioTrackCount() const override { return audio; }
    std::size_t videoTrackCount() const override { return video; }
    // Throws straight from the call, since this is no coroutine. The capture has to treat that as
    // invalid media and still release the stream.
    std::shared_ptr<QuorvelCallLocalAudioTrack> track() const override {
        if (trackThrows) throw std::runtime_error("unreadable");
        return wrapper;
    }
    // The entry is written before the throw, so a failed stop still shows in the log as attempted.
    // As this is a coroutine, the exception is kept in the task and reaches the capture when it
    // awaits, not at the call.
    QCoro::Task<void> stopTracks() override {
        log->push_back(QStringLiteral("stop"));
        if (stopThrows) throw std::runtime_error("stop failed");
        co_return;
    }
    QCoro::Task<void> disposeStream() override {
        log->push_back(QStringLiteral("dispose"));
        if (disposeThrows) throw std::runtime_error("dispose failed");
        co_return;
    }

    std::shared_ptr<std::vector<QString>> log;
    std::size_t audio = 1;
    std::size_t video = 0;
    std::shared_ptr<QuorvelCallLocalAudioTrack> wrapper = wrapperOf(QStringLiteral("mic-1"));
    bool trackThrows = false;
    bool stopThrows = false;
    bool disposeThrows = false;
};

using NativePtr = std::shared_ptr<CallLocalAudioNativeCapture>;

// Each create waits until the test hands it a capture or an error.
class FakeAdapter final : public CallLocalAudioCaptureAdapter {
public:
    // The completer is stored before the task is made, so a test can address the request by index
    // as soon as the capture has asked for it.
    QCoro::Task<NativePtr> create() override {
        requests.emplace_back();
        return wait(requests.back().future());
    }

    // Takes the future by value, so the coroutine frame holds its own copy, and being static it
    // keeps no pointer to the adapter while it is suspended.
    static QCoro::Task<NativePtr> wait(async::Future<NativePtr> future) { co_return co_await future; }

    std::vector<async::Completer<NativePtr>> requests;
};

class CaptureTest : public ::testing::Test {
protected:
    CaptureTest() : adapter(std::make_shared<FakeAdapter>()), capture(adapter) {}

    void TearDown() override {
        // Nothing may stay suspended: answer what is still waiting.
        for (auto& request : adapter->requests) {
            if (!request.isCompleted()) request.completeError(std::make_exception_ptr(std::runtime_error("teardown")));
        }
        // Runs the coroutines that were just failed while the members they may still use exist;
        // the fixture is destroyed only after TearDown.
        clock.pump();
    }

    std::shared_ptr<FakeNativeCapture> native() { return std::make_shared<FakeNativeCapture>(log); }

    // The index counts requests in the order the capture made them. With at(), a request that was
    // not made throws and fails the test instead of reading past the vector.
    void deliver(std::size_t index, NativePtr capture) {
        adapter->requests.at(index).complete(std::move(capture));
        clock.pump();
    }

    // Declaration order matters: the constructor builds the capture from the adapter, and
    // destruction runs backwards, so the capture goes first while adapter, log and clock are still
    // there for a release it may start.
    async::FakeClock clock;
    std::shared_ptr<std::vector<QString>> log = std::make_shared<std::vector<QString>>();
    std::shared_ptr<FakeAdapter> adapter;
    CallLocalAudioCapture capture;
};

// A create during a pending create joins it, and a create on a ready capture is answered from the
// existing handle. Both leave the adapter with a single request.
TEST_F(CaptureTest, TwoCreatesJoinOneRequestAndAReadyCaptureAnswersItsHandle) {
    auto first = settle(capture.create());
    auto second = settle(capture.create());
    EXPECT_EQ(capture.state(), State::creating);
    ASSERT_EQ(adapter->requests.size(), 1u);

    auto stream = native();
    deliver(0, stream);

    ASSERT_EQ(first->text(), "ok");
    ASSERT_EQ(second->text(), "ok");
    // Compares the pointers, not the contents: both callers must hold the same handle, so that one
    // dispose closes it for both.
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ((*first->value)->track(), stream->wrapper);
    EXPECT_EQ(capture.state(), State::ready);

    auto third = settle(capture.create());
    clock.pump();
    EXPECT_EQ(*third->value, *first->value);
    EXPECT_EQ(adapter->requests.size(), 1u);
    EXPECT_TRUE(log->empty());
}

// A dispose that overtakes a create: whatever arrives late is released, the create fails as
// disposed, and a failing release of it is what dispose reports.
TEST_F(CaptureTest, DisposeWhileCreatingReleasesWhatArrivesLate) {
    struct Case {
        const char* name;
        bool adapterFails;
        bool stopThrows;
        QString create;
        QString dispose;
        // The exact log expected; it is empty when no stream ever arrived.
        std::vector<QString> released;
    };
    // In the second row the stream arrives after dispose, stop is logged and throws, and the
    // stream is disposed all the same, which gives stop, dispose. The cleanup failure then
    // replaces both the disposed text of create and the ok of dispose. In the third row the late
    // adapter error is reported as disposed, not as a creation failure, and there is nothing to
    // release.
    const std::vector<Case> cases = {
        {"valid stream", false, false, disposedText, "ok", {"stop", "dispose"}},
        {"stream whose stop fails", false, true, cleanupText, cleanupText, {"stop", "dispose"}},
        {"adapter error", true, false, disposedText, "ok", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = std::make_shared<FakeAdapter>();
        CallLocalAudioCapture capture(adapter);
        log->clear();

        auto created = settle(capture.create());
        auto disposed = settle(capture.dispose());
        // Read before the clock is pumped: dispose must leave the creating state within the call
        // itself.
        EXPECT_EQ(capture.state(), State::closing);
        clock.pump();
        // Dispose has to wait for the adapter, because only its answer tells whether there is a
        // stream to release.
        EXPECT_EQ(disposed->text(), "pending");

        if (c.adapterFails) {
            adapter->requests.at(0).completeError(std::make_exception_ptr(std::runtime_error("denied")));
        } else {
            auto stream = native();
            stream->stopThrows = c.stopThrows;
            adapter->requests.at(0).complete(stream);
        }
        clock.pump();

        EXPECT_EQ(created->text(), c.create);
        EXPECT_EQ(disposed->text(), c.dispose);
        EXPECT_EQ(*log, c.released);
        EXPECT_EQ(capture.state(), State::disposed);
        // A repeated dispose gives the first outcome again, a failed cleanup included, rather than
        // a plain ok.
        auto again = settle(capture.dispose());
        clock.pump();
        EXPECT_EQ(again->text(), c.dispose);
    }
}

// The adapter has succeeded in each case, so the capture already holds a stream and must release
// it before it reports the media as invalid.
TEST_F(CaptureTest, InvalidMediaIsReleasedAndFailsAsInvalid) {
    struct Case {
        const char* name;
        std::size_t audio;
        std::size_t video;
        std::shared_ptr<QuorvelCallLocalAudioTrack> wrapper;
        bool trackThrows = false;
    };
    // Each row breaks at least one condition: exactly one audio track, no video track, and a
    // wrapper that can be read, is still valid, has a non-blank id, is of kind audio and is
    // enabled.
    const std::vector<Case> cases = {
        {"audio and video", 1, 1, wrapperOf("mic-1")},
        {"no audio", 0, 0, nullptr},
        {"two audio tracks", 2, 0, nullptr},
        {"no wrapper", 1, 0, nullptr},
        {"blank id", 1, 0, wrapperOf("  ")},
        {"video kind", 1, 0, wrapperOf("cam-1", "video")},
        {"disabled track", 1, 0, wrapperOf("mic-1", "audio", false)},
        {"invalidated wrapper", 1, 0, [] { auto w = wrapperOf("mic-1"); w->invalidate(); return w; }()},
        {"unreadable track", 1, 0, wrapperOf("mic-1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = std::make_shared<FakeAdapter>();
        CallLocalAudioCapture capture(adapter);
        log->clear();

        auto created = settle(capture.create());
        auto stream = native();
        stream->audio = c.audio;
        stream->video = c.video;
        stream->wrapper = c.wrapper;
        stream->trackThrows = c.trackThrows;
        adapter->requests.at(0).complete(stream);
        clock.pump();

        EXPECT_EQ(created->text(), invalidText);
        EXPECT_EQ(*log, (std::vector<QString>{"stop", "dispose"}));
        EXPECT_EQ(capture.state(), State::failed);
        // Tells this failed state from the permanent one: the release worked, so only the attempt
        // is lost, not the capture.
        EXPECT_FALSE(capture.isCleanupFailed());
    }
}

// A failed capture may be tried again; each attempt is a new generation.
TEST_F(CaptureTest, AFailedCreateCanBeRetried) {
    auto first = settle(capture.create());
    adapter->requests.at(0).completeError(std::make_exception_ptr(std::runtime_error("denied")));
    clock.pump();
    EXPECT_EQ(first->text(), creationText);
    EXPECT_EQ(capture.state(), State::failed);
    // The adapter failed without handing over a stream, so no stop or disposal may be attempted.
    EXPECT_TRUE(log->empty());

    auto second = settle(capture.create());
    EXPECT_EQ(capture.generation(), 2);
    // Index 1, because the retry must make a request of its own; the first one is already
    // completed and cannot be answered twice.
    deliver(1, native());
    EXPECT_EQ(second->text(), "ok");
    EXPECT_EQ(capture.state(), State::ready);
}

// Engine media that could not be freed: the capture is never used again.
TEST_F(CaptureTest, AFailedReleaseOfInvalidMediaEndsTheCaptureForGood) {
    auto created = settle(capture.create());
    auto stream = native();
    // One audio and one video track make the stream invalid. The stop then throws during its
    // release, so create reports the cleanup failure in place of the invalid media.
    stream->video = 1;
    stream->stopThrows = true;
    deliver(0, stream);

    EXPECT_EQ(created->text(), cleanupText);
    EXPECT_EQ(*log, (std::vector<QString>{"stop", "dispose"})) << "the stream is disposed after the failed stop";
    EXPECT_TRUE(capture.isCleanupFailed());
    EXPECT_EQ(capture.state(), State::failed);

    // Both calls repeat the stored cleanup failure. Create does not ask the adapter again and
    // dispose does not retry the release, so the counts stay at one request and two log entries,
    // yet dispose still moves the state to disposed.
    auto later = settle(capture.create());
    auto disposed = settle(capture.dispose());
    clock.pump();
    EXPECT_EQ(later->text(), cleanupText);
    EXPECT_EQ(disposed->text(), cleanupText);
    EXPECT_EQ(capture.state(), State::disposed);
    EXPECT_EQ(adapter->requests.size(), 1u);
    EXPECT_EQ(log->size(), 2u);
}

TEST_F(CaptureTest, DisposingAReadyCaptureReleasesItAndClosesTheHandle) {
    struct Case {
        const char* name;
        bool disposeThrows;
        QString dispose;
    };
    const std::vector<Case> cases = {{"released", false, "ok"}, {"release fails", true, cleanupText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = std::make_shared<FakeAdapter>();
        CallLocalAudioCapture capture(adapter);
        log->clear();

        auto created = settle(capture.create());
        auto stream = native();
        stream->disposeThrows = c.disposeThrows;
        adapter->requests.at(0).complete(stream);
        clock.pump();
        ASSERT_EQ(created->text(), "ok");
        // Keeps the handle beyond the dispose, as a caller would that still holds it when the
        // capture ends.
        const auto handle = *created->value;

        auto disposed = settle(capture.dispose());
        clock.pump();
        EXPECT_EQ(disposed->text(), c.dispose);
        EXPECT_EQ(*log, (std::vector<QString>{"stop", "dispose"}));
        EXPECT_EQ(capture.state(), State::disposed);
        // Holds in both cases: a release that fails must close the handle too.
        EXPECT_FALSE(handle->isValid());
        // Written as try and catch because the message is checked as well as the type; ADD_FAILURE
        // covers the path where nothing is thrown.
        try {
            handle->track();
            ADD_FAILURE() << "an invalidated handle gave its track";
        } catch (const CallLocalAudioCaptureFailure& failure) {
            EXPECT_EQ(QString::fromUtf8(failure.what()), closedText);
        }
        auto later = settle(capture.create());
        auto again = settle(capture.dispose());
        clock.pump();
        EXPECT_EQ(later->text(), disposedText);
        EXPECT_EQ(again->text(), c.dispose);
        EXPECT_EQ(log->size(), 2u) << "released once";
    }
}

// The microphone must not stay captured because its owner forgot to dispose it.
TEST_F(CaptureTest, ACaptureDestroyedWithoutDisposeStillReleasesItsStream) {
    // When ready, the capture holds a stream as it is destroyed. When creating, the stream arrives
    // only after the capture is gone, so the pending work must be able to release it without the
    // capture object.
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "ready" : "creating");
        auto adapter = std::make_shared<FakeAdapter>();
        std::shared_ptr<CallLocalAudioCaptureHandle> handle;
        {
            CallLocalAudioCapture capture(adapter);
            auto created = settle(capture.create());
            if (ready) {
                adapter->requests.at(0).complete(native());
                clock.pump();
                ASSERT_EQ(created->text(), "ok");
                handle = *created->value;
            }
            // Cleared just before the scope ends, so what the log holds later comes from the
            // destruction.
            log->clear();
        }
        if (!ready) adapter->requests.at(0).complete(native());
        // The log is read after the pump, so the release need not finish inside the destructor.
        clock.pump();
        EXPECT_EQ(*log, (std::vector<QString>{"stop", "dispose"}));
        // Null in the creating case, where no handle was ever given out.
        if (handle) {
            EXPECT_FALSE(handle->isValid());
        }
    }
}

TEST_F(CaptureTest, DisposingAnIdleCaptureEndsItAtOnce) {
    auto disposed = settle(capture.dispose());
    // With no request pending and no stream held there is nothing to wait for, so the state is
    // final before the clock is pumped.
    EXPECT_EQ(capture.state(), State::disposed);
    auto created = settle(capture.create());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(created->text(), disposedText);
    EXPECT_TRUE(adapter->requests.empty());
}

}  // namespace
}  // namespace trivalo::calls
