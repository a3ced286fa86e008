#pragma once

#include <QString>

#include <memory>

// Where the remote video of a call comes from when a renderer attaches to it: the remote stream
// that arrived with the first remote video track, or the exact receiver track of the peer video
// media binding.
namespace trivalo::calls {

class CallPeerVideoMediaBinding;
class QuorvelCallRemoteVideoMedia;

enum class CallRemoteVideoSourceKind { legacyStream, exactTrack };
QString toName(CallRemoteVideoSourceKind kind);

class CallRemoteVideoSource {
public:
    static CallRemoteVideoSource legacyStream(std::shared_ptr<QuorvelCallRemoteVideoMedia> media) {
        return CallRemoteVideoSource(CallRemoteVideoSourceKind::legacyStream, std::move(media), nullptr);
    }
    static CallRemoteVideoSource exactTrack(std::shared_ptr<CallPeerVideoMediaBinding> binding) {
        return CallRemoteVideoSource(CallRemoteVideoSourceKind::exactTrack, nullptr, std::move(binding));
    }

    CallRemoteVideoSourceKind kind() const { return _kind; }
    // Set for legacyStream.
    const std::shared_ptr<QuorvelCallRemoteVideoMedia>& media() const { return _media; }
    // Set for exactTrack.
    const std::shared_ptr<CallPeerVideoMediaBinding>& binding() const { return _binding; }

    // The same source: equal kinds, and either both carry media with equal identities that are
    // not blank, or (when either media is missing) both carry the same binding.
    bool same(const CallRemoteVideoSource& other) const;

private:
    CallRemoteVideoSource(CallRemoteVideoSourceKind kind, std::shared_ptr<QuorvelCallRemoteVideoMedia> media,
                          std::shared_ptr<CallPeerVideoMediaBinding> binding)
        : _kind(kind), _media(std::move(media)), _binding(std::move(binding)) {}

    CallRemoteVideoSourceKind _kind;
    std::shared_ptr<QuorvelCallRemoteVideoMedia> _media;
    std::shared_ptr<CallPeerVideoMediaBinding> _binding;
};

}  // namespace trivalo::calls
