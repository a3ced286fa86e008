#include "shared/media/presentation/player/video_window_requests.h"

#include "core/platform/method_channel.h"

namespace trivalo::media {

void VideoWindowRequests::setFullscreen(bool fullscreen) {
    _last = async::toFuture(sendAfter(_last, _host, fullscreen));
}

QCoro::Task<void> VideoWindowRequests::sendAfter(async::Future<void> before, platform::BinaryMessenger* host,
                                                 bool fullscreen) {
    try {
        co_await before;
    } catch (...) {
    }
    if (!host) {
        co_return;
    }
    try {
        const platform::MethodChannel channel(channelName, *host);
        // Named first: g++ 12 mishandles temporaries made inside a co_await's arguments.
        const QString method = QStringLiteral("setFullscreen");
        const platform::EncodableValue argument(fullscreen);
        co_await channel.invokeMethod(method, argument);
    } catch (...) {
        // A refused or unhandled request leaves the window as it was; the player goes on.
    }
}

}  // namespace trivalo::media
