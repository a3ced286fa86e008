#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "core/state/controller.h"
#include "features/conversations/application/local_history_outbox_access.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/data/history_sync/history_sync_source.h"
#include "features/conversations/data/local_history/history_factory.h"
#include "features/conversations/data/local_history/local_history_session.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::auth {
class HistoryBindingStore;
}
namespace trivalo::network {
class ApiClient;
}

namespace trivalo::conversations {

// Owns the one open local history of the app and follows the session state with it: a signed-in
// user's history opened for writing and kept synchronised, the last bound user's history opened
// read-only while a sign-in is restored, nothing (and an empty state) otherwise.
//
// Every other reader and writer of the local history goes through here, and every such access is
// checked before and after it reaches the store: the history must still be the one of the
// current sign-in, or the call fails with "session_changed". Opens and closes run one after
// another on a lifecycle chain, so a history is never opened before the previous one has closed.
// An activation counter and a read epoch let stale work recognise itself and drop its result.
class LocalHistoryController final : public state::Controller<LocalHistoryViewState>,
                                     public LocalHistoryOutboxAccess {
public:
    using Owner = auth::StoredAuthenticatedSession;

    // The binding of this installation's history to a stored session, kept beside the session.
    struct Bindings {
        std::function<QCoro::Task<std::optional<Owner>>(QString environmentId)> read;
        // True only when written and read back while still bound to the active session.
        std::function<QCoro::Task<bool>(QString environmentId, Owner session, std::function<bool()> isCurrent)> save;
    };
    // The server side of a signed-in user's synchronisation, made when an authenticated history
    // has opened. May throw; the activation then fails.
    using SourceMaker =
        std::function<std::unique_ptr<HistorySyncSource>(const QString& userId, std::function<bool()> isCurrent)>;

    struct Dependencies {
        QString environmentId;
        std::shared_ptr<LocalHistoryFactory> factory;
        Bindings bindings;
        // May throw: a state that cannot be read makes every check fail.
        std::function<auth::AuthState()> readAuthState;
        SourceMaker makeSource;
        async::Clock* clock = nullptr;
    };

    static Bindings bindingsOver(std::shared_ptr<auth::HistoryBindingStore> store);
    // The REST source over the client `readClient` gives when the source is made.
    static SourceMaker restSource(std::function<std::shared_ptr<network::ApiClient>()> readClient);

    explicit LocalHistoryController(Dependencies dependencies);
    ~LocalHistoryController() override;

    // Lifecycle. The futures complete when the step they stand for has ended; none of them fails
    // except the one `authChanged` returns for a disposed controller (that of `settled`).
    async::Future<void> authChanged(const auth::AuthState& authState);
    void invalidate();
    void dispose();
    // Completes once no open or close is pending; fails with "history_close_failed" when closing
    // an earlier history failed.
    QCoro::Task<void> settled();
    // Reads the list again from the start; `more` widens the window by 100 inbox conversations.
    QCoro::Task<void> reload(bool more = false);
    async::Future<void> synchronize();
    QCoro::Task<void> requestSynchronization() override;
    QCoro::Task<void> retry();

    // A conversation of the history as the list holds it, also one outside the shown window.
    std::optional<ConversationSummary> heldConversation(const QString& conversationId) const;

    // Reads of the open history; "session_changed" when it is not the current one.
    QCoro::Task<LocalHistoryPage<ConversationSummary>> conversationPage(std::optional<QString> pageToken);
    QCoro::Task<LocalHistoryPage<ChatMessage>> messages(QString conversationId, std::optional<QString> pageToken,
                                                        std::int64_t limit = 50);
    QCoro::Task<std::optional<bool>> conversationAvailable(QString conversationId);

    // Store access on behalf of `owner`, the history the caller expects.
    QCoro::Task<void> writeConversationDraft(Owner owner, QString conversationId, QString text);
    QCoro::Task<std::map<QString, QString>> readConversationDrafts(Owner owner);
    QCoro::Task<void> setStar(Owner owner, history::StarReference star, bool selected);
    QCoro::Task<void> clearStars(Owner owner, QString conversationId);
    QCoro::Task<std::vector<history::StarReference>> readStars(Owner owner);
    QCoro::Task<void> portableSnapshot(Owner owner, QString path, QString password, bool restore);

    // The outbox's access.
    std::optional<Owner> shownIdentity() const override { return state().identity; }
    bool localStorageReady() const override;
    QCoro::Task<std::vector<history::OutboxRecord>> outgoing(Owner owner) override;
    QCoro::Task<history::OutboxRecord> enqueueOutgoing(Owner owner, history::OutboxRecord record,
                                                       std::optional<QString> sentDraft) override;
    QCoro::Task<std::optional<bool>> conversationAvailable(Owner owner, QString conversationId) override;
    QCoro::Task<std::optional<history::OutboxRecord>> markOutgoingDispatched(Owner owner, QString clientId) override;
    QCoro::Task<std::optional<history::OutboxRecord>> confirmOutgoing(Owner owner, QString clientId,
                                                                      history::VersionedPayload confirmation) override;
    QCoro::Task<bool> failOutgoing(Owner owner, QString clientId) override;
    QCoro::Task<bool> cancelOutgoing(Owner owner, QString clientId) override;

    struct Lifecycle;
    struct Sync;

private:
    // What a store access captured when it started.
    struct BoundStore {
        std::shared_ptr<LocalHistorySession> session;
        std::optional<Owner> identity;
        std::int64_t activation = 0;
    };
    struct RetryKey {
        auth::AuthStatus status;
        std::optional<QString> userId;
        std::int64_t generation;
        bool retainedHistoryAllowed;
        bool operator==(const RetryKey&) const = default;
    };
    struct ActivationInFlight {
        std::int64_t id;
        bool authenticated;
        std::optional<Owner> identity;
        async::Future<void> done;
    };

    std::optional<auth::AuthState> readAuthState() const;
    bool isCurrent(std::int64_t activation, const Owner& identity, bool requireAuthenticated) const;
    std::function<bool()> currentCheck(std::int64_t activation, Owner identity, bool requireAuthenticated) const;
    bool syncAllowed() const;

    BoundStore captureBoundStore() const;
    bool boundStoreHolds(const BoundStore& bound, const std::optional<Owner>& owner) const;
    template <class T>
    QCoro::Task<T> throughBoundStore(std::optional<Owner> owner,
                                     std::function<QCoro::Task<T>(LocalHistorySession&)> call);

    void publish(LocalHistoryViewState next);
    // The state keeping identity, conversations and token.
    LocalHistoryViewState kept() const;
    async::Future<void> appendToLifecycle(std::function<QCoro::Task<void>()> step);

    // Closes the previous history, then opens the next one (or reports that it cannot).
    static QCoro::Task<void> activationStep(QPointer<LocalHistoryController> self, std::shared_ptr<Lifecycle> lifecycle,
                                            std::shared_ptr<LocalHistorySession> previous, std::int64_t id,
                                            std::optional<Owner> identity, bool authenticated);
    QCoro::Task<void> activate(std::int64_t id, std::optional<Owner> identity, bool authenticated);
    void conversationChanged(std::int64_t activation, const Owner& identity, const QString& conversationId);
    LocalHistoryViewState shownWindow(LocalHistoryViewState next, bool moreToRead = false) const;
    void showConversationChanges();
    void endConversationChangeHold();
    void readChangedConversations();
    QCoro::Task<void> runChangedRead(QStringList ids);
    static LocalHistoryViewState::ConversationsChange conversationsChange(
        const QList<ConversationSummary>& shown, const QList<ConversationSummary>& next,
        const std::map<QString, std::optional<ConversationSummary>>& read);
    static QList<ConversationSummary> mergedConversations(
        const QList<ConversationSummary>& shown, const std::map<QString, std::optional<ConversationSummary>>& read);
    QCoro::Task<void> runPass(async::Completer<void> done, std::int64_t serial, std::int64_t activation,
                              Owner identity, std::shared_ptr<Sync> sync);
    async::Future<void> requestSynchronizationLoop();
    QCoro::Task<void> runLoop(async::Completer<void> done, std::int64_t serial, std::int64_t activation,
                              Owner identity);
    QCoro::Task<void> runRetry(async::Completer<void> done, std::int64_t serial, RetryKey key);
    static RetryKey retryKeyOf(const auth::AuthState& authState);

    Dependencies _d;
    std::shared_ptr<Lifecycle> _lifecycle;
    bool _disposed = false;
    std::shared_ptr<LocalHistorySession> _session;
    std::shared_ptr<Sync> _sync;
    std::int64_t _activation = 0;
    std::int64_t _readEpoch = 0;
    std::optional<bool> _lastAuthenticated;
    std::optional<ActivationInFlight> _activationInFlight;
    std::optional<async::Future<void>> _pass;
    std::int64_t _passSerial = 0;
    std::optional<async::Future<void>> _loop;
    std::int64_t _loopSerial = 0;
    bool _pending = false;
    std::int64_t _localRevision = 0;
    // Changes that arrive within the hold after one was shown are shown together when it ends.
    std::unique_ptr<async::Timer> _changeHold;
    bool _changesHeld = false;
    // Conversations an import changed that the list has not read again yet.
    QSet<QString> _changedIds;
    bool _readingChanges = false;
    int _reloadsRunning = 0;
    int _windowSize = 100;
    // Every conversation read, in the store's order; the state shows a window of it.
    QList<ConversationSummary> _held;
    std::optional<async::Future<void>> _retry;
    std::optional<RetryKey> _retryKey;
    std::int64_t _retrySerial = 0;
};

}  // namespace trivalo::conversations
