/*
 * Gives the call binding tests a fixture with a fake engine and a fake clock, makers for tracks,
 * senders, receivers and transceivers, and a way to observe futures. A typical test holds an
 * engine method, starts the work, watches its future, then answers the held call and reads the
 * result. The makers share the owner "pc1" unless a track is local, so objects made with defaults
 * fit together.
 */
#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "quorvel/media_stream.h"
#include "quorvel/rtp_objects.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace trivalo::calls {

// What a future came to: its value, or its failure as one comparable text.
template<class T>
struct Watched {
    bool done = false;
    // For void futures watch() sets this to true on success, so the value is truthy after a
    // success whether T is void or a type held in the optional.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    // Returns an empty text both while pending and after success, so check done to tell them
    // apart. The binding failure is caught first so that its toString() is used even if it is a
    // std::exception as well. An exception outside both handlers leaves this method.
    QString failure() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const CallPeerVideoMediaBindingFailure& failure) {
            return failure.toString();
        } catch (const std::exception& failure) {
            return QString::fromUtf8(failure.what());
        }
        return {};
    }
};

template<class T>
std::shared_ptr<Watched<T>> watch(const async::Future<T>& future) {
    auto watched = std::make_shared<Watched<T>>();
    if constexpr (std::is_void_v<T>) {
        // Capturing the shared pointer keeps the record alive until the future ends, whether or
        // not the test still holds it.
        future.then([watched] { watched->done = watched->value = true; },
                    [watched](std::exception_ptr error) {
                        watched->done = true;
                        watched->error = error;
                    });
    } else {
        future.then(
            [watched](const T& value) {
                watched->done = true;
                watched->value = value;
            },
            [watched](std::exception_ptr error) {
                watched->done = true;
                watched->error = error;
            });
    }
    return watched;
}

// Borrows the record's conversion, so a bare exception and a failed future give texts that can be
// compared directly.
inline QString textOf(std::exception_ptr error) {
    Watched<void> watched;
    watched.error = error;
    return watched.failure();
}

// A fake engine on a fake clock: nothing is answered until the test pumps.
class CallsBindingTest : public ::testing::Test {
protected:
    using Reply = quorvel::FakeQuorvelEngine::Reply;

    // GoogleTest calls this before the fixture is destroyed, so work still queued runs while the
    // clock and engine exist. A derived fixture that overrides it should call this one too.
    void TearDown() override { clock.pump(); }

    // The label comes from the id: "cam" gets "cam-label".
    static quorvel::MediaStreamTrackPtr engineTrack(const QString& id, const QString& kind = QStringLiteral("video"),
                                                     bool enabled = true, const QString& owner = QStringLiteral("pc1")) {
        return std::make_shared<quorvel::MediaStreamTrackNative>(id, id + QStringLiteral("-label"), kind, enabled,
                                                                 owner, quorvel::EncodableMap{});
    }

    // The track and its stream both carry the local owner tag in place of "pc1". With the default
    // id the stream is called "stream-cam".
    static QuorvelCallLocalVideoTrackPtr camera(const QString& id = QStringLiteral("cam"),
                                                const QString& kind = QStringLiteral("video"), bool enabled = true) {
        return std::make_shared<QuorvelCallLocalVideoTrack>(
            engineTrack(id, kind, enabled, quorvel::localOwnerTag),
            std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("stream-") + id, quorvel::localOwnerTag));
    }

    // Without a track argument the sender starts empty, as it is before a camera is attached.
    static std::shared_ptr<quorvel::RTCRtpSenderNative> sender(const QString& id = QStringLiteral("s1"),
                                                               quorvel::MediaStreamTrackPtr track = nullptr) {
        return std::make_shared<quorvel::RTCRtpSenderNative>(QStringLiteral("pc1"), id, std::move(track));
    }

    static std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver(const QString& id = QStringLiteral("r1"),
                                                                   const QString& trackId = QStringLiteral("rt1")) {
        return std::make_shared<quorvel::RTCRtpReceiverNative>(id, engineTrack(trackId));
    }

    // Default arguments are evaluated on each call, so two plain calls give different sender and
    // receiver objects that still share the ids "s1" and "r1". Pass own ids when a test needs to
    // tell them apart.
    static std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver(
        std::shared_ptr<quorvel::RTCRtpSenderNative> s = sender(),
        std::shared_ptr<quorvel::RTCRtpReceiverNative> r = receiver(), const QString& id = QStringLiteral("t1")) {
        return std::make_shared<quorvel::RTCRtpTransceiverNative>(QStringLiteral("pc1"), id, QStringLiteral("0"),
                                                                  std::move(s), std::move(r));
    }

    static Reply direction(const char* wire) { return Reply::success(quorvel::EncodableMap{{"result", wire}}); }

    std::size_t calls(const char* method) const { return engine.callCount(QString::fromLatin1(method)); }
    // Must come before the code that calls the method, since it scripts the reply; the call then
    // waits for answer().
    void hold(const char* method) { engine.script(QString::fromLatin1(method), Reply::held()); }
    // Pumps after replying, so what was waiting on the reply gets to run before this returns and
    // the test can check at once.
    void answer(const char* method, Reply reply = Reply::success()) {
        engine.answerHeld(QString::fromLatin1(method), std::move(reply));
        clock.pump();
    }

    // Declared before the engine, so the clock is destroyed after it.
    async::FakeClock clock;
    quorvel::FakeQuorvelEngine engine;
};

}  // namespace trivalo::calls
