/*
 * Creates relay-only peer connections and wraps each in a handle that turns engine callbacks into
 * app events and app calls into engine calls. The factory builds the configuration, awaits the
 * engine and installs the callbacks before it gives out the handle. Public methods check the state
 * at once and leave the waiting to static coroutines. Voice calls take video through one binding,
 * armed or prepared beforehand; video calls keep an initial sender instead. Once close() sets the
 * closed flag, engine events no longer reach the app and closeOf releases what is held in a fixed
 * order.
 */
#include "features/calls/data/quorvel_call_peer_connection_factory.h"

#include "core/async/async_errors.h"
#include "core/async/stream.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_transport_stats_report.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_peer_video_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace trivalo::calls {

namespace {

using quorvel::MediaStreamPtr;
using quorvel::MediaStreamTrackPtr;
using quorvel::RTCDataChannelPtr;
using quorvel::RTCPeerConnectionPtr;
using RtpSenderPtr = std::shared_ptr<quorvel::RTCRtpSenderNative>;
using RtpTransceiverPtr = std::shared_ptr<quorvel::RTCRtpTransceiverNative>;
using BindingPtr = std::shared_ptr<QuorvelCallPeerVideoMediaBinding>;
using BindingResult = std::shared_ptr<CallPeerVideoMediaBinding>;

const QString peerConnectionClosedText = QStringLiteral("Peer connection is closed.");
const QString bindingOperationFailedText = QStringLiteral("Video media binding operation failed.");
const QString armOperation = QStringLiteral("armIncomingVideoMediaBindingExpectation");

// Public methods refuse a call through a failed future made from this, not by throwing, so callers
// handle a refusal and an engine failure in the same place.
std::exception_ptr stateError(const QString& message) {
    return std::make_exception_ptr(async::StateError(message));
}

// A failure nobody may await must not surface as an unhandled error.
template <typename T>
async::Future<T> observed(async::Future<T> future) {
    // The empty handler only takes note of the failure; the caller gets the same future and can
    // still await the error.
    future.then({}, [](std::exception_ptr) {});
    return future;
}

// A blank id is refused because later events are matched by id. The trimming serves this test
// only; ids are compared as they are.
bool isVideoTrack(const MediaStreamTrackPtr& track) {
    return track && track->kind() == QLatin1String("video") && !track->id().trimmed().isEmpty();
}

// Both are video tracks of the same id: what a remote track event says about a receiver's track.
bool consistentVideoTracks(const MediaStreamTrackPtr& track, const MediaStreamTrackPtr& reference) {
    return isVideoTrack(track) && isVideoTrack(reference) && track->id() == reference->id();
}

// Whatever is not an offer is sent as an answer, so a new description type needs its own branch
// here.
quorvel::RTCSessionDescription toNative(const CallSessionDescription& description) {
    return quorvel::RTCSessionDescription{
        description.sdp(),
        description.type() == CallSessionDescriptionType::offer ? QStringLiteral("offer") : QStringLiteral("answer")};
}

CallSessionDescription fromNative(const quorvel::RTCSessionDescription& description) {
    if (description.type == QLatin1String("offer")) {
        return CallSessionDescription{CallSessionDescriptionType::offer, description.sdp};
    }
    if (description.type == QLatin1String("answer")) {
        return CallSessionDescription{CallSessionDescriptionType::answer, description.sdp};
    }
    // WebRTC also knows "pranswer" and "rollback"; they end here, as the handle passes on only
    // offers and answers.
    throw async::StateError(QStringLiteral("Unsupported native session description."));
}

// The two release failures are shared like the engine's fixed closing failures, so callers can
// compare them by identity.
const std::exception_ptr& transportReleaseError() {
    static const std::exception_ptr error = std::make_exception_ptr(CallPeerConnectionFailure(
        CallPeerConnectionFailureKind::closing, QStringLiteral("Falha ao liberar o transporte WebRTC.")));
    return error;
}

const std::exception_ptr& connectionReleaseError() {
    static const std::exception_ptr error = std::make_exception_ptr(CallPeerConnectionFailure(
        CallPeerConnectionFailureKind::closing, QStringLiteral("Falha ao liberar a conexão WebRTC.")));
    return error;
}

}  // namespace

// The mid of the one video section of a remote offer that the remote side does not send on, so
// that the answering side can find that section's transceiver (and keep its sender) once its own
// answer is applied. None unless the offer has exactly one such clean section.
std::optional<QString> nonSendingVideoMidOf(const QString& offer) {
    // The lookahead leaves "m=" at the head of the next section. The session lines before the
    // first media line become a section of their own, which the m=video test below passes over.
    static const QRegularExpression sectionBreak(QStringLiteral("\r?\n(?=m=)"));
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    const QStringList sections = offer.split(sectionBreak);
    QStringList videoSections;
    for (const QString& section : sections) {
        if (section.startsWith(QLatin1String("m=video "))) {
            videoSections.append(section);
        }
    }
    // With two video sections it would be open which transceiver is meant, so only a single one is
    // accepted.
    if (videoSections.size() != 1) {
        return std::nullopt;
    }
    // A section of "m=video 9 UDP/TLS/RTP/SAVPF 96", "a=mid:1" and "a=recvonly" has port 9, one
    // direction and one mid, so the result is "1". With a=sendrecv instead, the same section gives
    // none, because the remote side would send on it.
    const QStringList lines = videoSections.front().split(lineBreak);
    const QStringList mediaLine = lines.front().split(QLatin1Char(' '));
    if (mediaLine.size() < 3) {
        return std::nullopt;
    }
    // Port 0 marks a rejected section in SDP, unless a=bundle-only says that it is to share
    // another section's transport.
    if (mediaLine.at(1) == QLatin1String("0") && !lines.contains(QStringLiteral("a=bundle-only"))) {
        return std::nullopt;
    }
    QStringList directions;
    QStringList mids;
    for (const QString& line : lines) {
        if (line == QLatin1String("a=inactive") || line == QLatin1String("a=recvonly") ||
            line == QLatin1String("a=sendonly") || line == QLatin1String("a=sendrecv")) {
            directions.append(line);
        }
        if (line.startsWith(QLatin1String("a=mid:"))) {
            // Six is the length of "a=mid:", so "a=mid:video0" yields "video0".
            mids.append(line.mid(6));
        }
    }
    // A section without a direction line is refused as well, since SDP's default is sendrecv. The
    // two accepted values are seen from the offering side: with recvonly it wants to receive, with
    // inactive it does neither.
    if (directions.size() != 1 ||
        (directions.front() != QLatin1String("a=inactive") && directions.front() != QLatin1String("a=recvonly"))) {
        return std::nullopt;
    }
    if (mids.size() != 1) {
        return std::nullopt;
    }
    const QString& mid = mids.front();
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    // setLocalDescriptionOf compares the mid exactly with the engine's, so a value with blanks in
    // it is dropped here and not trimmed.
    if (mid.isEmpty() || mid.contains(whiteSpace)) {
        return std::nullopt;
    }
    return mid;
}

namespace detail {

// The handle over one relay-only engine connection. Everything runs on the app's event loop; after
// every awaited engine call the code re-reads `_closed` (and, where it matters, the kept track, the
// sender mutation disposal and the lifetime token) before it records anything.
class RelayOnlyPeerConnectionHandle final : public QuorvelCallPeerConnectionHandle,
                                            public std::enable_shared_from_this<RelayOnlyPeerConnectionHandle> {
public:
    using Self = std::shared_ptr<RelayOnlyPeerConnectionHandle>;

    // Installs nothing on the engine yet: weak_from_this() gives an empty pointer until a
    // shared_ptr owns the object, so the callbacks wait for installCallbacks().
    RelayOnlyPeerConnectionHandle(RTCPeerConnectionPtr native, CallLocalIceCallback onLocalIce, DirectCallKind baseKind)
        : _native(std::move(native)), _onLocalIce(std::move(onLocalIce)), _baseKind(baseKind) {}

    // Must run after make_shared and before any other use, because it also creates
    // _senderMutations, which other methods use without a null check. The callbacks hold weak
    // pointers: the handle owns the native connection that stores them, and strong ones would form
    // a cycle that keeps both alive.
    void installCallbacks() {
        std::weak_ptr<RelayOnlyPeerConnectionHandle> weak = weak_from_this();
        _senderMutations = CallPeerLocalVideoSenderMutations::create(CallPeerLocalVideoSenderMutations::Handle{
            .isClosed = [weak] {
                // A handle that is gone answers the same as a closed one.
                auto self = weak.lock();
                return !self || self->_closed;
            },
            .currentBinding = [weak]() -> BindingPtr {
                auto self = weak.lock();
                return self ? self->_videoMediaBinding : nullptr;
            },
            .listTransceivers = [weak]() { return listTransceiversOf(weak.lock()); },
        });
        _native->onIceCandidate = [weak](const quorvel::RTCIceCandidate& candidate) {
            if (auto self = weak.lock()) self->handleLocalCandidate(candidate);
        };
        _native->onIceGatheringState = [weak](quorvel::RTCIceGatheringState state) {
            if (auto self = weak.lock()) self->handleGatheringState(state);
        };
        _native->onConnectionState = [weak](quorvel::RTCPeerConnectionState state) {
            if (auto self = weak.lock()) self->handleConnectionState(state);
        };
        _native->onEventsEnded = [weak] {
            if (auto self = weak.lock()) self->handleEngineGone();
        };
        _native->onDataChannel = [weak](const RTCDataChannelPtr& channel) {
            if (auto self = weak.lock()) self->handleInboundDataChannel(channel);
        };
        _native->onTrack = [weak](const quorvel::RTCTrackEvent& event) {
            if (auto self = weak.lock()) self->handleRemoteTrack(event);
        };
        _native->onRemoveTrack = [weak](const MediaStreamPtr&, const MediaStreamTrackPtr& track) {
            if (auto self = weak.lock()) self->handleRemoteTrackRemoved(track);
        };
    }

    // ---- descriptions and candidates ----

    async::Future<CallSessionDescription> createOffer() override {
        // Goes through the handle and not just the native connection, because the offer first
        // needs the bootstrap channel.
        return async::toFuture(createOfferOf(shared_from_this()));
    }

    // Takes only the native connection: an answer follows the sections of the offer and needs no
    // bootstrap channel of its own.
    async::Future<CallSessionDescription> createAnswer() override { return async::toFuture(createAnswerOf(_native)); }

    async::Future<void> setLocalDescription(const CallSessionDescription& description) override {
        return async::toFuture(setLocalDescriptionOf(shared_from_this(), description));
    }

    async::Future<void> setRemoteDescription(const CallSessionDescription& description) override {
        return async::toFuture(setRemoteDescriptionOf(shared_from_this(), description));
    }

    async::Future<void> addRemoteCandidate(const CallIceCandidate& candidate) override {
        // An empty string is how WebRTC writes the end of the candidates; it is refused before the
        // engine is called.
        if (candidate.candidate().isEmpty()) {
            return async::Future<void>::failed(
                stateError(QStringLiteral("End-of-candidates is not supported by D2-B0.")));
        }
        return async::toFuture(addRemoteCandidateOf(_native, candidate));
    }

    async::Future<void> restartIce() override {
        if (_closed) {
            return async::Future<void>::failed(stateError(peerConnectionClosedText));
        }
        return async::toFuture(restartIceOf(_native));
    }

    // A channel that this side created is ready at once, and a creation under way is shared. A
    // channel adopted from the remote side does not count, because _bootstrapReady is false for
    // it. After a failed creation the next call starts a new one.
    async::Future<void> ensureTransportBootstrap() override {
        if (_closed) {
            return async::Future<void>::failed(stateError(peerConnectionClosedText));
        }
        if (_bootstrapChannel && _bootstrapReady) {
            return async::Future<void>::ready();
        }
        if (_bootstrapCreation) {
            return *_bootstrapCreation;
        }
        // Set before the coroutine starts, so an inbound bootstrap channel that arrives while it
        // waits is closed and not adopted.
        _bootstrapRequested = true;
        auto creation = observed(async::toFuture(createBootstrapOf(shared_from_this())));
        // A creation that ended without waiting has already cleared the field from inside
        // createBootstrapOf. Storing it now would leave a finished, perhaps failed, future for
        // later calls to pick up.
        if (!creation.isCompleted()) {
            _bootstrapCreation = creation;
        }
        return creation;
    }

    // ---- local media ----

    async::Future<void> attachLocalAudio(std::shared_ptr<QuorvelCallLocalAudioTrack> track) override {
        // There is one attachment per handle, a failed one included: the same track gets the first
        // outcome again and another track is refused. A failed attachment is therefore not retried
        // on this handle.
        if (_localAudioAttachment) {
            if (track == _localAudioAttachment->first) {
                return _localAudioAttachment->second;
            }
            return async::Future<void>::failed(stateError(QStringLiteral("Local audio already attached.")));
        }
        if (_closed || !track || !track->isUsable()) {
            return async::Future<void>::failed(stateError(QStringLiteral("Local audio is unavailable.")));
        }
        // Kept before the coroutine starts, because attachAudioOf counts the attachment as done
        // only while this field still holds the track; the close clears it.
        _localAudioTrack = track;
        auto attachment = observed(async::toFuture(attachAudioOf(shared_from_this(), track)));
        _localAudioAttachment.emplace(track, attachment);
        return attachment;
    }

    async::Future<void> attachLocalVideo(std::shared_ptr<QuorvelCallLocalVideoTrack> track) override {
        if (_localVideoAttachment) {
            if (track == _localVideoAttachment->first) {
                return _localVideoAttachment->second;
            }
            return async::Future<void>::failed(stateError(QStringLiteral("Local video already attached.")));
        }
        // Sending a camera from the start and preparing initial reception exclude each other: an
        // earlier prepareInitialVideoReception refuses this call, and a stored attachment, even a
        // failed one, refuses that one. Voice calls get their video through the binding instead.
        if (_closed || _baseKind != DirectCallKind::video || _initialVideoReception.has_value() || !track ||
            !track->isUsable() || !track->isEnabled()) {
            return async::Future<void>::failed(stateError(QStringLiteral("Local video is unavailable.")));
        }
        _localVideoTrack = track;
        auto attachment = observed(async::toFuture(attachVideoOf(shared_from_this(), track)));
        _localVideoAttachment.emplace(track, attachment);
        return attachment;
    }

    async::Future<void> prepareInitialVideoReception(bool addReceiveOnlyTransceiver) override {
        if (_closed || _baseKind != DirectCallKind::video || _localVideoAttachment || _initialVideoReception.has_value()) {
            return async::Future<void>::failed(stateError(QStringLiteral("Initial video reception is unavailable.")));
        }
        // Three states matter later: unset means that no reception was prepared, true that a
        // receive-only transceiver is added here, false that the sender is looked for once a
        // remote offer is there. The value is never cleared, so a second call is refused even if
        // adding the transceiver fails.
        _initialVideoReception = addReceiveOnlyTransceiver;
        if (!addReceiveOnlyTransceiver) {
            return async::Future<void>::ready();
        }
        return async::toFuture(addReceiveOnlyTransceiverOf(shared_from_this()));
    }

    async::Future<void> prepareVideoTransceiverCapability() override {
        // Calls during and after a stored preparation share its outcome. A preparation that fails
        // clears the field itself, so that a call after it can try again.
        if (_videoTransceiverPreparation) {
            return *_videoTransceiverPreparation;
        }
        if (_closed || _baseKind != DirectCallKind::voice || _localVideoAttachment || _videoSenderReference) {
            return async::Future<void>::failed(
                stateError(QStringLiteral("Video transceiver capability is unavailable.")));
        }
        auto preparation = observed(async::toFuture(prepareVideoTransceiverOf(shared_from_this())));
        // If a preparation fails without waiting, its own reset runs before this point; storing
        // the future now would undo that reset and block a new try.
        if (!preparation.isCompleted()) {
            _videoTransceiverPreparation = preparation;
        }
        return preparation;
    }

    async::Future<BindingResult> armIncomingVideoMediaBindingExpectation() override {
        // The order of the checks decides the kind of failure: a closed handle says closed, a
        // video call or an earlier rejection says unavailable. The rejection is tested before the
        // stored result, so a call after it gets the unavailable failure and not the first future.
        if (_closed) {
            return async::Future<BindingResult>::failed(std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
                CallPeerVideoMediaBindingFailureKind::closed, armOperation, bindingOperationFailedText)));
        }
        if (_baseKind != DirectCallKind::voice || _incomingBindingRejected) {
            return async::Future<BindingResult>::failed(std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
                CallPeerVideoMediaBindingFailureKind::unavailable, armOperation, bindingOperationFailedText)));
        }
        if (_incomingBindingResult) {
            return *_incomingBindingResult;
        }
        // A binding that already exists, as after prepareVideoTransceiverCapability, is the answer
        // at once. No expectation is created then, as no track event is needed to complete it.
        if (_videoMediaBinding) {
            _incomingBindingResult = async::Future<BindingResult>::ready(_videoMediaBinding);
            return *_incomingBindingResult;
        }
        // The completer leaves its field when a track event, a rejection or the close settles it.
        // The future stays in _incomingBindingResult, so repeated calls share one outcome.
        _incomingBindingExpectation.emplace();
        _incomingBindingResult = observed(_incomingBindingExpectation->future());
        return *_incomingBindingResult;
    }

    // ---- event streams ----

    async::Stream<CallPeerRemoteAudioTrackEvent> remoteAudioTracks() override { return _remoteAudio.stream(); }
    async::Stream<CallPeerRemoteVideoTrackEvent> remoteVideoTracks() override { return _remoteVideo.stream(); }
    async::Stream<CallPeerConnectionTransportState> connectionStates() override { return _transportStates.stream(); }

    // ---- close ----

    async::Future<void> close() override {
        // While the close runs, callers share its future and its failure. After it has ended they
        // get a ready future, even if the first close failed.
        if (_close) {
            return _close->isCompleted() ? async::Future<void>::ready() : *_close;
        }
        // Set before closeOf starts, because coroutines that wake from an engine call during the
        // close test this flag before they record anything.
        _closed = true;
        auto run = observed(async::toFuture(closeOf(shared_from_this())));
        _close = run;
        return run;
    }

    // ---- relay-only operations ----

    std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const override {
        if (_closed) {
            return nullptr;
        }
        // Without prepared reception the reference can only come from
        // prepareVideoTransceiverCapability and needs no further test. With it, the reference
        // belongs to the initial video sender and is given out only while that sender is the one
        // selected for changes.
        if (!_initialVideoReception.has_value()) {
            return _videoTransceiverReference;
        }
        const CallPeerLocalVideoSenderMutationSelection selection = currentLocalVideoSenderMutation();
        const auto& capability = selection.capability();
        if (capability && capability->origin() == CallPeerLocalVideoSenderMutationOrigin::initialVideoSender) {
            return _videoTransceiverReference;
        }
        return nullptr;
    }

    CallPeerLocalVideoSenderMutationSelection currentLocalVideoSenderMutation() const override {
        return _senderMutations->currentLocalVideoSenderMutation();
    }

    void bindLocalVideoSenderMutationLifetime(std::shared_ptr<CallPeerHandleLifetimeToken> token) override {
        // By then closeOf has begun to dispose the sender mutations, so a token that comes late is
        // dropped.
        if (_closed) {
            return;
        }
        _senderMutations->bindLocalVideoSenderMutationLifetime(token);
    }

    async::Future<void> disposeLocalVideoSenderMutations() override {
        return _senderMutations->disposeLocalVideoSenderMutations();
    }

    void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() override {
        // Does nothing in a video call, which uses no binding. In a voice call the rejection is
        // for good: it also drops a binding that exists, and later calls that arm the expectation
        // fail as unavailable.
        if (_closed || _baseKind != DirectCallKind::voice || _incomingBindingRejected) {
            return;
        }
        rejectIncomingBindingExpectation(CallPeerVideoMediaBindingFailure(
            CallPeerVideoMediaBindingFailureKind::unavailable,
            QStringLiteral("incomingVideoMediaBindingAfterRemoteDescriptionFailure"), bindingOperationFailedText));
    }

    async::Future<std::optional<bool>> readInboundMedia() override {
        // None means that the handle was closed before or during the query. It differs from false,
        // which says that the reports showed no inbound media.
        if (_closed) {
            return async::Future<std::optional<bool>>::ready(std::nullopt);
        }
        return async::toFuture(readInboundMediaOf(shared_from_this()));
    }

    bool isClosed() const override { return _closed; }
    std::shared_ptr<CallPeerVideoMediaBinding> videoMediaBinding() const override { return _videoMediaBinding; }
    std::shared_ptr<CallPeerConnectionSenderReference> videoSenderReference() const override {
        return _videoSenderReference;
    }

private:
    // ---- engine events ----

    void handleLocalCandidate(const quorvel::RTCIceCandidate& candidate) {
        // Empty candidates are dropped because the end of gathering is reported from the gathering
        // state instead, in handleGatheringState.
        if (_closed || !candidate.candidate || candidate.candidate->isEmpty()) {
            return;
        }
        std::optional<int> lineIndex;
        if (candidate.sdpMLineIndex) {
            lineIndex = static_cast<int>(*candidate.sdpMLineIndex);
        }
        _onLocalIce(std::make_shared<CallLocalIceCandidateEvent>(
            CallIceCandidate(*candidate.candidate, candidate.sdpMid, lineIndex)));
    }

    void handleGatheringState(quorvel::RTCIceGatheringState state) {
        // Only changes count: Complete twice in a row gives one event, while Complete, Gathering,
        // Complete, as after an ICE restart, gives two.
        if (_closed || _lastIceGatheringState == state) {
            return;
        }
        _lastIceGatheringState = state;
        if (state == quorvel::RTCIceGatheringState::Complete) {
            _onLocalIce(CallLocalIceGatheringCompleteEvent::instance());
        }
    }

    void handleConnectionState(quorvel::RTCPeerConnectionState state) {
        // The stream can be closed while the handle is still open, because handleEngineGone ends
        // it; a state that comes after that is dropped.
        if (_closed || _transportStates.isClosed()) {
            return;
        }
        _transportStates.add(transportStateOf(state));
    }

    // The engine went away (its process died or hung): no state will come again, which the
    // engine's owner hears as the end of the state stream, as when the connection is lost.
    void handleEngineGone() {
        if (_closed || _transportStates.isClosed()) {
            return;
        }
        _transportStates.close();
    }

    static CallPeerConnectionTransportState transportStateOf(quorvel::RTCPeerConnectionState state) {
        switch (state) {
        case quorvel::RTCPeerConnectionState::New: return CallPeerConnectionTransportState::newConnection;
        case quorvel::RTCPeerConnectionState::Connecting: return CallPeerConnectionTransportState::connecting;
        case quorvel::RTCPeerConnectionState::Connected: return CallPeerConnectionTransportState::connected;
        case quorvel::RTCPeerConnectionState::Disconnected: return CallPeerConnectionTransportState::disconnected;
        case quorvel::RTCPeerConnectionState::Failed: return CallPeerConnectionTransportState::failed;
        // Closed leaves the switch and shares the return below, which also covers a value that the
        // enum does not name.
        case quorvel::RTCPeerConnectionState::Closed: break;
        }
        return CallPeerConnectionTransportState::closed;
    }

    void handleInboundDataChannel(const RTCDataChannelPtr& channel) {
        if (!channel) {
            return;
        }
        // The remote side's bootstrap channel is adopted only while this side holds none and has
        // not asked for its own. It is kept as not ready, so a later ensureTransportBootstrap()
        // closes it and creates another. Other channels are closed below without waiting for the
        // result.
        if (!_closed && channel->label() == transportBootstrapChannelLabel && !_bootstrapRequested &&
            !_bootstrapChannel) {
            _bootstrapChannel = channel;
            _bootstrapReady = false;
            return;
        }
        observed(async::toFuture(channel->close()));
    }

    void handleRemoteTrack(const quorvel::RTCTrackEvent& event) {
        // One failure ends remote media for this handle: _remoteMediaFailed is never cleared, so
        // later track events are dropped.
        if (_closed || _remoteMediaFailed) {
            return;
        }
        // A missing track gives an empty id and fails just below, which lets the rest of the
        // method use event.track without another test.
        const QString id = event.track ? event.track->id() : QString();
        if (id.trimmed().isEmpty()) {
            failRemoteMedia();
            return;
        }
        const QString& kind = event.track->kind();
        if (kind == QLatin1String("audio")) {
            // The first audio track is announced once. With "a1" noted, another event for "a1"
            // changes nothing, while one for "a2" fails the remote media, since the handle accepts
            // a single remote audio track.
            if (!_remoteAudioTrackId) {
                _remoteAudioTrackId = id;
                if (!_remoteAudio.isClosed()) {
                    _remoteAudio.add(CallPeerRemoteAudioTrackEvent{});
                }
            } else if (*_remoteAudioTrackId != id) {
                failRemoteMedia();
            }
            return;
        }
        if (kind != QLatin1String("video")) {
            failRemoteMedia();
            return;
        }
        // In a voice call the track goes to the binding and is not added to _remoteVideo. A track
        // that the binding path refuses fails the remote media as a whole.
        if (_baseKind == DirectCallKind::voice) {
            if (!acceptVoiceCallVideoTrack(event)) {
                failRemoteMedia();
            }
            return;
        }
        // Tested before the validation, so a repeated event for the known track is ignored even if
        // its streams look different by then.
        if (_remoteVideoTrackId) {
            if (*_remoteVideoTrackId != id) {
                failRemoteMedia();
            }
            return;
        }
        std::shared_ptr<QuorvelCallRemoteVideoMedia> media = validatedRemoteVideoMedia(event);
        if (!media) {
            failRemoteMedia();
            return;
        }
        // An unset optional does not equal false, so this holds only when reception was prepared
        // without a transceiver of its own. The transceiver of the event then supplies the sender.
        // If it does not match, only the sender is missed; the remote video is still announced.
        if (_initialVideoReception == false && !_senderMutations->initialVideoSenderOwner()) {
            if (RtpTransceiverPtr transceiver = matchingVideoTransceiver(event)) {
                retainInitialVideoSender(transceiver->sender(), nullptr, transceiver);
            }
        }
        _remoteVideoTrackId = id;
        _remoteVideoMedia = media;
        if (!_remoteVideo.isClosed()) {
            _remoteVideo.add(CallPeerRemoteVideoTrackEvent{media});
        }
    }

    void handleRemoteTrackRemoved(const MediaStreamTrackPtr& track) {
        if (_closed || _remoteMediaFailed) {
            return;
        }
        try {
            // Only the announced track of a video call can match, since voice calls never note a
            // remote video id. The id stays noted, so a later event for the same track is not
            // announced again.
            if (track && track->kind() == QLatin1String("video") && _remoteVideoTrackId &&
                track->id() == *_remoteVideoTrackId && _remoteVideoMedia) {
                _remoteVideoMedia->notifyEnded();
            }
        } catch (...) {
            failRemoteMedia();
        }
    }

    static std::shared_ptr<QuorvelCallRemoteVideoMedia> validatedRemoteVideoMedia(const quorvel::RTCTrackEvent& event) {
        try {
            // The event must bring one stream, and that stream must hold the event's track as its
            // only video track, so that stream and track stand for the same picture. A throw from
            // the getters counts as invalid media.
            if (event.streams.size() != 1 || !event.streams.front()) {
                return nullptr;
            }
            const MediaStreamPtr& stream = event.streams.front();
            const QString streamId = stream->id().trimmed();
            const QString ownerTag = stream->ownerTag().trimmed();
            if (streamId.isEmpty() || ownerTag.isEmpty()) {
                return nullptr;
            }
            const auto& videoTracks = stream->videoTracks();
            if (videoTracks.size() != 1 || !videoTracks.front() || videoTracks.front()->id() != event.track->id() ||
                videoTracks.front()->kind() != QLatin1String("video")) {
                return nullptr;
            }
            // An owner tag "peer", a stream "s1" and a track "v1" give "peer:s1:v1". The first two
            // parts are trimmed, the track id is used as it is.
            return QuorvelCallRemoteVideoMedia::create(
                ownerTag + QLatin1Char(':') + streamId + QLatin1Char(':') + event.track->id(), stream, event.track);
        } catch (...) {
            return nullptr;
        }
    }

    static RtpTransceiverPtr matchingVideoTransceiver(const quorvel::RTCTrackEvent& event) {
        // The event names its track three ways: directly, through its receiver and through the
        // transceiver's receiver. They must agree on one video track id, and both receivers on one
        // receiver id, before the transceiver's sender is taken to belong to this track. A throw
        // on the way counts as no match.
        try {
            const RtpTransceiverPtr& transceiver = event.transceiver;
            if (!transceiver || !transceiver->receiver() || !event.receiver) {
                return nullptr;
            }
            const MediaStreamTrackPtr& reference = transceiver->receiver()->track();
            if (!consistentVideoTracks(event.track, reference) ||
                !consistentVideoTracks(event.receiver->track(), reference)) {
                return nullptr;
            }
            const QString& receiverId = event.receiver->receiverId();
            if (receiverId.trimmed().isEmpty() || receiverId != transceiver->receiver()->receiverId()) {
                return nullptr;
            }
            return transceiver;
        } catch (...) {
            return nullptr;
        }
    }

    bool acceptVoiceCallVideoTrack(const quorvel::RTCTrackEvent& event) {
        // A binding already in place decides by itself whether the event fits. Otherwise one is
        // made only for a pending expectation, so a video track that nobody armed for returns
        // false and makes the caller fail the remote media.
        if (_videoMediaBinding) {
            return _videoMediaBinding->acceptRemoteTrackEvent(event);
        }
        if (!incomingBindingExpectationPending()) {
            return false;
        }
        RtpTransceiverPtr transceiver = matchingVideoTransceiver(event);
        if (!transceiver) {
            return false;
        }
        BindingPtr binding;
        try {
            // No desired direction is given here, as the binding starts from a track of the remote
            // side; prepareVideoTransceiverOf passes sendRecv for the section it opens itself.
            binding = makeVideoMediaBinding(std::nullopt, CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent,
                                            transceiver->receiver(), transceiver->receiver()->track(),
                                            transceiver->sender(), transceiver);
        } catch (...) {
            return false;
        }
        // The field is set first: the binding's handle check and the currentBinding callback both
        // read it, so before this line the new binding does not count as current. The expectation
        // completes last, when whoever waits for it can already use the binding.
        _videoMediaBinding = binding;
        _senderMutations->bindCurrentVideoMutationOwners();
        // Taken out of the field before it completes, so code that runs on the completion finds
        // nothing pending and cannot settle it twice.
        auto expectation = *std::exchange(_incomingBindingExpectation, std::nullopt);
        expectation.complete(binding);
        return true;
    }

    bool incomingBindingExpectationPending() const {
        return _incomingBindingExpectation && !_incomingBindingExpectation->isCompleted();
    }

    void failRemoteMedia(std::optional<CallPeerVideoMediaBindingFailure> bindingFailure = std::nullopt) {
        if (_closed || _remoteMediaFailed) {
            return;
        }
        // Set first, so that nothing set off by the steps below can enter here again.
        _remoteMediaFailed = true;
        rejectIncomingBindingExpectation(bindingFailure.value_or(CallPeerVideoMediaBindingFailure(
            CallPeerVideoMediaBindingFailureKind::inconsistentRemoteTrack, QStringLiteral("incomingVideoMediaBinding"),
            bindingOperationFailedText)));
        const auto failure = std::make_exception_ptr(CallPeerConnectionFailure(
            CallPeerConnectionFailureKind::media, QStringLiteral("Falha na midia remota da conexao WebRTC."),
            QStringLiteral("remoteMedia")));
        // Both streams get the same failure, whichever track caused it. They stay open after it;
        // closeOf is what ends them.
        if (!_remoteAudio.isClosed()) {
            _remoteAudio.addError(failure);
        }
        if (!_remoteVideo.isClosed()) {
            _remoteVideo.addError(failure);
        }
    }

    void rejectIncomingBindingExpectation(const CallPeerVideoMediaBindingFailure& failure) {
        if (_incomingBindingRejected) {
            return;
        }
        _incomingBindingRejected = true;
        // Whoever got the binding earlier still holds the object, so it is invalidated and not
        // merely dropped from the field.
        if (BindingPtr binding = std::exchange(_videoMediaBinding, nullptr)) {
            binding->invalidate();
        }
        if (incomingBindingExpectationPending()) {
            auto expectation = *std::exchange(_incomingBindingExpectation, std::nullopt);
            expectation.completeError(std::make_exception_ptr(failure));
        }
    }

    // ---- video bindings and sender owners ----

    BindingPtr makeVideoMediaBinding(std::optional<CallPeerVideoMediaDirection> desiredDirection,
                                     CallPeerVideoMediaBindingOrigin origin,
                                     std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
                                     MediaStreamTrackPtr receiverTrack, RtpSenderPtr sender,
                                     RtpTransceiverPtr transceiver) {
        // The binding asks whether it is still the handle's current one; it cannot name itself before
        // it exists, so the check reads a slot filled right after construction.
        auto slot = std::make_shared<std::weak_ptr<QuorvelCallPeerVideoMediaBinding>>();
        // The check keeps weak pointers to both: the handle owns the binding and the binding is
        // given the check, so strong ones could keep the two alive for good.
        std::weak_ptr<RelayOnlyPeerConnectionHandle> weak = weak_from_this();
        auto handleCheck = [weak, slot] {
            auto self = weak.lock();
            auto binding = slot->lock();
            return self && binding && !self->_closed && self->_videoMediaBinding == binding;
        };
        BindingPtr binding = QuorvelCallPeerVideoMediaBinding::create(
            desiredDirection, std::move(handleCheck), origin, std::move(receiver), std::move(receiverTrack),
            std::move(sender), std::move(transceiver));
        *slot = binding;
        _senderMutations->adoptBindingOwner(binding);
        return binding;
    }

    void retainInitialVideoSender(const RtpSenderPtr& sender, QuorvelCallLocalVideoTrackPtr localTrack,
                                  const RtpTransceiverPtr& transceiver) {
        if (!sender) {
            return;
        }
        // The reference follows the sender: if the sender is not retained, the reference stays as
        // it was. attachVideoOf passes no transceiver, so a camera attached from the start has no
        // reference here.
        if (_senderMutations->retainInitialVideoSender(sender, std::move(localTrack), transceiver) && transceiver) {
            _videoTransceiverReference = std::make_shared<QuorvelCallPeerConnectionTransceiverReference>(transceiver);
        }
    }

    static QCoro::Task<CallPeerLocalVideoSenderMutations::TransceiverList> listTransceiversOf(Self self) {
        // A handle that is gone yields an empty list and not an error.
        if (!self) {
            co_return CallPeerLocalVideoSenderMutations::TransceiverList{};
        }
        co_return co_await self->_native->getTransceivers();
    }

    // ---- coroutine bodies (static: they keep the handle alive while they wait) ----

    static QCoro::Task<CallSessionDescription> createOfferOf(Self self) {
        // The channel comes before the offer because WebRTC puts a data section only into offers
        // made once a channel exists. If the channel cannot be created, its error ends the call
        // and no offer is made.
        co_await self->ensureTransportBootstrap();
        const quorvel::RTCSessionDescription offer = co_await self->_native->createOffer(quorvel::EncodableMap{});
        co_return fromNative(offer);
    }

    static QCoro::Task<CallSessionDescription> createAnswerOf(RTCPeerConnectionPtr native) {
        const quorvel::RTCSessionDescription answer = co_await native->createAnswer(quorvel::EncodableMap{});
        co_return fromNative(answer);
    }

    static QCoro::Task<void> setRemoteDescriptionOf(Self self, CallSessionDescription description) {
        co_await self->_native->setRemoteDescription(toNative(description));
        // Reached only when the engine took the description. The mid matters just to a handle
        // prepared without a transceiver, and only until a sender is kept. A new offer overwrites
        // the noted value, with none if it has no fitting section.
        if (self->_initialVideoReception == false && !self->_senderMutations->initialVideoSenderOwner() &&
            description.type() == CallSessionDescriptionType::offer) {
            self->_notedNonSendingVideoMid = nonSendingVideoMidOf(description.sdp());
        }
    }

    static QCoro::Task<void> setLocalDescriptionOf(Self self, CallSessionDescription description) {
        co_await self->_native->setLocalDescription(toNative(description));
        // Read and cleared in one step, so a noted mid serves one local description at most, even
        // if that one is an offer or a track event has supplied the sender in the meantime.
        const std::optional<QString> mid = std::exchange(self->_notedNonSendingVideoMid, std::nullopt);
        if (description.type() != CallSessionDescriptionType::answer || !mid || self->_closed ||
            self->_senderMutations->initialVideoSenderOwner()) {
            co_return;
        }
        // The answer is applied whatever happens here: the sender is only worth keeping when the
        // engine names exactly one clean transceiver for the section.
        try {
            const auto transceivers = co_await self->_native->getTransceivers();
            std::vector<RtpTransceiverPtr> matching;
            for (const RtpTransceiverPtr& transceiver : transceivers) {
                if (transceiver && transceiver->mid() == *mid) {
                    matching.push_back(transceiver);
                }
            }
            if (matching.size() != 1) {
                co_return;
            }
            const RtpTransceiverPtr& transceiver = matching.front();
            // The sender and the receiver need ids that are not blank, and the receiver a video
            // track. Otherwise the method ends quietly with the answer in place and no sender
            // kept.
            if (!transceiver->sender() || !transceiver->receiver() ||
                transceiver->sender()->senderId().trimmed().isEmpty() ||
                transceiver->receiver()->receiverId().trimmed().isEmpty() ||
                !isVideoTrack(transceiver->receiver()->track())) {
                co_return;
            }
            self->retainInitialVideoSender(transceiver->sender(), nullptr, transceiver);
        } catch (...) {
        }
    }

    static QCoro::Task<void> addRemoteCandidateOf(RTCPeerConnectionPtr native, CallIceCandidate candidate) {
        std::optional<int64_t> lineIndex;
        // A missing line index stays missing and does not turn into 0, which would name the first
        // media section.
        if (candidate.sdpMLineIndex()) {
            lineIndex = *candidate.sdpMLineIndex();
        }
        // A named value: g++ 12 destroys a braced temporary in a co_await expression twice.
        quorvel::RTCIceCandidate nativeCandidate{candidate.candidate(), candidate.sdpMid(), lineIndex};
        co_await native->addCandidate(std::move(nativeCandidate));
    }

    static QCoro::Task<void> restartIceOf(RTCPeerConnectionPtr native) { co_await native->restartIce(); }

    static QCoro::Task<void> createBootstrapOf(Self self) {
        // The error is held back so that the field is cleared on success and failure alike.
        // Without that, a call after a failure would get the old failed future again.
        std::exception_ptr failure;
        try {
            co_await createBootstrapSteps(self);
        } catch (...) {
            failure = std::current_exception();
        }
        self->_bootstrapCreation.reset();
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    static QCoro::Task<void> createBootstrapSteps(Self self) {
        // An adopted channel leaves the field and is closed before the own one is created. If that
        // close fails, the creation ends with the field empty, so the next attempt goes straight
        // to createDataChannel.
        if (self->_bootstrapChannel && !self->_bootstrapReady) {
            RTCDataChannelPtr adopted = std::exchange(self->_bootstrapChannel, nullptr);
            co_await adopted->close();
        }
        RTCDataChannelPtr channel =
            co_await self->_native->createDataChannel(transportBootstrapChannelLabel, quorvel::RTCDataChannelInit{});
        // The close ran while the engine was creating the channel and found none in the field, so
        // the new one is closed here. If this fails, its own error leaves instead of
        // ClosedDuringBootstrap, and closeOf counts it as a failed release of the transport.
        if (self->_closed) {
            co_await channel->close();
            throw ClosedDuringBootstrap();
        }
        // Both are set with no wait in between; a channel that is present but not ready would be
        // taken for an adopted one.
        self->_bootstrapChannel = channel;
        self->_bootstrapReady = true;
    }

    // The creation's own answer to a close that overtook it: the close released the new channel
    // itself, so this is not a failure to release the transport.
    class ClosedDuringBootstrap : public async::StateError {
    public:
        ClosedDuringBootstrap() : async::StateError(peerConnectionClosedText) {}
    };

    static QCoro::Task<void> attachAudioOf(Self self, std::shared_ptr<QuorvelCallLocalAudioTrack> track) {
        // An unfit track, an engine error and a close in between end in the same state error; the
        // cause is not passed on.
        bool attached = false;
        try {
            MediaStreamTrackPtr engineTrack = track->mediaStreamTrack();
            MediaStreamPtr stream = track->mediaStream();
            if (engineTrack && engineTrack->kind() == QLatin1String("audio") &&
                !engineTrack->id().trimmed().isEmpty()) {
                co_await self->_native->addTrack(engineTrack, stream);
                // The close drops the kept track, so an addTrack that finishes after it does not
                // count as attached.
                attached = !self->_closed && self->_localAudioTrack == track;
            }
        } catch (...) {
            attached = false;
        }
        if (!attached) {
            throw async::StateError(QStringLiteral("Local audio attachment failed."));
        }
    }

    static QCoro::Task<void> attachVideoOf(Self self, std::shared_ptr<QuorvelCallLocalVideoTrack> track) {
        bool attached = false;
        try {
            // Both accessors throw once the track has been invalidated; the catch below turns that
            // into a failed attachment.
            MediaStreamTrackPtr engineTrack = track->mediaStreamTrack();
            MediaStreamPtr stream = track->mediaStream();
            if (engineTrack && stream && isVideoTrack(engineTrack) && engineTrack->enabled()) {
                RtpSenderPtr sender = co_await self->_native->addTrack(engineTrack, stream);
                const auto& token = self->_senderMutations->lifetimeToken();
                // Five things must hold after the wait: the engine gave a sender, the handle is
                // open, the sender mutations are not disposed, the lifetime token is valid or was
                // never bound, and the kept track is still this one. Otherwise no sender is
                // recorded.
                if (sender && !self->_closed && !self->_senderMutations->isDisposed() && (!token || token->isValid()) &&
                    self->_localVideoTrack == track) {
                    self->_videoSenderReference = std::make_shared<QuorvelCallPeerConnectionSenderReference>(sender);
                    self->retainInitialVideoSender(sender, track, nullptr);
                    attached = true;
                }
            }
        } catch (...) {
            attached = false;
        }
        if (!attached) {
            throw async::StateError(QStringLiteral("Local video attachment failed."));
        }
    }

    static QCoro::Task<void> addReceiveOnlyTransceiverOf(Self self) {
        // A receive-only transceiver has a sender too, and that one is retained below without a
        // local track. If the engine returns no transceiver, the preparation still succeeds and no
        // sender is kept.
        RtpTransceiverPtr transceiver = co_await self->_native->addTransceiver(quorvel::AddTransceiverOptions{
            .track = nullptr,
            .kind = quorvel::RTCRtpMediaType::Video,
            .init = quorvel::RTCRtpTransceiverInit{.direction = quorvel::TransceiverDirection::RecvOnly, .streams = std::nullopt}});
        if (self->_closed) {
            throw async::StateError(peerConnectionClosedText);
        }
        if (transceiver) {
            self->retainInitialVideoSender(transceiver->sender(), nullptr, transceiver);
        }
    }

    static QCoro::Task<void> prepareVideoTransceiverOf(Self self) {
        bool prepared = false;
        try {
            // Both directions are asked for before there is a camera track, so an offer made
            // afterwards already holds a video section that the binding can use.
            RtpTransceiverPtr transceiver = co_await self->_native->addTransceiver(quorvel::AddTransceiverOptions{
                .track = nullptr,
                .kind = quorvel::RTCRtpMediaType::Video,
                .init = quorvel::RTCRtpTransceiverInit{.direction = quorvel::TransceiverDirection::SendRecv, .streams = std::nullopt}});
            if (transceiver && !self->_closed && transceiver->receiver() &&
                isVideoTrack(transceiver->receiver()->track())) {
                BindingPtr binding = self->makeVideoMediaBinding(
                    CallPeerVideoMediaDirection::sendRecv, CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver,
                    transceiver->receiver(), transceiver->receiver()->track(), transceiver->sender(), transceiver);
                // A binding built for a handle that has closed is invalidated and never stored;
                // the preparation then ends as failed.
                if (self->_closed) {
                    binding->invalidate();
                } else {
                    self->_videoTransceiverReference =
                        std::make_shared<QuorvelCallPeerConnectionTransceiverReference>(transceiver);
                    // As in acceptVoiceCallVideoTrack, the binding has to be the current one
                    // before its mutation owners are bound.
                    self->_videoMediaBinding = binding;
                    self->_senderMutations->bindCurrentVideoMutationOwners();
                    prepared = true;
                }
            }
        } catch (...) {
            prepared = false;
        }
        if (!prepared) {
            // Clearing the field lets a later call try again. After a close there is nothing left
            // to clear, because closeOf has dropped it.
            if (!self->_closed) {
                self->_videoTransceiverPreparation.reset();
            }
            throw async::StateError(QStringLiteral("Video transceiver preparation failed."));
        }
    }

    static QCoro::Task<std::optional<bool>> readInboundMediaOf(Self self) {
        if (self->_closed) {
            co_return std::nullopt;
        }
        const std::vector<quorvel::StatsReport> reports = co_await self->_native->getStats();
        // Reports that arrive after a close are thrown away, so a closed handle answers none and
        // not a late true or false.
        if (self->_closed) {
            co_return std::nullopt;
        }
        // One report with inbound media is enough; an empty list gives false.
        co_return std::any_of(reports.begin(), reports.end(), [](const quorvel::StatsReport& report) {
            return CallTransportStatsReport{report.id, report.type, report.values}.hasInboundMedia();
        });
    }

    static QCoro::Task<void> closeOf(Self self) {
        std::exception_ptr pending;
        // The disposal starts before anything is taken away and is awaited further down, once the
        // data channel has been dealt with.
        async::Future<void> senderMutationsDisposal = self->disposeLocalVideoSenderMutations();

        RTCPeerConnectionPtr native = self->_native;
        // Detached before the first wait, so that no track or state event reaches a half-closed
        // handle. The two ICE callbacks stay installed; their handlers return at once because
        // _closed is already set.
        native->onConnectionState = nullptr;
        native->onEventsEnded = nullptr;
        native->onDataChannel = nullptr;
        native->onTrack = nullptr;
        native->onRemoveTrack = nullptr;

        // Also emptied before the first wait: an attachment that resumes from now on finds its
        // track gone and reports a failure.
        self->_localAudioTrack.reset();
        self->_localVideoTrack.reset();
        self->_videoSenderReference.reset();
        self->_videoTransceiverPreparation.reset();
        self->_videoTransceiverReference.reset();

        if (BindingPtr binding = std::exchange(self->_videoMediaBinding, nullptr)) {
            binding->invalidate();
        }
        // Whoever still waits for an incoming binding gets the closed failure, as no track event
        // can settle the expectation any more.
        if (self->incomingBindingExpectationPending()) {
            auto expectation = *std::exchange(self->_incomingBindingExpectation, std::nullopt);
            expectation.completeError(std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
                CallPeerVideoMediaBindingFailureKind::closed, armOperation, bindingOperationFailedText)));
        }

        self->_remoteAudioTrackId.reset();
        self->_remoteVideoTrackId.reset();
        if (auto media = std::exchange(self->_remoteVideoMedia, nullptr)) {
            media->releaseObservation();
        }

        // A channel still held is closed here, whether adopted or created by this side. A failure
        // is noted and not thrown, so that the native connection is still released below.
        RTCDataChannelPtr channel = std::exchange(self->_bootstrapChannel, nullptr);
        self->_bootstrapReady = false;
        if (channel) {
            bool released = true;
            try {
                co_await channel->close();
            } catch (...) {
                released = false;
            }
            if (!released) {
                pending = transportReleaseError();
            }
        }
        // The future is copied because createBootstrapOf clears the field when it ends. Waiting
        // for it lets a channel that is just being created be closed by its own coroutine before
        // the connection goes away.
        if (std::optional<async::Future<void>> creation = self->_bootstrapCreation) {
            bool released = true;
            try {
                co_await *creation;
            } catch (const ClosedDuringBootstrap&) {
            } catch (...) {
                released = false;
            }
            if (!released && !pending) {
                pending = transportReleaseError();
            }
        }

        try {
            co_await senderMutationsDisposal;
        } catch (...) {
            // Disposing the owners never calls the engine and has nothing to report.
        }

        // The connection is closed before it is released: the engine forgets a released
        // connection, so a close after the release would fail every clean close. What the close
        // reports is as if the release came first: a failed release wins over a failed transport
        // release, which wins over a failed close.
        bool closedNative = true;
        try {
            co_await native->close();
        } catch (...) {
            closedNative = false;
        }
        bool disposed = true;
        try {
            co_await native->dispose();
        } catch (...) {
            disposed = false;
        }
        // If the channel and the native connection both fail to close but the dispose succeeds,
        // pending keeps the transport error. If the dispose fails too, the connection error
        // replaces it.
        if (!disposed) {
            pending = connectionReleaseError();
        } else if (!closedNative && !pending) {
            pending = CallPeerConnectionFailure::closingConnectionError();
        }

        // The streams end last, when the engine connection has been dealt with, and a throw from
        // one does not keep the others from being closed. Their failures only fill an empty
        // pending. The state stream may be closed already, by handleEngineGone.
        const auto closeStream = [&pending](auto& controller, const std::exception_ptr& failure) {
            if (controller.isClosed()) {
                return;
            }
            try {
                controller.close();
            } catch (...) {
                if (!pending) {
                    pending = failure;
                }
            }
        };
        closeStream(self->_remoteAudio, CallPeerConnectionFailure::closingAudioObservationError());
        closeStream(self->_remoteVideo, CallPeerConnectionFailure::closingVideoObservationError());
        closeStream(self->_transportStates, CallPeerConnectionFailure::closingStateObservationError());

        // Thrown only after the last step, so the caller hears a single failure and no step is
        // skipped because an earlier one failed.
        if (pending) {
            std::rethrow_exception(pending);
        }
    }

    RTCPeerConnectionPtr _native;
    CallLocalIceCallback _onLocalIce;
    // Fixed when the handle is made; it decides whether video goes through the binding or through
    // the initial sender.
    DirectCallKind _baseKind;
    async::StreamController<CallPeerRemoteAudioTrackEvent> _remoteAudio;
    async::StreamController<CallPeerRemoteVideoTrackEvent> _remoteVideo;
    async::StreamController<CallPeerConnectionTransportState> _transportStates;
    std::optional<quorvel::RTCIceGatheringState> _lastIceGatheringState;
    // Either created by this side or adopted from the remote one; _bootstrapReady is true only for
    // the first kind.
    RTCDataChannelPtr _bootstrapChannel;
    std::shared_ptr<QuorvelCallLocalAudioTrack> _localAudioTrack;
    // The attachment keeps the track it was started for: the same track gets the same result even
    // after the close dropped the kept track.
    std::optional<std::pair<std::shared_ptr<QuorvelCallLocalAudioTrack>, async::Future<void>>> _localAudioAttachment;
    std::shared_ptr<QuorvelCallLocalVideoTrack> _localVideoTrack;
    std::optional<std::pair<std::shared_ptr<QuorvelCallLocalVideoTrack>, async::Future<void>>> _localVideoAttachment;
    std::optional<bool> _initialVideoReception;
    // Noted from a remote offer and used up by the next local description that the engine accepts.
    std::optional<QString> _notedNonSendingVideoMid;
    std::shared_ptr<QuorvelCallPeerConnectionSenderReference> _videoSenderReference;
    // The initial video sender owner, every owner this handle made, the lifetime token they are
    // bound to and their disposal.
    std::shared_ptr<CallPeerLocalVideoSenderMutations> _senderMutations;
    std::optional<async::Future<void>> _close;
    std::optional<async::Future<void>> _videoTransceiverPreparation;
    std::shared_ptr<QuorvelCallPeerConnectionTransceiverReference> _videoTransceiverReference;
    // Used in voice calls only. A binding counts as current while it is in this field and the
    // handle is open.
    BindingPtr _videoMediaBinding;
    std::optional<async::Completer<BindingResult>> _incomingBindingExpectation;
    std::optional<async::Future<BindingResult>> _incomingBindingResult;
    bool _incomingBindingRejected = false;
    std::optional<QString> _remoteAudioTrackId;
    std::optional<QString> _remoteVideoTrackId;
    std::shared_ptr<QuorvelCallRemoteVideoMedia> _remoteVideoMedia;
    std::optional<async::Future<void>> _bootstrapCreation;
    bool _bootstrapReady = false;
    // Stays set from the first time a channel has to be created, even if that fails; inbound
    // bootstrap channels are closed from then on.
    bool _bootstrapRequested = false;
    bool _remoteMediaFailed = false;
    bool _closed = false;
};

}  // namespace detail

// An empty function selects the engine's own creation. Whichever is chosen is kept and used for
// each create() call.
QuorvelCallPeerConnectionFactory::QuorvelCallPeerConnectionFactory(NativeCreate createNative)
    : _createNative(createNative ? std::move(createNative) : NativeCreate([](quorvel::EncodableMap configuration) {
          return quorvel::createPeerConnection(std::move(configuration));
      })) {}

quorvel::EncodableMap QuorvelCallPeerConnectionFactory::configurationMap(
    const CallRelayPeerConnectionConfiguration& configuration) {
    const CallTurnCredentials& credentials = configuration.credentials();
    quorvel::EncodableList urls;
    for (const QString& url : credentials.urls()) {
        urls.emplace_back(url);
    }
    // The URLs share one server entry because they use the same user name and credential. The
    // "relay" policy restricts WebRTC to TURN candidates, so without a reachable TURN server the
    // connection finds no path.
    return quorvel::EncodableMap{
        {"iceServers", quorvel::EncodableList{quorvel::EncodableMap{{"urls", std::move(urls)},
                                                                    {"username", credentials.username()},
                                                                    {"credential", credentials.credential()}}}},
        {"iceTransportPolicy", "relay"}};
}

async::Future<std::shared_ptr<CallPeerConnectionHandle>> QuorvelCallPeerConnectionFactory::create(
    const CallRelayPeerConnectionConfiguration& configuration, CallLocalIceCallback onLocalIce) {
    // The coroutine gets its values as copies, since it goes on after create() has returned, when
    // the configuration reference may be gone.
    return async::toFuture(
        createWith(_createNative, configurationMap(configuration), configuration.baseKind(), std::move(onLocalIce)));
}

QCoro::Task<std::shared_ptr<CallPeerConnectionHandle>> QuorvelCallPeerConnectionFactory::createWith(
    NativeCreate createNative, quorvel::EncodableMap map, DirectCallKind baseKind, CallLocalIceCallback onLocalIce) {
    // If the engine cannot create the connection, the error reaches the caller through the future
    // and no handle is made.
    RTCPeerConnectionPtr native = co_await createNative(std::move(map));
    auto handle =
        std::make_shared<detail::RelayOnlyPeerConnectionHandle>(std::move(native), std::move(onLocalIce), baseKind);
    // Only now does a shared_ptr own the handle, which weak_from_this() needs. Until this call
    // engine events have no receiver and _senderMutations is null, so the handle must not be given
    // out earlier.
    handle->installCallbacks();
    co_return handle;
}

}  // namespace trivalo::calls
