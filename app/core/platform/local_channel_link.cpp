#include "core/platform/local_channel_link.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>

Q_LOGGING_CATEGORY(lcLocalChannelLink, "trivalo.platform.localchannellink")

namespace trivalo::platform {

namespace {

// Runs `work` on a later turn of `context`'s event loop; dropped if `context` dies first.
template <typename Work>
void post(QObject* context, Work work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// The reply to one message. It is given at most once; if it is never given (the handler forgot,
// or the link died with the message still queued) the caller still gets an empty reply.
class ReplyOnce {
public:
    explicit ReplyOnce(BinaryReply reply) : _reply(std::move(reply)) {}
    ~ReplyOnce() {
        if (_reply) {
            deliver(std::nullopt);
        }
    }

    void give(std::optional<QByteArray> answer, const QString& channel) {
        if (!_reply) {
            qCWarning(lcLocalChannelLink) << "Ignoring a second reply on" << channel;
            return;
        }
        deliver(std::move(answer));
    }

private:
    void deliver(std::optional<QByteArray> answer) {
        BinaryReply reply = std::move(_reply);
        _reply = nullptr;
        // Replies go through the application object rather than the link, because a caller
        // suspended on this reply must be resumed even when the link dies meanwhile.
        QObject* context = QCoreApplication::instance();
        if (!context) {
            qCWarning(lcLocalChannelLink) << "No application object: a reply is dropped.";
            return;
        }
        post(context, [reply = std::move(reply), answer = std::move(answer)]() {
            try {
                reply(answer);
            } catch (const std::exception& error) {
                qCWarning(lcLocalChannelLink) << "A reply callback threw:" << error.what();
            } catch (...) {
                qCWarning(lcLocalChannelLink) << "A reply callback threw.";
            }
        });
    }

    BinaryReply _reply;
};

}  // namespace

struct LocalChannelLink::Shared {
    QObject context;
};

class LocalChannelLink::Side : public BinaryMessenger {
public:
    explicit Side(QObject* context) : _context(context) {}

    void connectTo(Side* peer) { _peer = peer; }

    void send(const QString& channel, const QByteArray& message, BinaryReply reply) override {
        auto pending = std::make_shared<ReplyOnce>(reply ? std::move(reply) : BinaryReply([](auto) {}));
        Side* peer = _peer;
        post(_context, [peer, channel, message, pending]() { peer->deliver(channel, message, pending); });
    }

    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override {
        if (handler) {
            _handlers.insert(channel, std::move(handler));
        } else {
            _handlers.remove(channel);
        }
    }

private:
    // Only reached while the link (and so both sides) is alive: the posted work dies with the
    // context object, which the link destroys first.
    void deliver(const QString& channel, const QByteArray& message, const std::shared_ptr<ReplyOnce>& pending) {
        const auto found = _handlers.constFind(channel);
        if (found == _handlers.constEnd()) {
            pending->give(std::nullopt, channel);
            return;
        }
        // A copy, so a handler that replaces itself does not destroy the code it is running.
        const BinaryMessageHandler handler = found.value();
        try {
            handler(message, [pending, channel](std::optional<QByteArray> answer) {
                pending->give(std::move(answer), channel);
            });
        } catch (const std::exception& error) {
            qCWarning(lcLocalChannelLink) << "Handler of" << channel << "threw:" << error.what();
        } catch (...) {
            qCWarning(lcLocalChannelLink) << "Handler of" << channel << "threw.";
        }
    }

    QObject* _context;
    Side* _peer = nullptr;
    QHash<QString, BinaryMessageHandler> _handlers;
};

LocalChannelLink::LocalChannelLink()
    : _shared(std::make_shared<Shared>()),
      _app(std::make_unique<Side>(&_shared->context)),
      _host(std::make_unique<Side>(&_shared->context)) {
    _app->connectTo(_host.get());
    _host->connectTo(_app.get());
}

LocalChannelLink::~LocalChannelLink() {
    // Destroying the context first drops every queued delivery before the sides go away.
    _shared.reset();
}

BinaryMessenger& LocalChannelLink::appSide() {
    return *_app;
}

BinaryMessenger& LocalChannelLink::hostSide() {
    return *_host;
}

}  // namespace trivalo::platform
