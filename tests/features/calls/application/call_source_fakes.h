/*
 * Lets a test run a DirectCallController with no backend and no socket. The JSON builders and the
 * session builder describe one accepted call, so an event and the repository's answer can carry
 * the same record. ControllerRig ties the parts together: a test sets the repository's active call
 * and the transport's media state, calls start(), and then adds JSON to the invited or updated
 * stream. Time and queued work come from the rig's fake clock, which start() pumps once.
 */
#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/data/direct_call_repository.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/fake_clock.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls::testing {

// The user `me` is the caller in the record below, so sessions read from it are outgoing calls.
inline const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString peer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
inline const QString callId = QStringLiteral("cccccccccccccccccccccccc");

// The backend's record of the test's call, accepted, at `revision`.
inline Json acceptedCallJson(std::int64_t revision, DirectCallKind kind = DirectCallKind::voice) {
    // The times fit together: ringing starts at 10:00:00, the call is accepted at 10:00:05, and
    // the ring would have expired at 10:00:45.
    return Json{{"callId", callId.toStdString()},
                {"callerUserId", me.toStdString()},
                {"calleeUserId", peer.toStdString()},
                {"kind", toWire(kind).toStdString()},
                {"status", "accepted"},
                {"revision", revision},
                {"createdAt", "2026-01-01T10:00:00Z"},
                {"ringingAt", "2026-01-01T10:00:00Z"},
                {"ringExpiresAt", "2026-01-01T10:00:45Z"},
                {"acceptedAt", "2026-01-01T10:00:05Z"}};
}

inline DirectCallSession acceptedCall(std::int64_t revision, DirectCallKind kind = DirectCallKind::voice) {
    // Parsed from the JSON rather than filled in by hand, so a session and an event built with the
    // same revision and kind come from the same record.
    return DirectCallSession::fromJson(acceptedCallJson(revision, kind), me);
}

// A "call:updated" envelope around the record.
inline Json callEvent(const Json& call) {
    // The envelope is constant: two events differ only in the record they carry, not in their
    // eventId.
    return Json{{"eventId", "ev-1"}, {"occurredAt", "2026-01-01T10:00:06Z"}, {"call", call}};
}

inline DirectCallMediaState audioMedia() {
    DirectCallMediaState media;
    media.callId = callId;
    media.mediaMode = DirectCallMediaMode::audio;
    media.mediaRevision = 1;
    media.appliedMediaRevision = 1;
    return media;
}

// The active call the backend answers with; every change of a call is refused.
class ScriptedCallRepository final : public DirectCallRepository {
public:
    // Copied at each read, so a test can change it between reads. Empty means the backend reports
    // no active call.
    std::optional<DirectCallSession> active;
    // Counts both getActiveCall and enqueueActiveCall, since both go through read().
    int activeReads = 0;
    // The callee and kind of every call asked for.
    std::vector<std::pair<QString, DirectCallKind>> created;
    // The id of every call asked to end.
    std::vector<QString> ended;

    QCoro::Task<DirectCallSession> createCall(QString callee, QString, QString, DirectCallKind kind) override {
        created.emplace_back(callee, kind);
        return refused();
    }
    QCoro::Task<DirectCallSession> acceptCall(QString, QString) override { return refused(); }
    QCoro::Task<DirectCallSession> declineCall(QString, QString) override { return refused(); }
    QCoro::Task<DirectCallSession> cancelCall(QString, QString) override { return refused(); }
    // The parameter hides the namespace's callId constant, so the id recorded is the one the
    // controller asked for.
    QCoro::Task<DirectCallSession> endCall(QString callId, QString) override {
        ended.push_back(callId);
        return refused();
    }
    QCoro::Task<std::optional<DirectCallSession>> getActiveCall(QString) override { return read(); }
    // The ownership predicate is ignored here: a queued read is answered even when its owner has
    // moved on.
    QCoro::Task<std::optional<DirectCallSession>> enqueueActiveCall(QString, std::function<bool()>) override {
        return read();
    }

private:
    QCoro::Task<std::optional<DirectCallSession>> read() {
        ++activeReads;
        // A copy: the task's promise moves from an lvalue handed to co_return.
        std::optional<DirectCallSession> answer = active;
        co_return answer;
    }
    static QCoro::Task<DirectCallSession> refused() {
        throw DirectCallException(DirectCallErrorKind::network, QStringLiteral("Unable to reach the API."));
        // Unreachable, but it makes the function a coroutine. Without it the throw would leave the
        // call itself instead of being stored in the task and rethrown at co_await.
        co_return DirectCallSession{};
    }
};

// Answers "call:media:get" with the media state it holds; the test adds state events and connects.
class ScriptedMediaTransport final : public CallMediaRealtimeTransport {
public:
    // While this is empty, each request fails as an acknowledgement timeout.
    std::optional<DirectCallMediaState> state;

    // Neither the event name nor the payload is looked at, so a test that cares what was sent
    // needs another transport.
    async::Future<Json> emitWithAck(const QString&, Json) override {
        if (!state) {
            return async::Future<Json>::failed(std::make_exception_ptr(conversations::RealtimeAckTimeoutException()));
        }
        return async::Future<Json>::ready(Json{{"ok", true}, {"state", state->toJson()}});
    }
    async::Stream<RealtimeSignal> connected() const override { return connects.stream(); }
    async::Stream<Json> mediaStateEvents() const override { return states.stream(); }

    async::StreamController<RealtimeSignal> connects;
    async::StreamController<Json> states;
};

// A realtime connection that never opens a socket.
inline std::shared_ptr<conversations::RemoteRealtimeDataSource> idleRealtime(async::Clock& clock) {
    conversations::RemoteRealtimeDataSource::Dependencies d;
    d.socketUrl = QStringLiteral("ws://realtime.test/");
    // Only the address is kept here, so the clock must outlive the data source.
    d.clock = &clock;
    d.socketFactory = [](const QString&, const Json&) { return std::unique_ptr<conversations::RealtimeSocket>(); };
    return std::make_shared<conversations::RemoteRealtimeDataSource>(std::move(d));
}

// One controller over the scripted repository and the test's call event streams.
struct ControllerRig {
    // Members are destroyed in reverse order, so the controller goes first, while the clock and
    // the streams it was given still exist.
    async::FakeClock clock;
    async::StreamController<Json> invited;
    async::StreamController<Json> updated;
    std::shared_ptr<ScriptedCallRepository> repository = std::make_shared<ScriptedCallRepository>();
    std::shared_ptr<ScriptedMediaTransport> media = std::make_shared<ScriptedMediaTransport>();
    std::unique_ptr<DirectCallController> controller;

    // Set repository->active and media->state before this call if the first read is to see them. A
    // second call replaces the controller, and a reference returned earlier then dangles.
    DirectCallController& start(bool withMedia = false) {
        controller = std::make_unique<DirectCallController>(DirectCallController::Dependencies{
            .currentUserId = me,
            .sessionGeneration = 7,
            .repository = repository,
            .callInvitedEvents = invited.stream(),
            .callUpdatedEvents = updated.stream(),
            .mediaClient = withMedia ? std::make_shared<CallMediaRealtimeClient>(media) : nullptr,
            .clientCallIdGenerator = [] { return QStringLiteral("call-00000000000000000000000000000000"); },
            .sessionIsCurrent = [] { return true; },
            .backgroundRingingPoll = true,
            .clock = &clock,
        });
        // Both handlers do nothing, so a failed first read is not reported here; a test sees it
        // through the controller's state.
        controller->initialize().then([](DirectCallRevalidationResult) {}, [](std::exception_ptr) {});
        clock.pump();
        return *controller;
    }
};

}  // namespace trivalo::calls::testing
