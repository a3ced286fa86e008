#pragma once

#include "core/async/completer.h"

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::media {

// Full-screen requests to the host's window, each sent after the one before it has finished so
// the host sees them in order. A host without the handler, and any error it answers, are ignored:
// the picture still goes full screen inside the window. The chain lives in its own futures, so a
// request queued by a player that is going away is still sent.
class VideoWindowRequests {
public:
    static inline const QString channelName = QStringLiteral("trivalo/video_window");

    // `host` may be null (no host: requests go nowhere); it must outlive every request.
    explicit VideoWindowRequests(platform::BinaryMessenger* host) : _host(host) {}

    void setFullscreen(bool fullscreen);
    // Completes when every request queued so far has finished.
    async::Future<void> idle() const { return _last; }

private:
    static QCoro::Task<void> sendAfter(async::Future<void> before, platform::BinaryMessenger* host, bool fullscreen);

    platform::BinaryMessenger* _host;
    async::Future<void> _last = async::Future<void>::ready();
};

}  // namespace trivalo::media
