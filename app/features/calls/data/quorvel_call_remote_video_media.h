#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "quorvel/media_stream.h"
#include "quorvel/rtp_objects.h"

#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace trivalo::calls {

class QuorvelCallRemoteVideoReferenceOwner;

namespace detail {
struct RemoteVideoMediaEndHandler;
}

// One remote video track the peer connection delivered for the call's initial video, with the
// stream that carries it. The engine's end notification becomes a one-shot `ended` event; the
// track's own end callback, if one was installed before, keeps running first.
class QuorvelCallRemoteVideoMedia : public std::enable_shared_from_this<QuorvelCallRemoteVideoMedia> {
public:
    static std::shared_ptr<QuorvelCallRemoteVideoMedia> create(QString identity, quorvel::MediaStreamPtr stream,
                                                               quorvel::MediaStreamTrackPtr track);
    ~QuorvelCallRemoteVideoMedia();
    QuorvelCallRemoteVideoMedia(const QuorvelCallRemoteVideoMedia&) = delete;
    QuorvelCallRemoteVideoMedia& operator=(const QuorvelCallRemoteVideoMedia&) = delete;

    // Two media are the same source exactly when their identities are equal.
    const QString& identity() const { return _identity; }
    const quorvel::MediaStreamPtr& stream() const { return _stream; }
    const quorvel::MediaStreamTrackPtr& track() const { return _track; }
    bool hasEnded() const { return _hasEnded; }

    // One event when the track ends; closed once observation is released.
    async::Stream<std::monostate> ended() const { return _ended.stream(); }
    // Also called when the track is removed from its stream; once only, and never after release.
    void notifyEnded();
    // Gives the track its previous end callback back and closes `ended`.
    void releaseObservation();

private:
    friend struct detail::RemoteVideoMediaEndHandler;

    QuorvelCallRemoteVideoMedia(QString identity, quorvel::MediaStreamPtr stream, quorvel::MediaStreamTrackPtr track);
    void install();
    void onTrackEnded();

    QString _identity;
    quorvel::MediaStreamPtr _stream;
    quorvel::MediaStreamTrackPtr _track;
    async::StreamController<std::monostate> _ended{async::StreamController<std::monostate>::Delivery::Synchronous};
    std::function<void()> _previousEndHandler;
    bool _hasEnded = false;
    bool _released = false;
};

// The exact remote video track of one video transceiver: the receiver and its track, checked by
// their engine ids. It stays valid while its creator says so and until it is invalidated.
class CallPeerRemoteVideoMediaReference {
public:
    virtual ~CallPeerRemoteVideoMediaReference();
    virtual bool isValid() const = 0;
    // False unless valid; true when the receiver id and track id are the referenced ones and the
    // track is video.
    virtual bool matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                         const quorvel::MediaStreamTrackPtr& track) const = 0;
};

namespace detail {

class RemoteReference;

// The right of one renderer to draw a reference's track; at most one unreleased lease per
// reference.
class RenderLease {
public:
    explicit RenderLease(std::shared_ptr<RemoteReference> reference) : _reference(std::move(reference)) {}

    bool isValid() const;
    void release();
    const std::shared_ptr<RemoteReference>& reference() const { return _reference; }

private:
    std::shared_ptr<RemoteReference> _reference;
    bool _released = false;
};

class RemoteReference final : public CallPeerRemoteVideoMediaReference,
                              public std::enable_shared_from_this<RemoteReference> {
public:
    RemoteReference(std::function<bool()> activityCheck, std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
                    quorvel::MediaStreamTrackPtr track);

    bool isValid() const override;
    bool matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                 const quorvel::MediaStreamTrackPtr& track) const override;

    const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver() const { return _receiver; }
    const quorvel::MediaStreamTrackPtr& track() const { return _track; }
    // Fails `unavailable` ("acquireRenderLease") when not valid or a lease is held.
    std::shared_ptr<RenderLease> acquireRenderLease();
    async::Future<void> invalidated() const { return _invalidation.future(); }

private:
    friend class trivalo::calls::QuorvelCallRemoteVideoReferenceOwner;
    friend class RenderLease;

    void invalidate();

    std::shared_ptr<quorvel::RTCRtpReceiverNative> _receiver;
    quorvel::MediaStreamTrackPtr _track;
    std::function<bool()> _activityCheck;
    async::Completer<void> _invalidation;
    // A lease dropped without release no longer holds the slot: nobody could release it.
    std::weak_ptr<const RenderLease> _currentLease;
};

}  // namespace detail

// Made by a video media binding when it confirms its transceiver's remote track; the binding
// invalidates it when it closes.
class QuorvelCallRemoteVideoReferenceOwner {
public:
    // A state error "Invalid exact remote video source." unless the track is video with a
    // non-blank id and the receiver id is non-blank.
    QuorvelCallRemoteVideoReferenceOwner(std::function<bool()> activityCheck,
                                         std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
                                         quorvel::MediaStreamTrackPtr track);

    std::shared_ptr<CallPeerRemoteVideoMediaReference> reference() const { return _reference; }
    const std::shared_ptr<detail::RemoteReference>& exactReference() const { return _reference; }
    bool matches(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                 const quorvel::MediaStreamTrackPtr& track) const;
    // Idempotent.
    void invalidate();

private:
    std::shared_ptr<detail::RemoteReference> _reference;
};

}  // namespace trivalo::calls
