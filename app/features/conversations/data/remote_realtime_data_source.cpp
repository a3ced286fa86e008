/*
 * Carries realtime traffic between one Socket.IO socket and the typed streams that the app listens
 * to. A connect call builds the socket and its reconnect policy, wires the signals and leaves the
 * timing of attempts to the policy, which calls back through policyConnect. Server events are
 * parsed into their stream or dropped, and emits that want an answer wait in _pendingAcks until an
 * acknowledgement or a timer settles them. Two counters retire what is outdated: _generation
 * covers a socket and its callbacks, _visibilityObservationGeneration covers visibility
 * observations. Disconnecting allows a later connect, disposing does not.
 */
#include "features/conversations/data/remote_realtime_data_source.h"

#include "core/auth/token_store.h"
#include "features/conversations/data/realtime_socket_io_socket.h"

#include <utility>

namespace trivalo::conversations {

namespace {

using formatting::Json;

// Stands in when no refresh was supplied. None tells the policy that the session cannot be
// renewed.
QCoro::Task<std::optional<QString>> noRefresh() {
    co_return std::nullopt;
}

// Without a publisher the wish still travels in every handshake; nothing else is sent.
class HeldVisibilityWish final : public RealtimeVisibilityCompanion {
public:
    bool isVisible() const override { return _visible; }
    void setVisible(bool visible) override { _visible = visible; }
    void authenticated() override {}
    void disconnected() override {}
    void dispose() override {}

private:
    // Starts hidden, so handshakes announce presenceVisible as false until an observation asks
    // otherwise.
    bool _visible = false;
};

// Treats an empty token like a missing one, so callers have a single case to test before they
// connect.
std::optional<QString> nonEmpty(std::optional<QString> token) {
    if (token && token->isEmpty()) {
        return std::nullopt;
    }
    return token;
}

}  // namespace

// The position of a name is also the index of its stream in _callStreams: "call:signal" is at 3
// and is delivered on _callStreams[3]. The constructor makes one stream per name, so a name added
// here gets its stream without further code.
const QStringList& realtimeCallEventNames() {
    static const QStringList names{
        QStringLiteral("call:invited"),           QStringLiteral("call:updated"),
        QStringLiteral("call:media:state"),       QStringLiteral("call:signal"),
        QStringLiteral("call:screen:state"),      QStringLiteral("call:screen:signal"),
        QStringLiteral("call:signal:pair-ready"), QStringLiteral("call:signal:recovery:requested"),
        QStringLiteral("call:endpoint:ready"),
    };
    return names;
}

// Acts as the filter in onServerEvent, where an event missing from this list is dropped before any
// branch sees it. A new event therefore needs its name here and a branch there, except for call
// events, which the last branch handles by index.
const QStringList& RemoteRealtimeDataSource::serverEventNames() {
    static const QStringList names = [] {
        QStringList list{
            QStringLiteral("message:new"),       QStringLiteral("message:receipt"),
            QStringLiteral("message:reaction"),  QStringLiteral("message:edited"),
            QStringLiteral("poll:updated"),      QStringLiteral("message:deleted"),
            QStringLiteral("typing"),            QStringLiteral("presence:snapshot"),
            QStringLiteral("presence:privacy-changed"), QStringLiteral("presence:ready"),
            QStringLiteral("presence:update"),
        };
        // The names that toWire gives must start with "group:", because onServerEvent picks the
        // group parser by that prefix.
        for (auto type : {GroupConversationEventType::created, GroupConversationEventType::updated,
                          GroupConversationEventType::membersAdded, GroupConversationEventType::memberRemoved,
                          GroupConversationEventType::memberRoleUpdated,
                          GroupConversationEventType::ownershipTransferred, GroupConversationEventType::deleted}) {
            list.append(toWire(type));
        }
        list.append(QStringLiteral("direct:user-state.updated"));
        list.append(QStringLiteral("user:block.updated"));
        list.append(QStringLiteral("history:changed"));
        list.append(realtimeCallEventNames());
        return list;
    }();
    return names;
}

// Every handshake payload is built here, so the token and the current visibility wish travel
// together whichever path leads to the attempt.
Json RemoteRealtimeDataSource::handshakeAuth(const QString& token, bool presenceVisible) {
    Json auth = Json::object();
    auth["token"] = formatting::textJson(token);
    auth["presenceVisibilityProtocol"] = 1;
    auth["presenceVisible"] = presenceVisible;
    return auth;
}

Json RemoteRealtimeDataSource::connectOptions(const Json& auth) {
    Json options = Json::object();
    options["transports"] = Json::array({"websocket"});
    options["autoConnect"] = false;
    // The socket never reconnects by itself: the reconnect policy decides every attempt.
    options["reconnection"] = false;
    options["forceNew"] = true;
    options["reconnectionDelay"] = 500;
    options["reconnectionDelayMax"] = 5000;
    options["auth"] = auth;
    return options;
}

// Fills in whatever the dependencies leave out: the system clock, an in-memory token store, a
// refresh that yields nothing, the real socket factory and a locally held visibility wish. No
// socket is made until connect.
RemoteRealtimeDataSource::RemoteRealtimeDataSource(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      _socketUrl(std::move(dependencies.socketUrl)),
      _tokens(std::move(dependencies.tokens)),
      _refresh(std::move(dependencies.refresh)),
      _clock(dependencies.clock != nullptr ? dependencies.clock : &async::systemClock()),
      _socketFactory(std::move(dependencies.socketFactory)),
      _retryDelay(std::move(dependencies.retryDelay)),
      _ackTimeout(dependencies.ackTimeout) {
    if (!_tokens) {
        _tokens = std::make_shared<auth::InMemoryTokenStore>();
    }
    if (!_refresh) {
        _refresh = noRefresh;
    }
    if (!_socketFactory) {
        // Captures the clock pointer by value and not the source itself. The clock has to outlive
        // the sockets made with it.
        _socketFactory = [clock = _clock](const QString& url, const Json& options) {
            return createRealtimeSocket(url, options, *clock);
        };
    }
    for (qsizetype i = 0; i < realtimeCallEventNames().size(); ++i) {
        _callStreams.push_back(std::make_unique<async::StreamController<Json>>());
    }
    // The companion factories receive a reference to a source still under construction. They run
    // after the token store, refresh, socket factory and call streams are in place.
    if (dependencies.presenceFactory) {
        _presence = dependencies.presenceFactory(*this);
    }
    if (dependencies.visibilityFactory) {
        _visibility = dependencies.visibilityFactory(*this);
    }
    // Visibility always has an object behind it and is used without checks, whereas _presence may
    // stay null and has to be tested at each use.
    if (!_visibility) {
        _visibility = std::make_unique<HeldVisibilityWish>();
    }
}

// Disconnecting and disposing leave pending acknowledgements to their own timers. Destruction ends
// those timers, so it has to settle whatever is left itself.
RemoteRealtimeDataSource::~RemoteRealtimeDataSource() {
    dispose();
    // Whoever still waits for an acknowledgement must not wait for ever.
    auto pending = std::exchange(_pendingAcks, {});
    for (auto& [id, ack] : pending) {
        // The timer goes first so it cannot fire for an entry that is being finished. The entries
        // were moved out of _pendingAcks beforehand, so a callback that looks there finds nothing
        // to settle twice.
        ack.timer.reset();
        ack.finish(std::nullopt);
    }
}

bool RemoteRealtimeDataSource::isConnected() const {
    return !_disposed && _socket && _socket->isConnected();
}

// Does nothing while a socket exists, even one that is not connected. To move to another token at
// once, call disconnect first.
void RemoteRealtimeDataSource::connect(const QString& token) {
    if (_disposed || token.isEmpty() || _socket) {
        return;
    }
    // The socket gets its first handshake payload at creation, and policyConnect sets a newer one
    // before each attempt.
    auto socket = _socketFactory(_socketUrl, connectOptions(handshakeAuth(token, isPresenceVisible())));
    if (!socket) {
        return;
    }
    const std::uint64_t generation = ++_generation;
    _socket = std::move(socket);

    // The policy's refresh may finish after the source is gone.
    const QPointer<RemoteRealtimeDataSource> self(this);
    RealtimeReconnectPolicy::Operations operations;
    // The pointer check covers a destroyed source and the generation check a replaced socket. If
    // this socket has generation 3, disconnect moves the counter to 4 and a late call from the old
    // policy no longer reaches a socket.
    operations.connect = [self, generation](const QString& attemptToken) {
        if (self && self->isCurrent(generation)) {
            self->policyConnect(generation, attemptToken);
        }
    };
    operations.dropTransport = [self, generation] {
        if (self && self->isCurrent(generation) && self->_socket) {
            self->_socket->dropTransport();
        }
    };
    operations.report = [](const QString&) {};
    operations.refresh = _refresh;
    operations.retryDelay = _retryDelay;
    _policy = std::make_shared<RealtimeReconnectPolicy>(*_clock, _tokens, std::move(operations));
    // A socket made while the network is blocked waits for access instead of trying at once.
    _policy->setNetworkAccess(_networkAccess);

    // Listening starts before the policy does, because the first attempt may emit its outcome
    // synchronously from inside start.
    listenToSocket(generation);
    _policy->start(token);
}

void RemoteRealtimeDataSource::policyConnect(std::uint64_t generation, const QString& token) {
    if (!isCurrent(generation) || !_socket) {
        return;
    }
    // The payload must be set before connect, since it applies to the next attempt. This is how a
    // refreshed token or a changed visibility wish reaches the server.
    setHandshake(token);
    _socket->connect();
}

void RemoteRealtimeDataSource::setHandshake(const QString& token) {
    if (_socket) {
        _socket->setAuth(handshakeAuth(token, isPresenceVisible()));
    }
}

void RemoteRealtimeDataSource::listenToSocket(std::uint64_t generation) {
    // Each slot swallows whatever fails inside it: nothing may unwind into the socket's emit.
    auto guarded = [this, generation](auto body) {
        return [this, generation, body](auto&&... args) {
            // Checked when the signal arrives, so a signal belonging to an earlier socket is
            // ignored even if its connection still exists.
            if (!isCurrent(generation)) {
                return;
            }
            try {
                body(args...);
            } catch (...) {
                // A payload that breaks a reader in any way is dropped without a word.
            }
        };
    };
    RealtimeSocket* socket = _socket.get();
    QObject::connect(socket, &RealtimeSocket::connected, this, guarded([this] { onConnect(); }));
    QObject::connect(socket, &RealtimeSocket::disconnected, this, guarded([this](const QString&) { onDisconnect(); }));
    QObject::connect(socket, &RealtimeSocket::connectFailed, this,
                     guarded([this](const Json& error) { onConnectError(error); }));
    QObject::connect(socket, &RealtimeSocket::eventReceived, this,
                     guarded([this](const QString& event, const Json& payload) { onServerEvent(event, payload); }));
}

// The policy and the companions learn of the connection before the public signal goes out, so
// listeners find them already in the connected state.
void RemoteRealtimeDataSource::onConnect() {
    if (_policy) {
        _policy->authenticated();
    }
    _visibility->authenticated();
    if (_presence) {
        _presence->authenticated();
    }
    addIfOpen(_connected, RealtimeSignal{});
}

// The companions and the policy hear of the loss before the public signal does. The socket object
// is kept, so the policy can connect it again.
void RemoteRealtimeDataSource::onDisconnect() {
    if (_presence) {
        _presence->disconnected();
    }
    _visibility->disconnected();
    if (_policy) {
        _policy->disconnected();
    }
    addIfOpen(_disconnected, RealtimeSignal{});
}

// Only the policy hears of a failed attempt. The connected and disconnected streams stay silent,
// as no connection began or ended.
void RemoteRealtimeDataSource::onConnectError(const Json& error) {
    if (_policy) {
        _policy->failed(classifyConnectFailure(error));
    }
}

// Picks one branch per event. A payload whose parser yields nothing is dropped, and the streams
// carry parsed values except for call events. The exact names are tested before the call lookup,
// which comes last.
void RemoteRealtimeDataSource::onServerEvent(const QString& event, const Json& payload) {
    if (!serverEventNames().contains(event)) {
        return;  // not one the source listens to
    }
    if (event == QLatin1String("message:new")) {
        if (auto message = tryParseRealtimeMessage(payload)) {
            addIfOpen(_messages, std::move(*message));
        }
    } else if (event == QLatin1String("message:receipt")) {
        if (auto receipt = RealtimeReceipt::tryParse(payload)) {
            addIfOpen(_receipts, std::move(*receipt));
        }
    } else if (event == QLatin1String("message:reaction")) {
        if (auto update = RemoteReactionUpdate::tryParse(payload)) {
            addIfOpen(_reactions, std::move(*update));
        }
    } else if (event == QLatin1String("message:edited")) {
        if (auto edit = RemoteMessageEdit::tryParse(payload)) {
            addIfOpen(_edits, std::move(*edit));
        }
    } else if (event == QLatin1String("poll:updated")) {
        if (auto update = PollUpdate::tryParse(payload)) {
            addIfOpen(_pollUpdates, std::move(*update));
        }
    } else if (event == QLatin1String("message:deleted")) {
        if (auto deletion = RemoteMessageDeletion::tryParse(payload)) {
            addIfOpen(_deletions, std::move(*deletion));
        }
    } else if (event == QLatin1String("typing")) {
        if (auto typing = RemoteTypingEvent::tryParse(payload)) {
            addIfOpen(_typing, std::move(*typing));
        }
    } else if (event.startsWith(QLatin1String("presence:"))) {
        if (_presence) {
            _presence->handleEvent(event, payload);
        }
    } else if (event.startsWith(QLatin1String("group:"))) {
        if (auto groupEvent = GroupConversationEvent::tryParse(event, payload)) {
            addIfOpen(_groupEvents, std::move(*groupEvent));
        }
    } else if (event == QLatin1String("direct:user-state.updated")) {
        if (auto state = DirectConversationUserStateEvent::tryParse(payload)) {
            addIfOpen(_directUserState, std::move(*state));
        }
    } else if (event == QLatin1String("user:block.updated")) {
        if (auto block = DirectUserBlockEvent::tryParse(payload)) {
            // A blocked or paused peer's presence must disappear before anyone sees the block.
            if (_presence) {
                // Must also run before the block is moved into its stream, as the fields read here
                // would be gone afterwards.
                _presence->privacyChanged(block->targetUserId, block->revision,
                                          block->availability == DirectConnectionAvailability::available);
            }
            addIfOpen(_userBlocks, std::move(*block));
        }
    } else if (event == QLatin1String("history:changed")) {
        // The payload serves only to recognise the hint. Listeners get a bare signal and have to
        // fetch the changes themselves.
        if (isHistoryChangedHint(payload)) {
            addIfOpen(_historyChanged, RealtimeSignal{});
        }
    } else if (auto index = realtimeCallEventNames().indexOf(event); index >= 0) {
        // The call code validates its own payloads: they pass on exactly as received.
        addIfOpen(*_callStreams[static_cast<std::size_t>(index)], payload);
    }
}

// Tears down the current connection but leaves the source usable, so connect can build a new
// socket and policy later. Pending acknowledgements are not settled here.
void RemoteRealtimeDataSource::disconnect() {
    // Cuts off existing observations first: their later updates carry an old generation and cannot
    // make the user visible again after this point.
    ++_visibilityObservationGeneration;
    const bool wasVisible = _visibility->isVisible();
    _visibility->disconnected();
    _visibility->setVisible(false);
    // Announced only on a real change, so disconnecting while already hidden adds nothing to the
    // stream.
    if (wasVisible) {
        addIfOpen(_visibilityChanges, false);
    }

    if (_presence) {
        _presence->reset();
    }

    // The policy is stopped before the socket goes, so no retry is left to act on a socket being
    // taken down.
    if (auto policy = std::exchange(_policy, nullptr)) {
        policy->stop();
    }

    // The socket's own signal is cut off below, so a deliberate disconnect has to be announced
    // here. It is asked while the socket is still held, and skipped when disposing or when there
    // was no live connection.
    if (!_disposed && _socket && _socket->isConnected()) {
        addIfOpen(_disconnected, RealtimeSignal{});
    }

    // From here on, callbacks that carry the old generation count as outdated, including those the
    // socket might trigger while it is disposed.
    ++_generation;

    // Deaf to the socket before it goes: whatever it says while disposing reaches nobody. It may
    // be destroyed here from inside one of its own signals; Qt and the socket allow that.
    if (auto socket = std::exchange(_socket, nullptr)) {
        QObject::disconnect(socket.get(), nullptr, this, nullptr);
        socket->dispose();
    }
}

// Final, and harmless to repeat. Unlike disconnect, it closes the streams, and no later connect is
// accepted.
void RemoteRealtimeDataSource::dispose() {
    if (_disposed) {
        return;
    }
    // Set before disconnect runs, so isConnected is already false and the teardown publishes no
    // disconnected signal. The streams close only afterwards, which lets a last change of
    // visibility to false still go out.
    _disposed = true;
    disconnect();
    if (_presence) {
        _presence->dispose();
    }
    _visibility->dispose();
    _messages.close();
    _receipts.close();
    _typing.close();
    _reactions.close();
    _pollUpdates.close();
    _edits.close();
    _deletions.close();
    _presenceSnapshots.close();
    _visibilityChanges.close();
    _presenceUpdates.close();
    _groupEvents.close();
    _directUserState.close();
    _userBlocks.close();
    _historyChanged.close();
    for (auto& stream : _callStreams) {
        stream->close();
    }
    _connected.close();
    _disconnected.close();
    _networkAccessChanges.close();
}

// The value is remembered even without a policy, and connect hands it to the next one. Repeating
// the current value neither reaches the policy nor the stream.
void RemoteRealtimeDataSource::setNetworkAccess(RealtimeNetworkAccess access) {
    if (_disposed || access == _networkAccess) {
        return;
    }
    _networkAccess = access;
    if (_policy) {
        _policy->setNetworkAccess(access);
    }
    addIfOpen(_networkAccessChanges, access);
}

void RemoteRealtimeDataSource::resumeConnection() {
    if (_disposed) {
        return;
    }
    if (_presence) {
        _presence->reconcile();
    }
    // With a policy in place, the timing is its decision, including the foreground cooldown.
    // Connecting directly here would bypass its limit of one handshake at a time.
    if (_policy) {
        _policy->resume();
        return;
    }
    // After a disconnect there is no policy left, so the stored token starts a fresh connection.
    // Without a token nothing happens.
    auto token = nonEmpty(_tokens->accessToken());
    if (!token) {
        return;
    }
    if (!_socket) {
        connect(*token);
    } else if (!_socket->isConnected()) {
        setHandshake(*token);
        _socket->connect();
    }
}

// Registers a callback, sends the event and guarantees one outcome: the answer, or none when the
// timer fires or the source is destroyed. If the emit throws, the callback is never called and the
// exception is the only report. The caller must have checked that the socket is connected.
void RemoteRealtimeDataSource::emitTracked(const QString& event, const Json& payload,
                                           std::chrono::milliseconds timeout,
                                           std::function<void(std::optional<Json>)> finish) {
    const std::uint64_t id = ++_nextAckId;
    // The socket's callback may come after the source is gone.
    const QPointer<RemoteRealtimeDataSource> self(this);
    // Shared by the timer and the acknowledgement, and whichever comes first removes the entry. If
    // the timer settles id 7, an answer arriving later finds no entry 7 and is ignored.
    auto settle = [self, id](std::optional<Json> value) {
        if (!self) {
            return;
        }
        auto found = self->_pendingAcks.find(id);
        if (found == self->_pendingAcks.end()) {
            return;  // already settled: a late acknowledgement, or a second one
        }
        // The callback is taken out before the entry is erased and called last, so it may send
        // again or destroy the source without anything here being touched afterwards.
        auto finishing = std::move(found->second.finish);
        // The timer may be the one running this very callback; it allows being destroyed here.
        self->_pendingAcks.erase(found);
        finishing(std::move(value));
    };
    // The entry must exist before the emit, because an acknowledgement delivered during the emit
    // has to find it.
    auto& pending = _pendingAcks[id];
    pending.finish = std::move(finish);
    pending.timer = _clock->createTimer(timeout, [settle] { settle(std::nullopt); });
    try {
        _socket->emitWithAck(event, payload, std::chrono::milliseconds(0), [settle](std::optional<Json> value) {
            // The client reports only its own time-outs as none, and none is asked of it here.
            if (value) {
                settle(std::move(value));
            }
        });
    } catch (...) {
        // Removes the entry together with its timer, so a refused emit cannot also report a
        // time-out later.
        _pendingAcks.erase(id);
        throw;
    }
}

// Reports every failure through the future and does not throw for a refused emit. No connection
// gives RealtimeDisconnectedException, an unanswered emit RealtimeAckTimeoutException, and other
// emit failures become RealtimeTransportException.
async::Future<Json> RemoteRealtimeDataSource::emitWithAck(const QString& event, Json payload) {
    if (!isConnected()) {
        return async::Future<Json>::failed(std::make_exception_ptr(RealtimeDisconnectedException()));
    }
    async::Completer<Json> completer;
    try {
        emitTracked(event, payload, _ackTimeout, [completer](std::optional<Json> value) mutable {
            if (value) {
                completer.complete(std::move(*value));
            } else {
                // None also comes from the destructor, so a caller still waiting when the source
                // is destroyed sees a time-out as well.
                completer.completeError(std::make_exception_ptr(RealtimeAckTimeoutException()));
            }
        });
    } catch (const RealtimeAckTimeoutException&) {
        return async::Future<Json>::failed(std::current_exception());
    } catch (const RealtimeDisconnectedException&) {
        return async::Future<Json>::failed(std::current_exception());
    } catch (...) {
        return async::Future<Json>::failed(std::make_exception_ptr(RealtimeTransportException()));
    }
    return completer.future();
}

// The callback variant of emitWithAck, with a time-out chosen by the caller. It throws when there
// is no connection or the emit is refused, and then the callback is not called.
void RemoteRealtimeDataSource::emitWithTimeout(const QString& event, const Json& payload,
                                               std::chrono::milliseconds timeout,
                                               RealtimeSocket::AckCallback callback) {
    if (!isConnected()) {
        throw RealtimeDisconnectedException();
    }
    emitTracked(event, payload, timeout, std::move(callback));
}

// Also guards the socket pointer: a true result means _socket is set, which sendQuietly relies on.
bool RemoteRealtimeDataSource::canSend(const QString& conversationId) const {
    return isConnected() && !conversationId.isEmpty();
}

void RemoteRealtimeDataSource::sendQuietly(const QString& event, const Json& payload) {
    try {
        _socket->emitEvent(event, payload);
    } catch (...) {
        // A mark that cannot go is lost; its sender never hears of it.
    }
}

// The future is ready at once and says nothing about delivery: without a connection or a
// conversation id the mark is skipped, and the caller cannot tell.
async::Future<void> RemoteRealtimeDataSource::sendTypingStart(const QString& conversationId) {
    if (canSend(conversationId)) {
        sendQuietly(QStringLiteral("typing"),
                    Json{{"conversationId", formatting::toUtf8(conversationId)}, {"isTyping", true}});
    }
    return async::Future<void>::ready();
}

async::Future<void> RemoteRealtimeDataSource::sendTypingStop(const QString& conversationId) {
    if (canSend(conversationId)) {
        sendQuietly(QStringLiteral("typing"),
                    Json{{"conversationId", formatting::toUtf8(conversationId)}, {"isTyping", false}});
    }
    return async::Future<void>::ready();
}

// An empty id list sends nothing. Read marks made while disconnected are not queued, so a caller
// that needs them has to send them again.
void RemoteRealtimeDataSource::markRead(const QString& conversationId, const QStringList& messageIds) {
    if (canSend(conversationId) && !messageIds.isEmpty()) {
        sendQuietly(QStringLiteral("message:read"),
                    Json{{"conversationId", formatting::toUtf8(conversationId)},
                         {"messageIds", formatting::textListJson(messageIds)}});
    }
}

void RemoteRealtimeDataSource::confirmDelivered(const QString& conversationId, const QStringList& messageIds) {
    if (canSend(conversationId) && !messageIds.isEmpty()) {
        sendQuietly(QStringLiteral("message:delivered"),
                    Json{{"conversationId", formatting::toUtf8(conversationId)},
                         {"messageIds", formatting::textListJson(messageIds)}});
    }
}

// The newest observation takes over from earlier ones. If A holds generation 1 and B then takes 2,
// a late update or cancel from A is ignored and cannot hide the user while B wants them visible.
PresenceVisibilityObservation RemoteRealtimeDataSource::observePresenceVisibility(bool visible) {
    PresenceVisibilityObservation observation(this, ++_visibilityObservationGeneration);
    observation.update(visible);
    return observation;
}

bool RemoteRealtimeDataSource::isPresenceVisible() const {
    return _visibility->isVisible();
}

void RemoteRealtimeDataSource::applyVisibility(std::uint64_t observationGeneration, bool visible) {
    if (_disposed || observationGeneration != _visibilityObservationGeneration) {
        return;
    }
    const bool previous = _visibility->isVisible();
    // The companion is told even when the value is unchanged, while the stream carries changes
    // only.
    _visibility->setVisible(visible);
    if (visible != previous) {
        addIfOpen(_visibilityChanges, visible);
    }
    // The next attempt must announce the new wish from its first moment.
    refreshHandshake();
}

// Replaces the payload kept for the next attempt and does not touch a live connection. Without a
// stored token the previous payload stays as it is.
void RemoteRealtimeDataSource::refreshHandshake() {
    if (!_socket) {
        return;
    }
    if (auto token = nonEmpty(_tokens->accessToken())) {
        setHandshake(*token);
    }
}

void RemoteRealtimeDataSource::publishPresenceSnapshot(PresenceSnapshot snapshot) {
    if (!_disposed) {
        addIfOpen(_presenceSnapshots, std::move(snapshot));
    }
}

// Has no effect once cancelled or without a source. The source then compares the generation, so an
// observation that was replaced is ignored there.
void PresenceVisibilityObservation::update(bool visible) {
    if (*_active && _source) {
        _source->applyVisibility(_generation, visible);
    }
}

void PresenceVisibilityObservation::cancel() {
    // The withdrawal has to go out while the observation is still active, since update ignores it
    // afterwards. For the same reason a second cancel does nothing.
    update(false);
    *_active = false;
}

}  // namespace trivalo::conversations
