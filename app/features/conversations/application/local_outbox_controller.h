#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/state/controller.h"
#include "features/conversations/application/bound_outbox_store.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The one owner of the durable outbox on the app side. It publishes the outbox of the history it
// is bound to, stores each new text as a queued record, posts queued records one at a time while
// the realtime connection is up, records the server's copy as the confirmation, fails what the
// server refuses for good and retries the rest on a growing delay.
//
// Records are sent strictly in creation order and a record waiting for a retry ends the pass, so
// a later message never reaches the server before an earlier one. Every wait is followed by the
// live test (binding, store, owner, online, session); the REST client gets the same test, so it
// neither sends nor repeats a request for a session that is no longer current.
class LocalOutboxController final : public state::Controller<LocalOutboxView> {
public:
    static constexpr qsizetype maxContentLength = 4000;
    static constexpr std::chrono::milliseconds retryBase{30000};
    static constexpr std::chrono::milliseconds maxRetryDelay{300000};
    static constexpr int maxRetryExponent = 4;

    struct Dependencies {
        // The REST client of the open session, read at call time (none while no session is open).
        std::function<std::shared_ptr<network::ApiClient>()> client;
        // True while the authentication state is authenticated, allows the retained history and
        // names this identity.
        std::function<bool(const auth::StoredAuthenticatedSession&)> sessionTest;
        // The bound history's synchronisation request.
        std::function<QCoro::Task<void>()> requestSynchronization;
        async::Clock* clock = nullptr;
        // A random lower-case UUID version 4 unless given.
        std::function<QString()> newClientId;
    };

    explicit LocalOutboxController(Dependencies dependencies);
    ~LocalOutboxController() override;

    // Binds to `identity` through `store`, or unbinds with neither. A new binding starts from a
    // view that is not ready, forgets the retry timer and the attempt count, then reads and wakes.
    void bind(std::optional<auth::StoredAuthenticatedSession> identity, std::shared_ptr<BoundOutboxStore> store);
    // Withdraws the published records until the next refresh.
    void invalidateSnapshot();
    // Reads the outbox again and publishes it; never fails. A read overtaken by a later refresh,
    // binding or invalidation publishes nothing.
    async::Future<void> refresh();
    // Stores a new message and shows it; completes with the stored message. `sentDraft` is the
    // composer text the message came from: the conversation's stored draft goes with the same
    // commit when it still holds that text, so a stop right after the commit cannot bring the
    // text back as a draft to be sent a second time.
    QCoro::Task<ChatMessage> enqueue(QString conversationId, QString text, std::optional<MessageReply> replyTo,
                                     std::optional<QString> sentDraft = std::nullopt);
    // True when the record was taken out of the outbox: a queued one, or one the server refused
    // for good (else it would hold its place in the capacity until a server copy that never comes).
    QCoro::Task<bool> cancel(QString clientId);
    // Asks for a drain pass; calls during a pass are folded into one further pass.
    void wake();
    void setOnline(bool online);
    void dispose();

    bool isOnline() const { return _online; }
    bool isDisposed() const { return _disposed; }
    bool isDraining() const { return _loop.has_value(); }
    bool hasPendingRetry() const { return _retryTimer != nullptr; }
    int attempt() const { return _attempt; }

private:
    // What a pass, refresh or timer was started for: it acts only while these still hold.
    struct Binding {
        std::uint64_t generation = 0;
        std::shared_ptr<BoundOutboxStore> store;
        auth::StoredAuthenticatedSession owner;
    };

    std::optional<Binding> currentBinding() const;
    bool isCurrent(const Binding& binding) const;
    bool isLive(const Binding& binding) const;
    void publishUnready();
    // Adds one record the store has just taken to the published view, in store order.
    void showStored(const Binding& binding, const history::OutboxRecord& stored);
    void scheduleRetry(const Binding& binding);
    void startLoop();
    void loopEnded();

    static QCoro::Task<void> runRefresh(QPointer<LocalOutboxController> self);
    static QCoro::Task<ChatMessage> runEnqueue(QPointer<LocalOutboxController> self, QString conversationId,
                                               QString text, std::optional<MessageReply> replyTo,
                                               std::optional<QString> sentDraft);
    static QCoro::Task<bool> runCancel(QPointer<LocalOutboxController> self, QString clientId);
    static QCoro::Task<void> runLoop(QPointer<LocalOutboxController> self);
    static QCoro::Task<void> drainPass(QPointer<LocalOutboxController> self);
    // One record's turn in a pass: false when the pass must end.
    static QCoro::Task<bool> sendRecord(QPointer<LocalOutboxController> self, Binding binding,
                                        history::OutboxRecord record);

    Dependencies _deps;
    std::shared_ptr<BoundOutboxStore> _store;
    std::uint64_t _bindGeneration = 0;
    std::uint64_t _snapshotGeneration = 0;
    std::uint64_t _loopSerial = 0;
    bool _online = false;
    bool _disposed = false;
    bool _wakeRequested = false;
    std::optional<async::Future<void>> _loop;
    std::unique_ptr<async::Timer> _retryTimer;
    int _attempt = 0;
};

// The checks of a stored record against the owner it is shown for ("invalid_outbox_payload",
// "outbox_confirmation_mismatch"); a payload that does not read as a message fails as read.
void requireValidOutboxMessage(const history::OutboxRecord& record, const auth::StoredAuthenticatedSession& owner);
// The server's copy confirms `record` for `owner` ("outbox_confirmation_mismatch" otherwise).
void requireConfirmation(const ChatMessage& answer, const history::OutboxRecord& record,
                         const auth::StoredAuthenticatedSession& owner);

}  // namespace trivalo::conversations
