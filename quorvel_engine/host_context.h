#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"
#include "core/platform/method_channel.h"
#include "quorvel_engine/engine_core.h"

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace trivalo::quorvel_engine {

using HostMethodHandler =
    std::function<void(const platform::EncodableMap& arguments, std::unique_ptr<platform::MethodResult> result)>;

// "Quorvel.Method" dispatch: each half of the host adds its methods; unknown methods answer notImplemented.
class HostMethodTable {
public:
    void add(const QString& method, HostMethodHandler handler);
    // False when nobody added `method` (`result` is left to the caller). Arguments that are not a map
    // (null included) reach the handler as an empty map.
    bool dispatch(const QString& method, const platform::EncodableValue& arguments,
                  std::unique_ptr<platform::MethodResult>& result);

private:
    QHash<QString, HostMethodHandler> _handlers;
};

// Local capture, owned by the media half of the host; peer connections attach it by id ("addTrack",
// "addTransceiver" with a track, "rtpSenderReplaceTrack").
class LocalMediaDirectory {
public:
    virtual ~LocalMediaDirectory() = default;
    virtual rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> localTrack(const QString& trackId) const = 0;
    virtual rtc::scoped_refptr<webrtc::MediaStreamInterface> localStream(const QString& streamId) const = 0;
    // The track map the binding reads for a local track ("id","label","kind","enabled","settings", and for a
    // controlled microphone "localAudioControlToken" + "localAudioControlVersion": 1); empty when unknown.
    virtual platform::EncodableMap localTrackMap(const QString& trackId) const = 0;
};

// Remote media, owned by the peer connections; renderers draw it.
class RemoteMediaDirectory {
public:
    virtual ~RemoteMediaDirectory() = default;
    virtual rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> remoteTrack(const QString& peerConnectionId,
                                                                            const QString& trackId) const = 0;
    virtual rtc::scoped_refptr<webrtc::MediaStreamInterface> remoteStream(const QString& peerConnectionId,
                                                                          const QString& streamId) const = 0;
};

class HostEventStream;

struct HostContext {
    EngineCore& core;                      // threads and factory (engine_core.h)
    platform::BinaryMessenger& messenger;  // the host side of the link
    HostMethodTable& methods;
    LocalMediaDirectory* localMedia = nullptr;    // set once HostMedia exists
    RemoteMediaDirectory* remoteMedia = nullptr;  // set by the peer connection half
    HostEventStream* generalEvents = nullptr;     // "Quorvel.Event", owned by the host
};

}  // namespace trivalo::quorvel_engine
