/*
 * Leaves the timing and outcome of peer connection calls to the test. The handle's asynchronous
 * operations pass through one private helper, which logs the name, looks up the scripted reply and
 * settles, throws or parks a closure for answer() to run later. The factory offers the same four
 * outcomes for creating a handle. Scripts are read at the moment of the call, so they must be set
 * beforehand. The three streams write their cancels into the handle's log, which puts calls and
 * cancels in one sequence.
 */
#pragma once

// A scripted peer connection handle and factory for the engine's tests. Every operation is logged
// by name; its reply is, per operation, a success (the default), a failure, a held reply the test
// answers later, or a synchronous throw. The handle's three streams are controllers the test feeds;
// their subscriptions can be made to throw on cancel.

#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_peer_video_media_binding.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace trivalo::calls::testing {

// The modes fail and throwAtCall test different paths: the first returns a future that ends in an
// error, the second throws before the caller has a future at all. With hold, the call stays open
// until answer().
enum class Reply { succeed, fail, hold, throwAtCall };

// The handle's own error: the engine must never pass it on.
class HandleError : public Exception {
public:
    // The text is distinctive, so a test can search what the engine reports for it and notice a
    // leak.
    HandleError() : Exception(QStringLiteral("handle error with secret detail")) {}
};

// A stream whose subscriptions log their cancel and may throw from it.
template<class T>
class LoggedStream final : public async::StreamSource<T>, public std::enable_shared_from_this<LoggedStream<T>> {
public:
    // The log is kept by reference, so its owner must outlive this stream and any subscription
    // that may still be cancelled.
    LoggedStream(QString name, QStringList& log) : name(std::move(name)), _log(log) {}

    // Subscribes to the inner controller and wraps that subscription, so that a cancel passes
    // through Core. The source must be owned by a shared_ptr, because shared_from_this() throws
    // otherwise.
    async::StreamSubscription listen(async::StreamHandlers<T> handlers) override {
        auto inner = controller.stream().listen(std::move(handlers.onData), std::move(handlers.onError),
                                                std::move(handlers.onDone));
        // Counts subscriptions ever made; a cancel does not lower it.
        ++listeners;
        return async::StreamSubscription(std::make_shared<Core>(this->shared_from_this(), inner));
    }

    async::Stream<T> stream() { return async::Stream<T>(this->shared_from_this()); }

    const QString name;
    async::StreamController<T> controller;
    bool throwOnCancel = false;
    int listeners = 0;

private:
    // Holds the stream strongly, so its name and its throwOnCancel flag can still be read after
    // the test has let go of the stream.
    struct Core final : async::SubscriptionCore {
        Core(std::shared_ptr<LoggedStream> owner, async::StreamSubscription inner)
            : owner(std::move(owner)), inner(std::move(inner)) {}
        void cancel() override {
            // The inner subscription is cancelled first, so events have stopped even when this
            // call goes on to throw.
            inner.cancel();
            if (cancelled) return;
            // Set before the throw, so that a second cancel() returns quietly: one log line and at
            // most one exception per subscription.
            cancelled = true;
            owner->_log << QStringLiteral("cancel ") + owner->name;
            if (owner->throwOnCancel) throw std::runtime_error("cancel failed");
        }
        bool isActive() const override { return inner.isActive(); }
        std::shared_ptr<LoggedStream> owner;
        async::StreamSubscription inner;
        bool cancelled = false;
    };

    QStringList& _log;
};

// A binding that does nothing; it stands for "some binding object" where only identity matters.
class NoBinding final : public CallPeerVideoMediaBinding {
public:
    CallPeerVideoMediaBindingOrigin origin() const override { return CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver; }
    // Already complete, so code that waits for it goes on without help from the test.
    async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection) override { return async::Future<void>::ready(); }
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() override {
        return async::Future<std::optional<CallPeerVideoMediaDirection>>::ready(std::nullopt);
    }
    async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() override {
        return async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>>::ready(nullptr);
    }
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const override { return nullptr; }
    // Offers no capability, so this binding cannot stand in where a track change is tested.
    std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const override {
        return nullptr;
    }
    void invalidate() override {}
};

// The public fields are both script and record: a test sets replies and the values to hand out,
// then reads log, closed and boundToken.
class FakePeerConnectionHandle : public CallRelayOnlyPeerConnectionHandle {
public:
    FakePeerConnectionHandle()
        : audio(std::make_shared<LoggedStream<CallPeerRemoteAudioTrackEvent>>(QStringLiteral("remoteAudio"), log)),
          video(std::make_shared<LoggedStream<CallPeerRemoteVideoTrackEvent>>(QStringLiteral("remoteVideo"), log)),
          states(std::make_shared<LoggedStream<CallPeerConnectionTransportState>>(QStringLiteral("connectionStates"),
                                                                                   log)) {}

    // ---- Scripting ----
    std::map<QString, Reply> replies;
    // Declared before the streams, which are given a reference to it in the constructor. Operation
    // names and entries such as "cancel remoteAudio" share this list, so their relative order can
    // be checked.
    QStringList log;
    std::shared_ptr<LoggedStream<CallPeerRemoteAudioTrackEvent>> audio;
    std::shared_ptr<LoggedStream<CallPeerRemoteVideoTrackEvent>> video;
    std::shared_ptr<LoggedStream<CallPeerConnectionTransportState>> states;

    // Answers the oldest held call of `operation`; false when none is held.
    bool answer(const QString& operation, bool succeed = true) {
        auto found = _held.find(operation);
        if (found == _held.end() || found->second.empty()) return false;
        // The closure leaves the queue before it runs. Settling may make the engine call the same
        // operation again, and that new held call must not be mistaken for this one.
        auto settle = std::move(found->second.front());
        found->second.pop_front();
        settle(succeed);
        return true;
    }
    int heldCount(const QString& operation) const {
        auto found = _held.find(operation);
        // A queue that has been emptied stays in the map, so zero covers both never held and fully
        // answered.
        return found == _held.end() ? 0 : int(found->second.size());
    }
    // Matches whole entries: prepareInitialVideoReception has to be counted with its suffix, such
    // as "(true)".
    int calls(const QString& operation) const { return int(log.count(operation)); }

    std::shared_ptr<CallPeerHandleLifetimeToken> boundToken;
    // Binding returns nothing and does not go through reply(), so it has this switch of its own
    // instead of an entry in replies.
    bool bindThrows = false;
    bool closed = false;
    // Serves two operations: it is the current binding and also what arming the expectation
    // delivers.
    std::shared_ptr<CallPeerVideoMediaBinding> binding;
    std::shared_ptr<CallPeerConnectionSenderReference> sender;
    std::shared_ptr<CallPeerConnectionTransceiverReference> transceiver;
    // While empty, the handle reports notReady.
    std::optional<CallPeerLocalVideoSenderMutationSelection> selection;
    // An empty value is delivered as a successful reading without an answer, which differs from a
    // read scripted to fail.
    std::optional<bool> inboundMedia = true;

    // ---- CallPeerConnectionHandle ----
    async::Future<CallSessionDescription> createOffer() override {
        return reply<CallSessionDescription>(QStringLiteral("createOffer"),
                                             CallSessionDescription(CallSessionDescriptionType::offer, "offer"));
    }
    async::Future<CallSessionDescription> createAnswer() override {
        return reply<CallSessionDescription>(QStringLiteral("createAnswer"),
                                             CallSessionDescription(CallSessionDescriptionType::answer, "answer"));
    }
    async::Future<void> setLocalDescription(const CallSessionDescription&) override {
        return reply<void>(QStringLiteral("setLocalDescription"));
    }
    async::Future<void> setRemoteDescription(const CallSessionDescription&) override {
        return reply<void>(QStringLiteral("setRemoteDescription"));
    }
    async::Future<void> addRemoteCandidate(const CallIceCandidate&) override {
        return reply<void>(QStringLiteral("addRemoteCandidate"));
    }
    async::Future<void> restartIce() override { return reply<void>(QStringLiteral("restartIce")); }
    async::Future<void> ensureTransportBootstrap() override {
        return reply<void>(QStringLiteral("ensureTransportBootstrap"));
    }
    async::Future<void> attachLocalAudio(std::shared_ptr<QuorvelCallLocalAudioTrack>) override {
        return reply<void>(QStringLiteral("attachLocalAudio"));
    }
    async::Future<void> attachLocalVideo(std::shared_ptr<QuorvelCallLocalVideoTrack>) override {
        return reply<void>(QStringLiteral("attachLocalVideo"));
    }
    async::Future<void> prepareInitialVideoReception(bool addReceiveOnlyTransceiver) override {
        // The argument is part of the operation's name, so each variant is scripted, held and
        // counted separately. An entry without the suffix in replies would match neither.
        return reply<void>(addReceiveOnlyTransceiver ? QStringLiteral("prepareInitialVideoReception(true)")
                                                     : QStringLiteral("prepareInitialVideoReception(false)"));
    }
    async::Future<void> prepareVideoTransceiverCapability() override {
        return reply<void>(QStringLiteral("prepareVideoTransceiverCapability"));
    }
    async::Future<std::shared_ptr<CallPeerVideoMediaBinding>> armIncomingVideoMediaBindingExpectation() override {
        // The binding is copied into the reply at the call, so assigning the field later does not
        // change a reply already held.
        return reply<std::shared_ptr<CallPeerVideoMediaBinding>>(QStringLiteral("armIncomingVideoMediaBindingExpectation"),
                                                                 binding);
    }
    async::Stream<CallPeerRemoteAudioTrackEvent> remoteAudioTracks() override { return audio->stream(); }
    async::Stream<CallPeerRemoteVideoTrackEvent> remoteVideoTracks() override { return video->stream(); }
    async::Stream<CallPeerConnectionTransportState> connectionStates() override { return states->stream(); }
    async::Future<void> close() override {
        // Set before the reply is chosen, so isClosed() is true even when the close fails, throws
        // or is still held.
        closed = true;
        return reply<void>(QStringLiteral("close"));
    }

    // ---- Relay-only ----
    bool isClosed() const override { return closed; }
    std::shared_ptr<CallPeerVideoMediaBinding> videoMediaBinding() const override { return binding; }
    std::shared_ptr<CallPeerConnectionSenderReference> videoSenderReference() const override { return sender; }
    std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const override {
        return transceiver;
    }
    CallPeerLocalVideoSenderMutationSelection currentLocalVideoSenderMutation() const override {
        return selection ? *selection : CallPeerLocalVideoSenderMutationSelection::notReady();
    }
    void bindLocalVideoSenderMutationLifetime(std::shared_ptr<CallPeerHandleLifetimeToken> token) override {
        // Logged before the possible throw, so a failed attempt is counted too. In that case
        // boundToken keeps its earlier value.
        log << QStringLiteral("bindLocalVideoSenderMutationLifetime");
        if (bindThrows) throw HandleError();
        boundToken = std::move(token);
    }
    async::Future<void> disposeLocalVideoSenderMutations() override {
        return reply<void>(QStringLiteral("disposeLocalVideoSenderMutations"));
    }
    void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() override {
        // Returns nothing and is not scripted: the log entry is its whole effect.
        log << QStringLiteral("invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure");
    }
    async::Future<std::optional<bool>> readInboundMedia() override {
        return reply<std::optional<bool>>(QStringLiteral("readInboundMedia"), inboundMedia);
    }

private:
    // The value pack is empty for void operations and holds the one result otherwise, so a single
    // helper serves both kinds.
    template<class T, class... Value>
    async::Future<T> reply(const QString& operation, Value... value) {
        // Logged ahead of the mode, so calls that fail, throw or are held count in calls() as
        // well.
        log << operation;
        // The mode is fixed here: changing replies afterwards affects later calls, not one already
        // held.
        const auto found = replies.find(operation);
        const Reply mode = found == replies.end() ? Reply::succeed : found->second;
        switch (mode) {
        case Reply::succeed:
            return async::Future<T>::ready(value...);
        case Reply::fail:
            return async::Future<T>::failed(std::make_exception_ptr(HandleError()));
        case Reply::throwAtCall:
            throw HandleError();
        case Reply::hold:
            break;
        }
        async::Completer<T> completer;
        // The closure keeps copies of the completer and of the value, and the future returned
        // below is settled through that copy. Calls of one operation queue in order, so answer()
        // releases the oldest first.
        _held[operation].push_back([completer, value...](bool succeed) mutable {
            if (!succeed) {
                completer.completeError(std::make_exception_ptr(HandleError()));
            } else if constexpr (std::is_void_v<T>) {
                completer.complete();
            } else {
                completer.complete(value...);
            }
        });
        return completer.future();
    }

    // One queue per operation name, so answering one operation leaves the held calls of others
    // alone, whatever order they were made in.
    std::map<QString, std::deque<std::function<void(bool)>>> _held;
};

// A handle without the relay-only operations, forwarding to a fake one.
class PlainPeerConnectionHandle final : public CallPeerConnectionHandle {
public:
    // Shares the inner fake instead of copying it, so a test scripts and inspects that fake while
    // the engine sees a handle of the plain type.
    explicit PlainPeerConnectionHandle(std::shared_ptr<FakePeerConnectionHandle> inner) : inner(std::move(inner)) {}
    std::shared_ptr<FakePeerConnectionHandle> inner;

    async::Future<CallSessionDescription> createOffer() override { return inner->createOffer(); }
    async::Future<CallSessionDescription> createAnswer() override { return inner->createAnswer(); }
    async::Future<void> setLocalDescription(const CallSessionDescription& d) override {
        return inner->setLocalDescription(d);
    }
    async::Future<void> setRemoteDescription(const CallSessionDescription& d) override {
        return inner->setRemoteDescription(d);
    }
    async::Future<void> addRemoteCandidate(const CallIceCandidate& c) override { return inner->addRemoteCandidate(c); }
    async::Future<void> restartIce() override { return inner->restartIce(); }
    async::Future<void> ensureTransportBootstrap() override { return inner->ensureTransportBootstrap(); }
    async::Future<void> attachLocalAudio(std::shared_ptr<QuorvelCallLocalAudioTrack> t) override {
        return inner->attachLocalAudio(std::move(t));
    }
    async::Future<void> attachLocalVideo(std::shared_ptr<QuorvelCallLocalVideoTrack> t) override {
        return inner->attachLocalVideo(std::move(t));
    }
    async::Future<void> prepareInitialVideoReception(bool add) override {
        return inner->prepareInitialVideoReception(add);
    }
    async::Future<void> prepareVideoTransceiverCapability() override {
        return inner->prepareVideoTransceiverCapability();
    }
    async::Future<std::shared_ptr<CallPeerVideoMediaBinding>> armIncomingVideoMediaBindingExpectation() override {
        return inner->armIncomingVideoMediaBindingExpectation();
    }
    async::Stream<CallPeerRemoteAudioTrackEvent> remoteAudioTracks() override { return inner->remoteAudioTracks(); }
    async::Stream<CallPeerRemoteVideoTrackEvent> remoteVideoTracks() override { return inner->remoteVideoTracks(); }
    async::Stream<CallPeerConnectionTransportState> connectionStates() override { return inner->connectionStates(); }
    async::Future<void> close() override { return inner->close(); }
};

class FakePeerConnectionFactory final : public CallPeerConnectionFactory {
public:
    // Each create() hands out the next of these (a new fake when none is queued).
    std::deque<std::shared_ptr<CallPeerConnectionHandle>> handles;
    // One mode for creations until the test changes it, unlike the handle's scripts, which are
    // kept per operation.
    Reply reply = Reply::succeed;
    int creations = 0;
    // Holds the latest configuration only, whereas iceCallbacks keeps one entry per creation.
    std::optional<CallRelayPeerConnectionConfiguration> lastConfiguration;
    std::vector<CallLocalIceCallback> iceCallbacks;
    std::deque<std::function<void(bool)>> held;

    // Records the call and takes the handle before looking at the mode, so a creation that fails
    // or throws still uses up a queued handle. After one failed create() with an empty queue,
    // creations is 1, and made and iceCallbacks have one entry each.
    async::Future<std::shared_ptr<CallPeerConnectionHandle>> create(
        const CallRelayPeerConnectionConfiguration& configuration, CallLocalIceCallback onLocalIce) override {
        ++creations;
        lastConfiguration = configuration;
        // Added once per creation, as made is, so the same index in both lists belongs to the same
        // call.
        iceCallbacks.push_back(std::move(onLocalIce));
        std::shared_ptr<CallPeerConnectionHandle> handle;
        if (!handles.empty()) {
            handle = handles.front();
            handles.pop_front();
        } else {
            handle = std::make_shared<FakePeerConnectionHandle>();
        }
        made.push_back(handle);
        using Result = async::Future<std::shared_ptr<CallPeerConnectionHandle>>;
        switch (reply) {
        case Reply::succeed: return Result::ready(handle);
        case Reply::fail: return Result::failed(std::make_exception_ptr(HandleError()));
        case Reply::throwAtCall: throw HandleError();
        case Reply::hold: break;
        }
        async::Completer<std::shared_ptr<CallPeerConnectionHandle>> completer;
        // The handle was chosen at the call, so later changes to the queue do not affect what this
        // creation delivers.
        held.push_back([completer, handle](bool succeed) mutable {
            if (succeed) {
                completer.complete(handle);
            } else {
                completer.completeError(std::make_exception_ptr(HandleError()));
            }
        });
        return completer.future();
    }

    // Settles the oldest held creation and returns false when there is none. The entry is removed
    // before it runs, so a creation started from the continuation queues up cleanly behind the
    // rest.
    bool answer(bool succeed = true) {
        if (held.empty()) return false;
        auto settle = std::move(held.front());
        held.pop_front();
        settle(succeed);
        return true;
    }

    // Keeps the handles alive and within reach, including those whose creation failed or is still
    // held. They have the base type, so a default fake must be cast before it can be scripted.
    std::vector<std::shared_ptr<CallPeerConnectionHandle>> made;
};

}  // namespace trivalo::calls::testing
