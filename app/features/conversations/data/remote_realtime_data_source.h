#pragma once

#include "base/json_reading.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/conversations/data/realtime_companions.h"
#include "features/conversations/data/realtime_events.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "features/conversations/data/realtime_reconnect_policy.h"
#include "features/conversations/data/realtime_socket.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/direct_conversation_state.h"
#include "features/conversations/domain/group_conversation_event.h"
#include "features/conversations/domain/message_poll.h"
#include "features/conversations/domain/remote_presence.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace trivalo::auth {
class TokenStore;
}

namespace trivalo::conversations {

// The element of the streams that carry no value (connected, disconnected, historyChanged).
using RealtimeSignal = std::monostate;

class PresenceVisibilityObservation;

// The app's one realtime connection: one Socket.IO socket at a time, its server events parsed into
// the domain records and published on typed broadcast streams (call events pass through raw), the
// messaging emits, and the acknowledged emit of the call code.
//
// The source listens to its socket's signals with itself as the context and stops listening
// before it retires a socket; everything it hands out (reconnect operations, acknowledgement
// callbacks) remembers the connection generation and checks that the source still exists, so a
// retired socket's late events, acknowledgements and timers never reach a stream or a companion.
// Single-threaded: everything runs on the app's event loop.
class RemoteRealtimeDataSource : public QObject {
    Q_OBJECT
public:
    // The product's limit for an acknowledged emit of the call code.
    static constexpr std::chrono::milliseconds defaultAckTimeout{10000};

    struct Dependencies {
        // The WebSocket address (the build configuration's WS_URL, in its text form).
        QString socketUrl;
        // Read for the current access token when a connection is resumed or a handshake rebuilt.
        std::shared_ptr<auth::TokenStore> tokens;
        // The token refresher's refresh, handed to each reconnect policy.
        std::function<QCoro::Task<std::optional<QString>>()> refresh;
        async::Clock* clock = nullptr;
        // createRealtimeSocket over the Socket.IO client unless given.
        RealtimeSocketFactory socketFactory;
        // The reconnect policy's delay for a retry number; its jittered back-off unless given.
        std::function<std::chrono::milliseconds(int retryNumber)> retryDelay;
        // Without these, nothing is watched and the wish is only carried in the handshake.
        RealtimePresenceCompanionFactory presenceFactory;
        RealtimeVisibilityCompanionFactory visibilityFactory;
        // How long emitWithAck waits for the server's acknowledgement.
        std::chrono::milliseconds ackTimeout = defaultAckTimeout;
    };

    explicit RemoteRealtimeDataSource(Dependencies dependencies, QObject* parent = nullptr);
    ~RemoteRealtimeDataSource() override;

    RemoteRealtimeDataSource(const RemoteRealtimeDataSource&) = delete;
    RemoteRealtimeDataSource& operator=(const RemoteRealtimeDataSource&) = delete;

    // Opens the connection with `token`. Ignored when disposed, with an empty token, or while a
    // socket exists (a new token reaches the server through the policy or after disconnect).
    void connect(const QString& token);
    // Retires the socket; connect may follow. Safe when disposed or idle.
    void disconnect();
    // Ends the source for good and closes every stream. The second call does nothing.
    void dispose();
    // Asks for a prompt reconnection (a call needs the connection back).
    void resumeConnection();

    bool isConnected() const;
    bool isDisposed() const { return _disposed; }

    // Whether the operating system lets the app use the network, as last set; `unknown` until
    // someone sets it (nothing watches the system's network access on this platform yet).
    RealtimeNetworkAccess networkAccess() const { return _networkAccess; }
    // Each change of networkAccess(), after it took effect; nothing for a repeated value.
    async::Stream<RealtimeNetworkAccess> networkAccessChanges() const { return _networkAccessChanges.stream(); }
    // Takes a new network-access state: the reconnect policy of the current socket (and of every
    // later one) follows it, so a blocked network cancels retries and a restored one tries again
    // promptly. Ignored after disposal.
    void setNetworkAccess(RealtimeNetworkAccess access);

    // The acknowledged emit of the call code: the acknowledgement's first argument, or
    // RealtimeDisconnectedException (at once), RealtimeAckTimeoutException (after the configured
    // time-out, 10 s in the product) or RealtimeTransportException (the emit was refused).
    async::Future<formatting::Json> emitWithAck(const QString& event, formatting::Json payload);

    // Messaging emits: never fail, never retry; a mark that cannot go is lost.
    async::Future<void> sendTypingStart(const QString& conversationId);
    async::Future<void> sendTypingStop(const QString& conversationId);
    void markRead(const QString& conversationId, const QStringList& messageIds);
    void confirmDelivered(const QString& conversationId, const QStringList& messageIds);

    // Own visibility. A newer observation, and every disconnect, make older ones inert.
    PresenceVisibilityObservation observePresenceVisibility(bool visible);
    bool isPresenceVisible() const;

    // --- Companion hooks --------------------------------------------------------------------------

    // Emits with an acknowledgement limited to `timeout` on the source's clock; the callback gets
    // none when the limit passes first. Throws RealtimeDisconnectedException when disposed or down.
    void emitWithTimeout(const QString& event, const formatting::Json& payload,
                         std::chrono::milliseconds timeout, RealtimeSocket::AckCallback callback);
    // Rebuilds the next handshake payload with the stored access token (when a socket exists).
    void refreshHandshake();
    void publishPresenceSnapshot(PresenceSnapshot snapshot);
    RealtimePresenceCompanion* presence() { return _presence.get(); }
    RealtimeVisibilityCompanion* visibility() { return _visibility.get(); }
    async::Clock& clock() { return *_clock; }

    // --- Streams ----------------------------------------------------------------------------------

    async::Stream<ChatMessage> messages() const { return _messages.stream(); }
    async::Stream<RealtimeReceipt> receipts() const { return _receipts.stream(); }
    async::Stream<RemoteTypingEvent> typingEvents() const { return _typing.stream(); }
    async::Stream<RemoteReactionUpdate> reactions() const { return _reactions.stream(); }
    async::Stream<PollUpdate> pollUpdates() const { return _pollUpdates.stream(); }
    async::Stream<RemoteMessageEdit> edits() const { return _edits.stream(); }
    async::Stream<RemoteMessageDeletion> deletions() const { return _deletions.stream(); }
    async::Stream<PresenceSnapshot> presenceSnapshots() const { return _presenceSnapshots.stream(); }
    async::Stream<bool> presenceVisibilityChanges() const { return _visibilityChanges.stream(); }
    // Nothing is ever added: presence reaches clients only as reconciled snapshots.
    async::Stream<RemotePresence> presenceUpdates() const { return _presenceUpdates.stream(); }
    async::Stream<GroupConversationEvent> groupEvents() const { return _groupEvents.stream(); }
    async::Stream<DirectConversationUserStateEvent> directUserStateEvents() const { return _directUserState.stream(); }
    async::Stream<DirectUserBlockEvent> userBlockEvents() const { return _userBlocks.stream(); }
    async::Stream<RealtimeSignal> historyChanged() const { return _historyChanged.stream(); }
    async::Stream<formatting::Json> callInvitedEvents() const { return _callStreams[0]->stream(); }
    async::Stream<formatting::Json> callUpdatedEvents() const { return _callStreams[1]->stream(); }
    async::Stream<formatting::Json> callMediaStateEvents() const { return _callStreams[2]->stream(); }
    async::Stream<formatting::Json> callSignalEvents() const { return _callStreams[3]->stream(); }
    async::Stream<formatting::Json> callScreenStateEvents() const { return _callStreams[4]->stream(); }
    async::Stream<formatting::Json> callScreenSignalEvents() const { return _callStreams[5]->stream(); }
    async::Stream<formatting::Json> callSignalPairReadyEvents() const { return _callStreams[6]->stream(); }
    async::Stream<formatting::Json> callPeerRecoveryRequestedEvents() const { return _callStreams[7]->stream(); }
    async::Stream<formatting::Json> callEndpointReadyEvents() const { return _callStreams[8]->stream(); }
    async::Stream<RealtimeSignal> connected() const { return _connected.stream(); }
    async::Stream<RealtimeSignal> disconnected() const { return _disconnected.stream(); }

    // The connect options for a handshake payload, in the order the client expects them.
    static formatting::Json connectOptions(const formatting::Json& auth);
    // {"token", "presenceVisibilityProtocol": 1, "presenceVisible"}.
    static formatting::Json handshakeAuth(const QString& token, bool presenceVisible);
    // Every server event the source registers, in registration order.
    static const QStringList& serverEventNames();

private:
    friend class PresenceVisibilityObservation;

    // Connects the current socket's signals, each guarded by the socket's generation.
    void listenToSocket(std::uint64_t generation);
    // The generation guard: a handler of socket `generation` acts only while that socket is current.
    bool isCurrent(std::uint64_t generation) const { return !_disposed && generation == _generation; }
    void onServerEvent(const QString& event, const formatting::Json& payload);
    void onConnect();
    void onDisconnect();
    void onConnectError(const formatting::Json& error);
    void policyConnect(std::uint64_t generation, const QString& token);
    void setHandshake(const QString& token);
    void applyVisibility(std::uint64_t observationGeneration, bool visible);
    bool canSend(const QString& conversationId) const;
    // Emits with an acknowledgement that `finish` receives once: the value, or none when
    // `timeout` passes first on the source's clock. Throws what the socket throws.
    void emitTracked(const QString& event, const formatting::Json& payload, std::chrono::milliseconds timeout,
                     std::function<void(std::optional<formatting::Json>)> finish);
    void sendQuietly(const QString& event, const formatting::Json& payload);

    template<class T>
    static void addIfOpen(async::StreamController<T>& controller, T value) {
        if (!controller.isClosed()) {
            controller.add(std::move(value));
        }
    }

    QString _socketUrl;
    std::shared_ptr<auth::TokenStore> _tokens;
    std::function<QCoro::Task<std::optional<QString>>()> _refresh;
    async::Clock* _clock;
    RealtimeSocketFactory _socketFactory;
    std::function<std::chrono::milliseconds(int)> _retryDelay;
    std::chrono::milliseconds _ackTimeout;

    std::unique_ptr<RealtimeSocket> _socket;
    std::shared_ptr<RealtimeReconnectPolicy> _policy;
    std::unique_ptr<RealtimePresenceCompanion> _presence;
    std::unique_ptr<RealtimeVisibilityCompanion> _visibility;
    std::uint64_t _generation = 0;
    std::uint64_t _visibilityObservationGeneration = 0;
    bool _disposed = false;
    RealtimeNetworkAccess _networkAccess = RealtimeNetworkAccess::unknown;
    struct PendingAck {
        std::function<void(std::optional<formatting::Json>)> finish;
        std::unique_ptr<async::Timer> timer;
    };
    // Outlive the socket on purpose: a lost connection is noticed only as the time-out.
    std::map<std::uint64_t, PendingAck> _pendingAcks;
    std::uint64_t _nextAckId = 0;

    async::StreamController<ChatMessage> _messages;
    async::StreamController<RealtimeReceipt> _receipts;
    async::StreamController<RemoteTypingEvent> _typing;
    async::StreamController<RemoteReactionUpdate> _reactions;
    async::StreamController<PollUpdate> _pollUpdates;
    async::StreamController<RemoteMessageEdit> _edits;
    async::StreamController<RemoteMessageDeletion> _deletions;
    async::StreamController<PresenceSnapshot> _presenceSnapshots;
    async::StreamController<bool> _visibilityChanges;
    async::StreamController<RemotePresence> _presenceUpdates;
    async::StreamController<GroupConversationEvent> _groupEvents;
    async::StreamController<DirectConversationUserStateEvent> _directUserState;
    async::StreamController<DirectUserBlockEvent> _userBlocks;
    async::StreamController<RealtimeSignal> _historyChanged;
    std::vector<std::unique_ptr<async::StreamController<formatting::Json>>> _callStreams;
    async::StreamController<RealtimeSignal> _connected;
    async::StreamController<RealtimeSignal> _disconnected;
    async::StreamController<RealtimeNetworkAccess> _networkAccessChanges;
};

// The handle of one visibility observation. Only the newest handle is live; every disconnect of
// the source, and its end, make all of them inert.
class PresenceVisibilityObservation {
public:
    void update(bool visible);
    // Withdraws the wish (hidden), then goes inert.
    void cancel();

private:
    friend class RemoteRealtimeDataSource;
    PresenceVisibilityObservation(RemoteRealtimeDataSource* source, std::uint64_t generation)
        : _source(source), _generation(generation), _active(std::make_shared<bool>(true)) {}

    QPointer<RemoteRealtimeDataSource> _source;
    std::uint64_t _generation;
    std::shared_ptr<bool> _active;
};

// The text names of the nine call events, in the order of the call streams.
const QStringList& realtimeCallEventNames();

}  // namespace trivalo::conversations
