/*
 * Wraps one engine peer connection so that its owner can use it from one thread while the engine
 * reports on its signaling thread. Requests go to the engine with a one-shot observer or callback,
 * and events come in through ConnectionObserver. Both turn what the engine hands them into values
 * or counted references and post them through one UiQueue, where they become signals, sink calls
 * or `done` callbacks. A closed flag, tested before a request reaches the engine, turns requests
 * away after `close`. Destruction shuts the queue, closes, releases the connection and then drops
 * what is still queued, in that order.
 */
#include "quorvel_engine/peer_connection.h"

#include "quorvel_engine/engine_conversions.h"
#include "quorvel_engine/engine_core.h"
#include "quorvel_engine/peer_connection_media.h"
#include "quorvel_engine/ui_queue.h"

#include "api/jsep.h"
#include "api/make_ref_counted.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"

#include <QCoreApplication>
#include <QUuid>

namespace trivalo::quorvel_engine {

namespace {

// Falls back to the name of the error type, such as "INVALID_STATE", when the engine gives no
// message. The `Done` callbacks read an empty text as success, so a failure must not arrive
// without a text.
QString errorText(const webrtc::RTCError& error) {
    const QString message = QString::fromUtf8(error.message());
    return message.isEmpty() ? QString::fromUtf8(webrtc::ToString(error.type())) : message;
}

// Every callback runs on the engine's signaling thread: it copies what it needs into values and
// posts them, and touches nothing of ours there.
class ConnectionObserver : public webrtc::PeerConnectionObserver {
public:
    ConnectionObserver(UiQueue queue, PeerConnection* owner) : _queue(std::move(queue)), _owner(owner) {}

    // The state becomes text here, on the signaling thread, and travels by value. `owner` is only
    // copied here; it is dereferenced when the task runs on the owner's thread.
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override {
        post([owner = _owner, text = signalingStateText(state)] { Q_EMIT owner->signalingStateChanged(text); });
    }
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override {
        post([owner = _owner, text = iceGatheringStateText(state)] { Q_EMIT owner->iceGatheringStateChanged(text); });
    }
    void OnStandardizedIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override {
        post([owner = _owner, text = iceConnectionStateText(state)] {
            Q_EMIT owner->iceConnectionStateChanged(text);
        });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override {
        post([owner = _owner, text = connectionStateText(state)] { Q_EMIT owner->connectionStateChanged(text); });
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
        // The candidate belongs to the engine and is valid only during this call, so it is
        // serialized at once. A null candidate, or one that cannot be written as text, produces no
        // signal.
        std::string line;
        if (candidate == nullptr || !candidate->ToString(&line)) return;
        IceCandidate value{fromEngine(line), fromEngine(candidate->sdp_mid()), candidate->sdp_mline_index()};
        post([owner = _owner, value = std::move(value)] { Q_EMIT owner->iceCandidateFound(value); });
    }
    void OnNegotiationNeededEvent(uint32_t) override {
        post([owner = _owner] { Q_EMIT owner->renegotiationNeeded(); });
    }
    // Without a sink a remote data channel is refused by dropping the only reference.
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
        // The sink is looked up inside the task, not here. A sink set after the engine reported
        // but before the task runs still gets the channel, and one cleared in between is not
        // called.
        post([owner = _owner, channel = std::move(channel)] {
            if (auto* sink = mediaSinkOf(owner)) sink->dataChannelOpened(channel);
        });
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override {
        post([owner = _owner, transceiver = std::move(transceiver)] {
            if (auto* sink = mediaSinkOf(owner)) sink->trackAdded(transceiver);
        });
    }
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override {
        post([owner = _owner, receiver = std::move(receiver)] {
            if (auto* sink = mediaSinkOf(owner)) sink->trackRemoved(receiver);
        });
    }

private:
    static PeerConnectionMediaSink* mediaSinkOf(PeerConnection* owner) { return owner->mediaSink(); }

    void post(std::function<void()> task) { _queue.post(std::move(task)); }

    UiQueue _queue;
    // Not owned. The observer is a member of the owner's Private, so it cannot keep the owner
    // alive; the tasks rely on the owner's destructor shutting the queue and removing posted
    // events.
    PeerConnection* _owner;
};

// Serves a single createOffer or createAnswer. Both outcomes move `_done` into the posted task, so
// an instance cannot be used for a second request.
class DescriptionObserver : public webrtc::CreateSessionDescriptionObserver {
public:
    DescriptionObserver(UiQueue queue, PeerConnection::DescriptionDone done)
        : _queue(std::move(queue)), _done(std::move(done)) {}

    void OnSuccess(webrtc::SessionDescriptionInterface* description) override {
        // The engine passes ownership of the raw pointer to this callback, so it is wrapped first
        // and freed on every way out.
        const std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
        std::string sdp;
        owned->ToString(&sdp);
        SessionDescription value{QString::fromUtf8(webrtc::SdpTypeToString(owned->GetType())), fromEngine(sdp)};
        _queue.post([done = std::move(_done), value = std::move(value)] { done(value, QString()); });
    }
    void OnFailure(webrtc::RTCError error) override {
        _queue.post([done = std::move(_done), text = errorText(error)] { done(std::nullopt, text); });
    }

private:
    UiQueue _queue;
    PeerConnection::DescriptionDone _done;
};

// The answer to setting a local or a remote description: both observers only report an error.
template <typename Interface>
class DescriptionSetObserver : public Interface {
public:
    DescriptionSetObserver(UiQueue queue, PeerConnection::Done done) : _queue(std::move(queue)), _done(std::move(done)) {}

protected:
    // Shared end of both setters: an ok error becomes the empty text that `Done` takes as success.
    // `_done` is moved out, so this may run once per observer.
    void complete(const webrtc::RTCError& error) {
        QString text = error.ok() ? QString() : errorText(error);
        _queue.post([done = std::move(_done), text = std::move(text)] { done(text); });
    }

private:
    UiQueue _queue;
    PeerConnection::Done _done;
};

class LocalDescriptionObserver : public DescriptionSetObserver<webrtc::SetLocalDescriptionObserverInterface> {
public:
    using DescriptionSetObserver::DescriptionSetObserver;
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { complete(error); }
};

class RemoteDescriptionObserver : public DescriptionSetObserver<webrtc::SetRemoteDescriptionObserverInterface> {
public:
    using DescriptionSetObserver::DescriptionSetObserver;
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { complete(error); }
};

const QString kClosedText = QStringLiteral("The peer connection is closed.");

}  // namespace

struct PeerConnection::Private {
    // `observer` is built from the member `queue` and therefore depends on `queue` being declared
    // before it. Reordering the members would hand it an unconstructed queue.
    Private(std::shared_ptr<EngineCore> core, PeerConnection* owner)
        : core(std::move(core)), queue(owner), observer(queue, owner) {}

    // Declared first, released last: the threads run until the connection is gone.
    std::shared_ptr<EngineCore> core;
    UiQueue queue;
    // Outlives `connection`: the engine calls it until Close returns.
    ConnectionObserver observer;
    // Set once by the constructor and kept after `close`, so it is non-null from a successful
    // construction until the destructor releases it. Being closed is told by `closed`, not by this
    // pointer.
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool closed = false;
    // Not owned; whoever sets it has to clear it before it goes away.
    PeerConnectionMediaSink* mediaSink = nullptr;
};

PeerConnection::PeerConnection(std::shared_ptr<EngineCore> core, const PeerConnectionConfiguration& configuration)
    : _d(std::make_unique<Private>(std::move(core), this)) {
    // The engine keeps the bare observer pointer from here on, which is why the observer lives in
    // Private next to the connection and is declared before it.
    auto created = _d->core->factory->CreatePeerConnectionOrError(toEngine(configuration),
                                                                  webrtc::PeerConnectionDependencies(&_d->observer));
    // Throwing here means ~PeerConnection does not run, only the members are unwound, so `close`
    // does not meet a null connection.
    if (!created.ok()) throw EngineException(errorText(created.error()));
    _d->connection = created.MoveValue();
}

PeerConnection::~PeerConnection() {
    // The queue is shut before closing, so whatever the engine reports while it closes meets a
    // queue that is already shut.
    _d->queue.shut();
    close();
    // The engine releases the connection on its signaling thread before this returns.
    _d->connection = nullptr;
    // Reports still queued hold engine objects, which are released on the engine's threads. Qt
    // would drop them only after `_d` is gone, and with it perhaps the last hold on those threads.
    QCoreApplication::removePostedEvents(this);
}

QString PeerConnection::id() const { return _d->id; }

void PeerConnection::addTransceiver(MediaKind kind, TransceiverDirection direction) {
    if (_d->closed) throw EngineException(kClosedText);
    webrtc::RtpTransceiverInit init;
    init.direction = toEngine(direction);
    auto added = _d->connection->AddTransceiver(toEngine(kind), init);
    if (!added.ok()) throw EngineException(errorText(added.error()));
}

void PeerConnection::addAudioTrack(const QString& streamId) {
    if (_d->closed) throw EngineException(kClosedText);
    auto& factory = _d->core->factory;
    const auto source = factory->CreateAudioSource(_d->core->captureAudioOptions());
    // The track gets a fresh random id on each call, so two calls add two separate tracks, even
    // for the same stream.
    const auto track = factory->CreateAudioTrack(toEngine(QUuid::createUuid().toString(QUuid::WithoutBraces)), source.get());
    if (!track) throw EngineException(QStringLiteral("The engine could not create an audio track."));
    // The connection takes its own reference to the track, and the track one to its source, so
    // both outlive these locals. If adding fails, the locals are the last holders and both are
    // released.
    auto added = _d->connection->AddTrack(track, {toEngine(streamId)});
    if (!added.ok()) throw EngineException(errorText(added.error()));
}

void PeerConnection::createOffer(DescriptionDone done) { createDescription(true, std::move(done)); }

void PeerConnection::createAnswer(DescriptionDone done) { createDescription(false, std::move(done)); }

void PeerConnection::createDescription(bool offer, DescriptionDone done) {
    if (_d->closed) {
        // Even this refusal is posted, so `done` does not run inside the caller's own createOffer
        // or createAnswer call.
        _d->queue.post([done = std::move(done)] { done(std::nullopt, kClosedText); });
        return;
    }
    // Reference counted because the engine answers after this method has returned: it takes its
    // own reference to the observer, and the local one ends here.
    auto observer = rtc::make_ref_counted<DescriptionObserver>(_d->queue, std::move(done));
    const webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
    if (offer) {
        _d->connection->CreateOffer(observer.get(), options);
    } else {
        _d->connection->CreateAnswer(observer.get(), options);
    }
}

namespace {

// The description the engine would take, or the reason it cannot.
std::unique_ptr<webrtc::SessionDescriptionInterface> parseDescription(const SessionDescription& description,
                                                                      QString* failure) {
    const auto type = webrtc::SdpTypeFromString(toEngine(description.type));
    // The engine's parser knows the four type words listed in the header. Anything else, such as
    // "Offer" with a capital, ends here with the word quoted in the failure.
    if (!type) {
        *failure = QStringLiteral("Unknown session description type: %1").arg(description.type);
        return nullptr;
    }
    webrtc::SdpParseError parseError;
    auto parsed = webrtc::CreateSessionDescription(*type, toEngine(description.sdp), &parseError);
    if (!parsed) *failure = fromEngine(parseError.description);
    return parsed;
}

}  // namespace

void PeerConnection::setLocalDescription(const SessionDescription& description, Done done) {
    // An empty `failure` doubles as "not refused yet": a closed connection fills it, parsing is
    // skipped and `parsed` stays null, so both kinds of refusal share the branch below.
    QString failure = _d->closed ? kClosedText : QString();
    auto parsed = failure.isEmpty() ? parseDescription(description, &failure) : nullptr;
    if (!parsed) {
        // Answers always arrive queued, also when we refuse at once.
        _d->queue.post([done = std::move(done), failure] { done(failure); });
        return;
    }
    // Ownership of the parsed description moves to the engine, and the answer comes back through
    // the observer to the same queue as the connection's events.
    _d->connection->SetLocalDescription(std::move(parsed),
                                        rtc::make_ref_counted<LocalDescriptionObserver>(_d->queue, std::move(done)));
}

void PeerConnection::setRemoteDescription(const SessionDescription& description, Done done) {
    QString failure = _d->closed ? kClosedText : QString();
    auto parsed = failure.isEmpty() ? parseDescription(description, &failure) : nullptr;
    if (!parsed) {
        _d->queue.post([done = std::move(done), failure] { done(failure); });
        return;
    }
    _d->connection->SetRemoteDescription(std::move(parsed),
                                         rtc::make_ref_counted<RemoteDescriptionObserver>(_d->queue, std::move(done)));
}

void PeerConnection::addIceCandidate(const IceCandidate& candidate, Done done) {
    webrtc::SdpParseError parseError;
    std::unique_ptr<webrtc::IceCandidateInterface> parsed;
    QString failure = _d->closed ? kClosedText : QString();
    if (failure.isEmpty()) {
        // CreateIceCandidate returns a raw pointer that the caller owns, or null with the reason
        // in `parseError`; `reset` takes it over in either case.
        parsed.reset(webrtc::CreateIceCandidate(toEngine(candidate.sdpMid), candidate.sdpMLineIndex,
                                                toEngine(candidate.candidate), &parseError));
        if (!parsed) failure = fromEngine(parseError.description);
    }
    if (!parsed) {
        _d->queue.post([done = std::move(done), failure] { done(failure); });
        return;
    }
    // The engine answers on its signaling thread.
    _d->connection->AddIceCandidate(std::move(parsed), [queue = _d->queue, done = std::move(done)](webrtc::RTCError error) mutable {
        // The error is turned into text on the signaling thread, so the posted task carries only
        // values. The lambda is mutable because it moves `done` out, which suits a callback that
        // runs once.
        QString text = error.ok() ? QString() : errorText(error);
        queue.post([done = std::move(done), text = std::move(text)] { done(text); });
    });
}

void PeerConnection::close() {
    if (_d->closed) return;
    // Set before the engine call, so the engine's Close is reached once however often this runs,
    // including the call from the destructor.
    _d->closed = true;
    _d->connection->Close();
}

bool PeerConnection::isClosed() const { return _d->closed; }

// Still returns the connection after `close`; callers that must not touch a closed one have to ask
// `isClosed` first.
webrtc::PeerConnectionInterface* PeerConnection::engineConnection() const { return _d->connection.get(); }

// The reference lives as long as this object. Observers that may outlast a call take a copy
// instead.
const UiQueue& PeerConnection::queue() const { return _d->queue; }

void PeerConnection::setMediaSink(PeerConnectionMediaSink* sink) { _d->mediaSink = sink; }

PeerConnectionMediaSink* PeerConnection::mediaSink() const { return _d->mediaSink; }

}  // namespace trivalo::quorvel_engine
