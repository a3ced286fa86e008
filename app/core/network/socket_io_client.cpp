/*
 * Turns WebSocket text frames into Socket.IO events for one namespace, and emits and
 * acknowledgements into frames. Incoming text is decoded in two layers, first the Engine.IO packet
 * and then the Socket.IO packet inside a message, and moves the state from opening through
 * connecting to connected. Malformed input is thrown by the handlers and caught in onSocketText,
 * which ends the engine. Most endings meet in engineClosed, which resets the state and drops the
 * socket before it calls anybody, so that a receiver may call connect() at once. A generation
 * counter raised by each clean-up makes answers and timers of an earlier engine harmless.
 */
#include "core/network/socket_io_client.h"

#include "core/async/clock.h"
#include "core/network/socket_io_packet.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>

#include <array>
#include <utility>

namespace trivalo::network {

namespace {

Q_LOGGING_CATEGORY(lcSocketIo, "trivalo.network.socketio")

using Json = nlohmann::ordered_json;

// Names with a meaning of their own in Socket.IO, refused by both emit methods. The match is exact
// and case-sensitive: "disconnect" is refused, "Disconnect" passes.
constexpr std::array kReservedEvents = {"connect",       "connect_error",  "disconnect",
                                        "disconnecting", "newListener",    "removeListener"};

bool isReserved(const QString& event) {
    for (const char* reserved : kReservedEvents) {
        if (event == QLatin1String(reserved)) {
            return true;
        }
    }
    return false;
}

// A callback's failure is its own business: it must neither unwind into Qt nor be taken for bad
// input, which would drop the connection. Receivers of our signals must not throw at all; the
// guard around each emit only keeps a stray exception from reaching the packet parser.
template <typename Call>
void callGuarded(const Call& call, const char* what) {
    try {
        call();
    } catch (const std::exception& error) {
        qCWarning(lcSocketIo) << "handler of" << what << "threw:" << error.what();
    } catch (...) {
        qCWarning(lcSocketIo) << "handler of" << what << "threw a non-standard exception";
    }
}

}  // namespace

QString toWire(SocketIoDisconnectReason reason) {
    switch (reason) {
    case SocketIoDisconnectReason::serverDisconnect:
        return QStringLiteral("io server disconnect");
    case SocketIoDisconnectReason::clientDisconnect:
        return QStringLiteral("io client disconnect");
    case SocketIoDisconnectReason::forcedClose:
        return QStringLiteral("forced close");
    case SocketIoDisconnectReason::pingTimeout:
        return QStringLiteral("ping timeout");
    case SocketIoDisconnectReason::transportClose:
        return QStringLiteral("transport close");
    case SocketIoDisconnectReason::transportError:
        return QStringLiteral("transport error");
    case SocketIoDisconnectReason::parseError:
        return QStringLiteral("parse error");
    }
    // Reached only by a value that is none of the enumerators; the text is then a null string.
    return {};
}

// Both keys are present in the result: without data from the server or the transport, "data" is
// null rather than missing.
Json SocketIoConnectError::toJson() const {
    Json json = Json::object();
    json["message"] = message.toStdString();
    json["data"] = data;
    return json;
}

// Shared by all copies of one SocketIoAck, so that a send() through one copy uses up the answer
// for the others too.
struct SocketIoAck::State {
    std::function<void(const Json&)> send;
    bool sent = false;
};

// Does nothing on a default-made ack, which is what a receiver gets when the server asked for no
// answer.
void SocketIoAck::send(const Json& args) const {
    if (!_state || _state->sent) {
        return;
    }
    // Marked before the call, so that a nested send() is ignored. The answer counts as used even
    // if it is then dropped because the connection has ended.
    _state->sent = true;
    _state->send(args);
}

// Splits the URL in two: its path becomes the namespace, while the engine address takes its path
// from the options. With path "/chat", scheme https and default options, the namespace is "/chat"
// and the socket opens over wss at "/socket.io/".
SocketIoClient::SocketIoClient(QUrl url, SocketIoOptions options, async::Clock& clock, QObject* parent)
    : QObject(parent), _url(std::move(url)), _options(std::move(options)), _clock(clock) {
    _nsp = _url.path().isEmpty() ? QStringLiteral("/") : _url.path();

    _engineUrl = _url;
    const QString scheme = _url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        _engineUrl.setScheme(QStringLiteral("ws"));
    } else if (scheme == QLatin1String("https")) {
        _engineUrl.setScheme(QStringLiteral("wss"));
    }
    QString path = _options.path.isEmpty() ? QStringLiteral("/socket.io/") : _options.path;
    // An option given as "socket.io/" becomes "/socket.io/"; a URL with a host needs a path that
    // starts with a slash.
    if (!path.startsWith(QLatin1Char('/'))) {
        path.prepend(QLatin1Char('/'));
    }
    _engineUrl.setPath(path);
    QUrlQuery query(_url.query());
    // The caller's query is kept except for these two keys. They are removed before being added
    // because addQueryItem appends, and a caller's own EIO would otherwise be sent twice.
    query.removeAllQueryItems(QStringLiteral("EIO"));
    query.removeAllQueryItems(QStringLiteral("transport"));
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    _engineUrl.setQuery(query);
    _engineUrl.setFragment({});
}

// Pending acknowledgements are cleared, not failed, so no callback runs during destruction. The
// clean-up then detaches the socket, whose signals could otherwise reach a half-destroyed object.
SocketIoClient::~SocketIoClient() {
    _pendingAcks.clear();
    cleanup();
}

void SocketIoClient::setAuthProvider(AuthProvider provider) {
    _authProvider = std::move(provider);
}

// The payload is held in the provider and copied out at each connect, so a later change to the
// caller's object has no effect.
void SocketIoClient::setAuth(Json auth) {
    _authProvider = [auth = std::move(auth)] { return auth; };
}

// Only starts the attempt; the outcome comes later as connected() or connectError(). The state
// changes first, so a second call during the attempt returns at once.
void SocketIoClient::connect() {
    if (_state != State::disconnected) {
        return;
    }
    _state = State::opening;
    // Made without a parent: cleanup() is what releases it, through deleteLater().
    _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    QObject::connect(_socket, &QWebSocket::connected, this, &SocketIoClient::onSocketConnected);
    QObject::connect(_socket, &QWebSocket::textMessageReceived, this, &SocketIoClient::onSocketText);
    QObject::connect(_socket, &QWebSocket::binaryMessageReceived, this, &SocketIoClient::onSocketBinary);
    QObject::connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SocketIoClient::onSocketError);
    QObject::connect(_socket, &QWebSocket::disconnected, this, &SocketIoClient::onSocketClosed);
    _socket->open(_engineUrl);
}

// The namespace's disconnect packet has to be sent before engineClosed(), whose clean-up gives up
// the socket. An attempt still opening or connecting has no namespace to leave, so nothing is sent
// for it.
void SocketIoClient::disconnect() {
    if (_state == State::disconnected) {
        return;
    }
    const bool wasConnected = _state == State::connected;
    if (wasConnected) {
        try {
            sendEngine(encodeEnginePacket(EnginePacketType::message,
                                          encodeSocketIoPacket({SocketIoPacketType::disconnect, _nsp, {}, nullptr})));
        } catch (const std::exception&) {
            // The engine is going away anyway.
        }
    }
    engineClosed(SocketIoDisconnectReason::clientDisconnect, {});
}

// Unlike disconnect(), sends no disconnect packet to the server. Pending acknowledgements with a
// time-out still get their disconnected error.
void SocketIoClient::closeEngine() {
    if (_state == State::disconnected) {
        return;
    }
    engineClosed(SocketIoDisconnectReason::forcedClose, {});
}

void SocketIoClient::close() {
    // Silent means silent: no acknowledgement time-out may call back later either.
    _pendingAcks.clear();
    // Bypasses engineClosed(), which would emit signals and fail the acknowledgements.
    if (_state != State::disconnected) {
        _state = State::disconnected;
        cleanup();
    }
}

void SocketIoClient::fireEvent(const QString& event, const Json& args, std::optional<int64_t> ackId) {
    SocketIoAck ack;
    if (ackId) {
        ack._state = std::make_shared<SocketIoAck::State>();
        // Ties the answer to the engine the event came on. If the event arrived in generation 3
        // and the client has since reconnected, the counter has moved on and sendAck() drops the
        // answer, whose id would mean nothing to the new connection.
        const uint64_t generation = _cleanupGeneration;
        const int64_t id = *ackId;
        QPointer<SocketIoClient> self(this);
        ack._state->send = [self, generation, id](const Json& answer) {
            if (self) {
                self->sendAck(generation, id, answer);
            }
        };
    }
    // A local copy, because the text is still needed for logging after a throwing handler, which
    // may have destroyed the client by then.
    const std::string name = event.toStdString();
    callGuarded([&] { emit eventReceived(event, args, ack); }, name.c_str());
}

void SocketIoClient::sendAck(uint64_t cleanupGeneration, int64_t id, const Json& args) {
    if (cleanupGeneration != _cleanupGeneration || _state != State::connected) {
        return;
    }
    // An answer that is no array is wrapped as a single argument: 5 goes out as [5], while [5]
    // stays as it is.
    const Json list = args.is_array() ? args : Json::array({args});
    try {
        sendEngine(encodeEnginePacket(EnginePacketType::message,
                                      encodeSocketIoPacket({SocketIoPacketType::ack, _nsp, id, list})));
    } catch (const Json::exception& error) {
        qCWarning(lcSocketIo) << "acknowledgement not sent:" << error.what();
    }
}

// Sends without keeping any record, so the caller learns nothing about delivery. A payload that
// fails to encode is reported as SocketIoException before anything is sent.
void SocketIoClient::emitEvent(const QString& event, const Json& args) {
    if (isReserved(event)) {
        throw SocketIoException(QStringLiteral("\"%1\" is a reserved event name.").arg(event));
    }
    if (_state != State::connected) {
        throw SocketIoException(QStringLiteral("The socket is not connected."));
    }
    Json data = Json::array({event.toStdString()});
    // An array is spread into the argument list: "msg" with [1,2] becomes ["msg",1,2]. To send an
    // array as one argument, wrap it once more: [[1,2]] becomes ["msg",[1,2]].
    if (args.is_array()) {
        data.insert(data.end(), args.begin(), args.end());
    } else {
        data.push_back(args);
    }
    std::string frame;
    try {
        frame = encodeEnginePacket(EnginePacketType::message,
                                   encodeSocketIoPacket({SocketIoPacketType::event, _nsp, {}, data}));
    } catch (const Json::exception& error) {
        throw SocketIoException(QStringLiteral("The payload cannot be encoded: %1").arg(QString::fromUtf8(error.what())));
    }
    sendEngine(frame);
}

void SocketIoClient::emitWithAck(const QString& event,
                                 const Json& args,
                                 AckCallback callback,
                                 std::optional<std::chrono::milliseconds> timeout) {
    if (isReserved(event)) {
        throw SocketIoException(QStringLiteral("\"%1\" is a reserved event name.").arg(event));
    }
    if (_state != State::connected) {
        throw SocketIoException(QStringLiteral("The socket is not connected."));
    }
    Json data = Json::array({event.toStdString()});
    if (args.is_array()) {
        data.insert(data.end(), args.begin(), args.end());
    } else {
        data.push_back(args);
    }
    // Ids start at 0 and are not reset on reconnect, so an answer can't be matched to an emit of
    // an earlier engine. An emit that fails to encode still uses up its id, which only leaves a
    // gap.
    const int64_t id = _nextAckId++;
    std::string frame;
    try {
        frame = encodeEnginePacket(EnginePacketType::message,
                                   encodeSocketIoPacket({SocketIoPacketType::event, _nsp, id, data}));
    } catch (const Json::exception& error) {
        throw SocketIoException(QStringLiteral("The payload cannot be encoded: %1").arg(QString::fromUtf8(error.what())));
    }

    // Built only after encoding succeeded, so an emit that throws there leaves no callback behind.
    // Without a time-out the timer stays null, which failPendingAcks() later reads as "has no
    // error path".
    PendingAck pending;
    pending.callback = std::move(callback);
    if (timeout) {
        QPointer<SocketIoClient> self(this);
        pending.timer = _clock.createTimer(*timeout, [self, id] {
            if (!self) {
                return;
            }
            const auto found = self->_pendingAcks.find(id);
            if (found == self->_pendingAcks.end()) {
                return;
            }
            // Moved into a local first: erasing destroys the stored callback, and the callback
            // itself may destroy the client. With the entry gone, a late answer finds nothing and
            // the callback can't run twice.
            const AckCallback expired = std::move(found->second.callback);
            // Erasing destroys the running timer's handle; the clock allows that.
            self->_pendingAcks.erase(found);
            callGuarded([&] { expired(SocketIoAckError::timedOut, Json::array()); }, "ack time-out");
        });
    }
    // Registered before the send, so that whatever the send sets off, an answer or a failure,
    // finds the entry.
    _pendingAcks.emplace(id, std::move(pending));
    sendEngine(frame);
}

// Between engines there is no socket and the frame is silently dropped. This covers a callback
// that closed the client in the middle of a handler.
void SocketIoClient::sendEngine(const std::string& frame) {
    if (_socket != nullptr) {
        _socket->sendTextMessage(QString::fromStdString(frame));
    }
}

void SocketIoClient::onSocketConnected() {
    // Nothing to send yet: the server speaks first with its open packet.
}

// The one place where handler exceptions become a closed engine. If the engine has already ended
// by then, engineClosed() returns without a second report.
void SocketIoClient::onSocketText(const QString& frame) {
    const std::string text = frame.toStdString();
    try {
        handleEnginePacket(text);
    } catch (const SocketIoProtocolException& error) {
        qCWarning(lcSocketIo) << "dropping the connection:" << error.message();
        engineClosed(SocketIoDisconnectReason::parseError, error.message());
    } catch (const std::exception& error) {
        // Nothing may unwind into Qt; an unexpected failure ends this engine like bad input.
        qCWarning(lcSocketIo) << "dropping the connection:" << error.what();
        engineClosed(SocketIoDisconnectReason::parseError, QString::fromUtf8(error.what()));
    }
}

void SocketIoClient::onSocketBinary(const QByteArray&) {
    engineClosed(SocketIoDisconnectReason::parseError, QStringLiteral("Binary frames are not supported."));
}

// The error text is read before engineClosed(), which gives up the socket. The clean-up also
// detaches the signals, so a disconnected signal following the error isn't reported as a second
// ending.
void SocketIoClient::onSocketError() {
    const QString description = _socket != nullptr ? _socket->errorString() : QString();
    engineClosed(SocketIoDisconnectReason::transportError, description);
}

void SocketIoClient::onSocketClosed() {
    engineClosed(SocketIoDisconnectReason::transportClose, {});
}

void SocketIoClient::handleEnginePacket(const std::string& frame) {
    const EnginePacket packet = decodeEnginePacket(frame);
    // The first packet has to be the open packet, since it carries the ping intervals. Any other
    // type, even close or ping, ends the attempt as a parse error.
    if (_state == State::opening) {
        if (packet.type != EnginePacketType::open) {
            throw SocketIoProtocolException(QStringLiteral("Expected the Engine.IO open packet."));
        }
        const EngineOpenInfo info = parseEngineOpen(packet.data);
        _pingIntervalMs = info.pingIntervalMs;
        _pingTimeoutMs = info.pingTimeoutMs;
        // Set before the connect packet is built, so that a failing auth provider is reported from
        // the connecting state.
        _state = State::connecting;
        armPingWatch();
        sendNamespaceConnect();
        return;
    }
    switch (packet.type) {
    case EnginePacketType::open:
        throw SocketIoProtocolException(QStringLiteral("A second Engine.IO open packet."));
    case EnginePacketType::close:
        engineClosed(SocketIoDisconnectReason::transportClose, {});
        return;
    case EnginePacketType::ping:
        // Each ping from the server starts the wait anew. The pong returns the ping's own data.
        armPingWatch();
        sendEngine(encodeEnginePacket(EnginePacketType::pong, packet.data));
        return;
    case EnginePacketType::pong:
    case EnginePacketType::noop:
        return;
    case EnginePacketType::upgrade:
        throw SocketIoProtocolException(QStringLiteral("Unexpected Engine.IO upgrade packet."));
    case EnginePacketType::message:
        handleSocketPacket(packet.data);
        return;
    }
}

// A provider that throws, or gives neither an object nor null, ends the attempt through
// onSocketText(). The owner then gets connectError with message "parse error" and the reason under
// data["description"].
void SocketIoClient::sendNamespaceConnect() {
    Json auth = nullptr;
    if (_authProvider) {
        try {
            auth = _authProvider();
        } catch (const std::exception& error) {
            throw SocketIoProtocolException(
                QStringLiteral("The auth payload could not be built: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    if (!auth.is_null() && !auth.is_object()) {
        throw SocketIoProtocolException(QStringLiteral("The auth payload must be an object."));
    }
    sendEngine(encodeEnginePacket(EnginePacketType::message,
                                  encodeSocketIoPacket({SocketIoPacketType::connect, _nsp, {}, auth})));
}

void SocketIoClient::handleSocketPacket(const std::string& text) {
    const SocketIoPacket packet = decodeSocketIoPacket(text);
    if (packet.nsp != _nsp) {
        return;  // one namespace per engine: anything else is not ours
    }
    switch (packet.type) {
    case SocketIoPacketType::connect: {
        if (_state != State::connecting) {
            throw SocketIoProtocolException(QStringLiteral("Unexpected namespace connect packet."));
        }
        const auto sid = packet.data.is_object() ? packet.data.find("sid") : packet.data.end();
        if (!packet.data.is_object() || sid == packet.data.end() || !sid->is_string()) {
            throw SocketIoProtocolException(QStringLiteral("Namespace connect packet without sid."));
        }
        // The session id and state are in place before the signal, so a receiver can read id() or
        // emit events from inside its handler.
        _namespaceSid = QString::fromStdString(sid->get<std::string>());
        _state = State::connected;
        callGuarded([&] { emit connected(); }, "connect");
        return;
    }
    // A refusal doesn't go through engineClosed(), because the server's own message and data have
    // to reach the receiver in place of a local text.
    case SocketIoPacketType::connectError: {
        SocketIoConnectError error;
        error.fromServer = true;
        if (packet.data.is_string()) {
            error.message = QString::fromStdString(packet.data.get<std::string>());
        } else {
            error.message = QString::fromStdString(packet.data["message"].get<std::string>());
            const auto data = packet.data.find("data");
            if (data != packet.data.end()) {
                error.data = *data;
            }
        }
        // The server closes the engine after refusing; we do not wait for it.
        _state = State::disconnected;
        cleanup();
        callGuarded([&] { emit connectError(error); }, "connect_error");
        return;
    }
    case SocketIoPacketType::disconnect:
        if (_state != State::connected) {
            throw SocketIoProtocolException(QStringLiteral("Namespace disconnect before connect."));
        }
        // The engine serves this namespace alone, so losing the namespace closes the whole
        // connection.
        engineClosed(SocketIoDisconnectReason::serverDisconnect, {});
        return;
    case SocketIoPacketType::event: {
        if (_state != State::connected) {
            return;  // an event may not precede the namespace's connect; drop it
        }
        // Relies on the data being a non-empty array that starts with a string. ["msg",1,2] gives
        // the event "msg" with [1,2], and ["msg"] gives it an empty array.
        const QString name = QString::fromStdString(packet.data.front().get<std::string>());
        const Json args(packet.data.begin() + 1, packet.data.end());
        fireEvent(name, args, packet.id);
        return;
    }
    case SocketIoPacketType::ack: {
        const auto found = _pendingAcks.find(*packet.id);
        if (found == _pendingAcks.end()) {
            return;  // late (timed out) or never asked for
        }
        // Taken out and erased before the call, which also drops the timer, so no time-out can
        // follow the answer. The callback may then emit again or destroy the client, as nothing
        // after it touches a member.
        const AckCallback callback = std::move(found->second.callback);
        _pendingAcks.erase(found);
        callGuarded([&] { callback(SocketIoAckError::none, packet.data); }, "ack");
        return;
    }
    case SocketIoPacketType::binaryEvent:
    case SocketIoPacketType::binaryAck:
        throw SocketIoProtocolException(QStringLiteral("Binary Socket.IO packets are not supported."));
    }
}

// Replaces the previous watch, so only the latest deadline counts. With an interval of 25000 ms
// and a time-out of 20000 ms, the engine ends after 45000 ms without a ping. The generation check
// keeps a watch from an earlier engine from closing a newer one.
void SocketIoClient::armPingWatch() {
    const uint64_t generation = _cleanupGeneration;
    QPointer<SocketIoClient> self(this);
    _pingWatch = _clock.createTimer(std::chrono::milliseconds(_pingIntervalMs + _pingTimeoutMs), [self, generation] {
        if (self && self->_cleanupGeneration == generation && self->_state != State::disconnected) {
            self->engineClosed(SocketIoDisconnectReason::pingTimeout, {});
        }
    });
}

// The first reason wins: once the state is disconnected, further calls return at once. The order
// is state, clean-up, acknowledgements, then the signal.
void SocketIoClient::engineClosed(SocketIoDisconnectReason reason, const QString& description) {
    const State endedIn = _state;
    if (endedIn == State::disconnected) {
        return;
    }
    _state = State::disconnected;
    _namespaceSid.clear();
    // Clean up before telling anybody, so that a receiver that connects again starts afresh
    // and nothing of this engine reaches it.
    cleanup();
    const QPointer<SocketIoClient> self(this);
    failPendingAcks();
    if (!self) {
        return;  // an acknowledgement callback destroyed the client
    }
    const bool byClient =
        reason == SocketIoDisconnectReason::clientDisconnect || reason == SocketIoDisconnectReason::forcedClose;
    // Decided by the state the engine ended in, not by _state, which an acknowledgement callback
    // may have changed by connecting again.
    if (endedIn == State::connected) {
        callGuarded([&] { emit disconnected(reason, description); }, "disconnect");
    } else if (!byClient) {
        SocketIoConnectError error;
        // Before the engine opened, every way of failing means the WebSocket never came up.
        const SocketIoDisconnectReason cause =
            endedIn == State::opening && reason == SocketIoDisconnectReason::transportClose
                ? SocketIoDisconnectReason::transportError
                : reason;
        switch (cause) {
        case SocketIoDisconnectReason::transportError:
            error.message = QStringLiteral("websocket error");
            break;
        case SocketIoDisconnectReason::pingTimeout:
            error.message = QStringLiteral("ping timeout");
            break;
        case SocketIoDisconnectReason::parseError:
            error.message = QStringLiteral("parse error");
            break;
        default:
            error.message = QStringLiteral("transport close");
            break;
        }
        if (!description.isEmpty()) {
            error.data = Json{{"description", description.toStdString()}};
        }
        callGuarded([&] { emit connectError(error); }, "connect_error");
    }
}

// Releases what belongs to one engine and makes its leftovers stale. It leaves _state and
// _pendingAcks alone: each caller decides whether waiting callbacks are failed or dropped.
void SocketIoClient::cleanup() {
    ++_cleanupGeneration;
    _pingWatch.reset();
    _namespaceSid.clear();
    if (_socket != nullptr) {
        // The member is emptied and the signals are detached before closing, because close() and
        // abort() can emit signals that would lead straight back into engineClosed().
        QWebSocket* socket = std::exchange(_socket, nullptr);
        QObject::disconnect(socket, nullptr, this, nullptr);
        // A connected socket is closed politely so that a last packet (our disconnect) goes
        // out; anything else is cut.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->flush();
            socket->close();
        } else {
            socket->abort();
        }
        // Never delete it here: we may be inside one of its own signals.
        socket->deleteLater();
    }
}

void SocketIoClient::failPendingAcks() {
    // Without a time-out an acknowledgement has no error path: it is dropped silently.
    std::map<int64_t, PendingAck> pending = std::exchange(_pendingAcks, {});
    const QPointer<SocketIoClient> self(this);
    for (auto& [id, ack] : pending) {
        if (!self) {
            return;  // a callback destroyed the client: the others die with it, unanswered
        }
        // Having a timer is what marks an emit with a time-out. It is released before the callback
        // runs, so that the same emit can't also report timedOut.
        if (ack.timer) {
            ack.timer.reset();
            const AckCallback callback = std::move(ack.callback);
            callGuarded([&] { callback(SocketIoAckError::disconnected, Json::array()); }, "ack");
        }
    }
}

}  // namespace trivalo::network
