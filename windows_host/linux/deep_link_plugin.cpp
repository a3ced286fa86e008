#include "deep_link_plugin.h"

#include <QtDebug>

namespace trivalo::host {

DeepLinkPlugin::DeepLinkPlugin(platform::BinaryMessenger& messenger, const QString& serverName)
    : _channel(QString::fromLatin1(kDeepLinksChannel), messenger) {
    platform::StreamHandler handler;
    handler.onListen = [this](const platform::EncodableValue&, platform::EventSink sink) {
        _sink = sink;
        std::vector<QByteArray> waiting;
        waiting.swap(_waiting);
        for (const QByteArray& link : waiting) deliver(link);
    };
    handler.onCancel = [this](const platform::EncodableValue&) { _sink.reset(); };
    _channel.setStreamHandler(std::move(handler));

    _server = std::make_unique<ContactLinkServer>(serverName, [this](const QByteArray& link) { deliver(link); });
    // Without the server this instance simply cannot receive hand-offs; a later process then
    // starts on its own, which is what it does when no instance runs.
    if (!_server->listen()) qWarning().noquote() << "contact links from other processes cannot be received";
}

DeepLinkPlugin::~DeepLinkPlugin() {
    _server.reset();
    _channel.setStreamHandler({});
}

void DeepLinkPlugin::deliver(const QByteArray& link) {
    if (_sink && _sink->isActive()) {
        _sink->success(QString::fromUtf8(link));
    } else {
        _waiting.push_back(link);
    }
}

}  // namespace trivalo::host
