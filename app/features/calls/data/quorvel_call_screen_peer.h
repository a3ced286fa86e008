#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_screen_media_session.h"
#include "features/calls/data/call_screen_signal.h"
#include "features/calls/data/call_turn_credentials.h"
#include "features/calls/domain/call_screen_state.h"
#include "quorvel/media_stream.h"
#include "quorvel/peer_connection.h"
#include "quorvel/rtc_types.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

// The separate, relay-only peer connection of one accepted screen share. The sharer sends one
// video track (and one audio track with system audio) and never receives; the watcher receives
// them and never sends. It makes exactly one offer or one answer, never talks to the server, and
// ends itself (once) when a track or the connection ends or a callback breaks its rules.
namespace trivalo::calls {

// A state the peer does not allow; the message names it ("Screen peer retired").
class CallScreenPeerStateError : public Exception {
public:
    using Exception::Exception;
};

// What the peer needs of the accepted share it serves.
struct CallScreenPeerShare {
    // The share state is accepted and holds a share.
    bool accepted = false;
    // This device asked for the share.
    bool sharer = false;
    bool includeSystemAudio = false;

    // The share of `state` as this device sees it: the sharer is the share's requester.
    static CallScreenPeerShare of(const CallScreenState& state) {
        return CallScreenPeerShare{state.status == CallScreenShareStatus::accepted && state.share.has_value(),
                                   state.isSharer(), state.share && state.share->includeSystemAudio};
    }
};

class QuorvelCallScreenPeer final : public CallScreenMediaPeer,
                                    public std::enable_shared_from_this<QuorvelCallScreenPeer> {
    struct Private {};

public:
    using Capture = std::function<async::Future<quorvel::MediaStreamPtr>()>;
    using CancelCapture = std::function<async::Future<void>()>;
    using IsCurrent = std::function<bool()>;
    using PeerConnectionFactory = std::function<QCoro::Task<quorvel::RTCPeerConnectionPtr>(quorvel::EncodableMap)>;

    // How long close waits for a capture still running (a system picker may never answer); a
    // stream that comes later is released by the offer that asked for it.
    static constexpr std::chrono::milliseconds captureSettleLimit{10000};

    // The sharer passes capture (and optionally cancel), the watcher neither. Without a factory
    // the engine's createPeerConnection is used. Fails with CallScreenPeerStateError:
    // "Screen consent/credentials unavailable", "Screen capture role mismatch", "Screen consent
    // revoked"; an engine failure passes through.
    static QCoro::Task<std::shared_ptr<QuorvelCallScreenPeer>> create(
        CallScreenPeerShare share, Capture capture, CancelCapture cancel, PeerConnectionFactory factory,
        CallTurnCredentials credentials, IsCurrent isCurrent, async::Clock& clock);

    // {"iceServers": [{"urls", "username", "credential"}], "iceTransportPolicy": "relay",
    //  "bundlePolicy": "max-bundle", "sdpSemantics": "unified-plan"}, in this order.
    static quorvel::EncodableMap configuration(const CallTurnCredentials& credentials);

    QuorvelCallScreenPeer(Private, CallScreenPeerShare share, Capture capture, CancelCapture cancel,
                          quorvel::RTCPeerConnectionPtr connection, IsCurrent isCurrent, async::Clock& clock);
    ~QuorvelCallScreenPeer() override;
    QuorvelCallScreenPeer(const QuorvelCallScreenPeer&) = delete;
    QuorvelCallScreenPeer& operator=(const QuorvelCallScreenPeer&) = delete;

    // Sharer: captures, sends the tracks and yields the local offer; its layout is kept.
    async::Future<CallScreenSignal> createOffer() override;
    // Watcher: answers the sharer's offer with receive-only transceivers mirroring its layout.
    async::Future<CallScreenSignal> answer(CallScreenSignal offer) override;
    // Sharer: applies the watcher's answer when it mirrors the offer's layout.
    async::Future<void> applyAnswer(CallScreenSignal answer) override;
    // A remote candidate, or the remote end of candidates (accepted, nothing to do).
    async::Future<void> addIce(CallScreenSignal ice) override;
    // The same future on every call; fails with "Screen cleanup failed" when a release step failed.
    async::Future<void> close() override;

    bool isSharer() const { return _share.sharer; }
    bool isClosed() const { return _closed; }

    // Synchronous: a listener runs inside the event that raised it.
    async::Stream<CallScreenSignal> localIce() const override { return _localIce.stream(); }
    async::Stream<std::monostate> ended() const override { return _ended.stream(); }
    // The stream to show: the captured one (sharer) once its transceivers exist, the received one
    // (watcher) once it holds the video track; empty again after close.
    const quorvel::MediaStreamPtr& localStream() const { return _localStream; }
    const quorvel::MediaStreamPtr& remoteStream() const { return _remoteStream; }
    // Fires on every change of localStream or remoteStream.
    async::Stream<std::monostate> streamsChanged() const { return _streamsChanged.stream(); }

private:
    using Ptr = std::shared_ptr<QuorvelCallScreenPeer>;

    bool alive() const;
    void check() const;
    void attachCallbacks();
    void detachCallbacks();
    void localCandidate(const quorvel::RTCIceCandidate& candidate);
    void gatheringState(quorvel::RTCIceGatheringState state);
    void connectionState(quorvel::RTCPeerConnectionState state);
    void remoteTrack(const quorvel::RTCTrackEvent& event);
    bool acceptRemoteTrack(const quorvel::RTCTrackEvent& event) const;
    void nativeEnded();
    void setStreams(quorvel::MediaStreamPtr local, quorvel::MediaStreamPtr remote);

    static QCoro::Task<CallScreenSignal> offerOf(Ptr self);
    static QCoro::Task<CallScreenSignal> answerOf(Ptr self, CallScreenSignal offer);
    static QCoro::Task<void> applyAnswerOf(Ptr self, CallScreenSignal answer);
    static QCoro::Task<void> addIceOf(Ptr self, CallScreenSignal ice);
    static QCoro::Task<void> releaseOf(Ptr self);
    static QCoro::Task<void> releaseCapture(quorvel::MediaStreamPtr stream);
    // The capture-settled future, or nothing once captureSettleLimit has passed.
    static async::Future<void> boundedSettle(async::Future<void> settled, async::Clock& clock);

    CallScreenPeerShare _share;
    Capture _capture;
    CancelCapture _cancel;
    quorvel::RTCPeerConnectionPtr _connection;
    IsCurrent _isCurrent;
    async::Clock* _clock;

    async::StreamController<CallScreenSignal> _localIce{async::StreamController<CallScreenSignal>::Delivery::Synchronous};
    async::StreamController<std::monostate> _ended{async::StreamController<std::monostate>::Delivery::Synchronous};
    async::StreamController<std::monostate> _streamsChanged{
        async::StreamController<std::monostate>::Delivery::Synchronous};
    quorvel::MediaStreamPtr _localStream;
    quorvel::MediaStreamPtr _remoteStream;

    // Kind ("video", "audio") to track id, from the first accepted remote stream.
    std::map<QString, QString> _remoteTracks;
    QString _remoteStreamId;
    quorvel::MediaStreamPtr _captured;

    bool _closed = false;
    bool _negotiationAttempted = false;
    bool _iceEndPublished = false;
    bool _captureCleanupFailed = false;
    // The media layout of the offer, once made (sharer) or received (watcher).
    std::optional<QString> _expectedLayout;
    std::optional<async::Future<void>> _closeFuture;
    std::optional<async::Completer<void>> _captureSettled;
};

}  // namespace trivalo::calls
