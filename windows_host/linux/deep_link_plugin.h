#pragma once

#include "contact_link_handoff.h"
#include "core/platform/event_channel.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::host {

inline constexpr const char* kDeepLinksChannel = "trivalo/deep_links";

// Contact links that later processes hand to this instance, delivered to the app as text events
// on the deep-links event channel. Links that arrive while the app does not listen wait for it,
// so a link handed over during start-up is not lost.
class DeepLinkPlugin {
public:
    DeepLinkPlugin(platform::BinaryMessenger& messenger, const QString& serverName);
    ~DeepLinkPlugin();

    DeepLinkPlugin(const DeepLinkPlugin&) = delete;
    DeepLinkPlugin& operator=(const DeepLinkPlugin&) = delete;

    bool isListeningForHandOffs() const { return _server && _server->isListening(); }
    void deliver(const QByteArray& link);

private:
    platform::EventChannel _channel;
    std::optional<platform::EventSink> _sink;
    std::vector<QByteArray> _waiting;
    std::unique_ptr<ContactLinkServer> _server;
};

}  // namespace trivalo::host
