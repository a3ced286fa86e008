#pragma once

#include "base/json_reading.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/single_flight.h"
#include "core/async/stream.h"
#include "core/config/app_environment.h"
#include "core/network/api_operations.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/presentation/conversation_list_rules.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace trivalo::conversations {

// What the list shows and keeps of the signed-in user's conversations, independent of any view.
//
// Two sources, never mixed: with the local history (the normal build, and always while the home
// runs without a confirmed session) the rows are the history view's inbox with the page's own
// overlays applied, and the history controller keeps that view current; otherwise (the local
// runtime mode) the state loads the rows through the conversation repository, keeps them and
// moves them itself on incoming messages, conversation-controller changes and confirmed activity.
//
// Overlays, pending actions, selection and the folders the page keeps belong to one overlay
// scope (the environment and the readable history identity): when it changes they are all
// dropped, so nothing toggled for one account shows up for another.
class ConversationListState final : public QObject {
    Q_OBJECT

public:
    enum class Source { localHistory, repository };
    // The page's per-conversation overrides of the list state.
    enum class Overlay { pinned, muted, archived, favorite };
    // What the direct-load body shows: waiting for the first answer, the failure with a retry
    // action, or the rows.
    enum class Phase { waiting, failed, ready };

    // The unread total handed to the home: `complete` is false while only part of the list is known.
    struct UnreadTotal {
        bool complete = false;
        std::int64_t count = 0;
        friend bool operator==(const UnreadTotal&, const UnreadTotal&) = default;
    };

    // The server's group archive settings, as far as the rows use them.
    struct GroupArchiveSettings {
        QSet<QString> archivedGroups;
        QSet<QString> pinnedGroups;
        friend bool operator==(const GroupArchiveSettings&, const GroupArchiveSettings&) = default;
    };

    // The list order. It is handed in by the page (sort rules live beside the filters); until
    // then the rows keep the order they arrive in. An order given as a comparison lets a changed
    // conversation of the history be put in its place among the others; one given only as a
    // sort of the whole list sorts it again on every change.
    struct Ordering {
        using Sort = std::function<QList<ConversationSummary>(const QList<ConversationSummary>&)>;
        Ordering() = default;
        template <typename F>
            requires std::is_invocable_r_v<QList<ConversationSummary>, F, const QList<ConversationSummary>&>
        Ordering(F sortWhole) : sort(std::move(sortWhole)) {}
        Ordering(ConversationOrder comparison)
            : sort([comparison](const QList<ConversationSummary>& rows) { return comparison.sorted(rows); }),
              order(std::move(comparison)) {}
        explicit operator bool() const { return bool(sort); }

        Sort sort;
        std::optional<ConversationOrder> order;
    };
    // What the page shows of the ordered rows (search, filter, folder). Only the displayed rows
    // go through it; the unread total and the row actions work on every row.
    using Arrangement = std::function<QList<ConversationSummary>(const QList<ConversationSummary>&)>;

    struct Sources {
        // The list order from the start; setOrdering changes it later.
        Ordering ordering;
        std::function<bool()> localHistoryEnabled;
        // Whether the API services are in use (archive settings only exist there).
        std::function<bool()> apiServices;
        std::function<auth::AuthState()> auth;
        std::function<LocalHistoryViewState()> history;
        // A conversation the history holds beyond the window it shows (none without one). It is
        // read with the history's conversations: what it answers changes only with a new list.
        std::function<std::optional<ConversationSummary>(const QString& conversationId)> heldConversation;
        std::function<config::AppEnvironment()> environment;
        // The repository's display list; `isCurrent` is checked by the repository where it waits.
        std::function<QCoro::Task<QList<ConversationSummary>>(network::IsCurrent isCurrent)> listSummaries;
        // Asks the history controller to re-open or re-synchronise.
        std::function<void()> retryHistory;
        // Known archive settings, none while loading or after a failure (or without a reader).
        std::function<std::optional<GroupArchiveSettings>()> archiveSettings;
        std::function<void()> invalidateArchiveSettings;
        // The conversation open in the home, whose messages are read as they arrive.
        std::function<std::optional<QString>()> activeConversationId;
        // Raw message payloads of the realtime gateway of the local runtime mode.
        std::optional<async::Stream<formatting::Json>> messages;
        // Receives the unread total once after every change of the page, after the frame.
        std::function<void(UnreadTotal)> onUnreadCountChanged;
        // Hands the displayed rows to the start-up preview where one is kept.
        std::function<void(const QList<ConversationSummary>&)> rememberDisplayedList;
        platform::AppLifecycle* lifecycle = nullptr;
        async::Clock* clock = nullptr;
    };

    // A page-local change of one row: the overlays to set and the row's new list state. Applied
    // in one step; an id that is not displayed is ignored.
    struct LocalChange {
        QString conversationId;
        std::vector<std::pair<Overlay, bool>> overlays;
        ConversationSummary::Changes changes;
    };

    static constexpr int maxAutomaticRetries = 3;

    ConversationListState(Sources sources, bool signedOut, QObject* parent = nullptr);
    ~ConversationListState() override;

    // Stops everything: the lifecycle, the retry timer, the message listener, and any load in
    // flight drops its result.
    void dispose();

    // ---- inputs --------------------------------------------------------------------------------
    bool readOnly() const { return _signedOut; }
    // Turning signed-out on ends selection mode.
    void setSignedOut(bool signedOut);
    // Something the list reads changed (history view, session, archive settings): the page
    // rebuilds, which also checks the overlay scope.
    void refresh();

    // ---- source and rows -----------------------------------------------------------------------
    Source source() const;
    bool usesLocalHistory() const { return source() == Source::localHistory; }
    bool canReadHistory(const LocalHistoryViewState& view) const;
    // The rows in list order. Reading them with the local history checks the overlay scope.
    QList<ConversationSummary> items();
    // Replaces the rows of the repository source (recorded against a load in flight); ignored
    // with the local history.
    void setItems(QList<ConversationSummary> items);
    void setOrdering(Ordering ordering);
    void setArrangement(Arrangement arrangement);
    // The rows on screen: the arrangement of items().
    QList<ConversationSummary> displayedRows();
    // Which rows differ from `before` to `after` when the state moved them itself (a few
    // conversations of the history put in their places): `before` and `after` must be the very
    // rows items() handed out those two times. None when the state does not know; the caller
    // compares the lists then.
    std::optional<ConversationListChange> rowsChange(const QList<ConversationSummary>& before,
                                                     const QList<ConversationSummary>& after) const;
    // The name a row shows: "Você" for the user's own conversation, else its title.
    QString inboxName(const ConversationSummary& summary) const;

    Phase phase() const { return _phase; }
    std::exception_ptr failure() const { return _failure; }
    async::Future<QList<ConversationSummary>> summaries() const { return _summaries; }
    async::Future<QList<ConversationSummary>> loadSummaries();
    bool loadInFlight() const { return _inFlight.isRunning(); }
    // The user's retry action.
    void retry();

    // ---- realtime of the repository source -----------------------------------------------------
    void onMessageReceived(const ChatMessage& message);
    QCoro::Task<void> refreshForNewConversation(QString conversationId);
    void onConversationState(const QList<Conversation>& conversations);
    void onConfirmedActivity(const QString& conversationId);

    // ---- unread total --------------------------------------------------------------------------
    UnreadTotal unreadTotal();
    void reportUnreadCountAfterFrame();

    // ---- overlays, pending actions, selection --------------------------------------------------
    const QHash<QString, bool>& overlay(Overlay which) const;
    void applyLocalChange(const LocalChange& change);
    // Several local changes as one change of the state (a batch over the selection), ending
    // selection mode with them when asked; the displayed list is handed to the start-up preview.
    // A change that would make an invalid row applies nothing at all and throws.
    void applyLocalChanges(const std::vector<LocalChange>& changes, bool endSelection);
    // Raised by every overlay scope reset; an action started under another value is stale.
    std::uint64_t overlayScopeGeneration() const { return _overlayScopeGeneration; }
    void resetOverlayScope(const LocalHistoryViewState& view);

    const QSet<QString>& pendingActionIds() const { return _pendingActionIds; }
    // False when the id was already pending: a second action on it must not start.
    bool addPending(const QString& conversationId);
    void removePending(const QString& conversationId);

    const QSet<QString>& selectedIds() const { return _selectedIds; }
    bool selectionMode() const { return !_selectedIds.isEmpty(); }
    void toggleSelection(const QString& conversationId);
    void select(const QString& conversationId);
    void deselect(const QSet<QString>& conversationIds);
    // Keeps only the given ids selected (the ones still visible).
    void retainSelection(const QSet<QString>& visibleIds);
    void clearSelection();

    // ---- retry bookkeeping (read by tests and the failure view) ---------------------------------
    int retryAttempt() const { return _retryAttempt; }
    bool retryPending() const { return _retryTimer != nullptr; }
    bool inForeground() const { return _foreground; }

signals:
    // Anything the page shows changed.
    void changed();
    // The overlay scope moved on: everything page-local (folders, the open archived section too)
    // must be dropped now.
    void overlayScopeReset();

private:
    struct ScopeKey {
        config::AppEnvironment environment;
        std::optional<auth::StoredAuthenticatedSession> identity;
        friend bool operator==(const ScopeKey&, const ScopeKey&) = default;
    };
    struct DisplayReadChanges;
    // The history's rows as last made, with what they were made from. A publication of the
    // history that only moves its flags hands the same conversations again; the list keeps its
    // rows then instead of copying and ordering every one of them anew.
    struct HistoryRows {
        QList<ConversationSummary> conversations;
        std::optional<GroupArchiveSettings> settings;
        std::uint64_t revision = 0;
        // The conversations held beyond the window that the rows include, in the order taken.
        QList<ConversationSummary> held;
        QList<ConversationSummary> rows;
        // What the rows changed by from the ones made before them, when they were moved in place.
        QList<ConversationSummary> rowsBefore;
        std::optional<ConversationListChange> change;
    };

    void onLifecycle(platform::AppLifecycleState state);
    QHash<QString, bool>& overlayMap(Overlay which);
    void notifyChanged();
    void showItems(QList<ConversationSummary> items);
    void setSummaries(async::Future<QList<ConversationSummary>> future);
    QList<ConversationSummary> ordered(QList<ConversationSummary> items) const;
    QList<ConversationSummary> historyItems();
    ConversationSummary historyRow(const ConversationSummary& summary,
                                   const std::optional<GroupArchiveSettings>& settings) const;
    QList<ConversationSummary> heldRows(const LocalHistoryViewState& view,
                                        const std::optional<GroupArchiveSettings>& settings) const;
    bool placeHistoryChanges(HistoryRows& made, const LocalHistoryViewState& view,
                             QList<ConversationSummary> held) const;
    QList<ConversationSummary> merge(const QList<ConversationSummary>& fetched, const DisplayReadChanges& changes) const;
    void scheduleRetry();
    void onRetryTimer();
    void listenToMessages();
    bool loadIsCurrent(std::uint64_t generation, const QString& listScope) const;

    static QCoro::Task<QList<ConversationSummary>> performLoad(QPointer<ConversationListState> self);
    static QCoro::Task<void> runRefreshForNewConversation(QPointer<ConversationListState> self, QString conversationId);

    Sources _src;
    bool _signedOut;
    bool _disposed = false;
    Ordering _ordering;
    Arrangement _arrangement;

    // Direct-load state.
    QList<ConversationSummary> _storedItems;
    async::Future<QList<ConversationSummary>> _summaries;
    std::uint64_t _summariesSerial = 0;
    Phase _phase = Phase::ready;
    std::exception_ptr _failure;
    async::SingleFlight<QList<ConversationSummary>> _inFlight;
    std::uint64_t _loadGeneration = 0;
    std::unique_ptr<async::Timer> _retryTimer;
    int _retryAttempt = 0;
    bool _lastFailureRetryable = false;
    bool _foreground = true;
    std::shared_ptr<DisplayReadChanges> _displayChanges;
    async::ScopedSubscription _messageListener;

    // Page-local state of one overlay scope.
    std::optional<ScopeKey> _overlayScope;
    std::uint64_t _overlayScopeGeneration = 0;
    QHash<QString, bool> _pinnedOverlay;
    QHash<QString, bool> _mutedOverlay;
    QHash<QString, bool> _archivedOverlay;
    QHash<QString, bool> _favoriteOverlay;
    QSet<QString> _pendingActionIds;
    QSet<QString> _selectedIds;

    bool _reportScheduled = false;
    // Raised by everything besides the history's conversations and the archive settings that
    // the history's rows are made from (overlays, order, signed-out).
    std::uint64_t _rowsRevision = 0;
    std::optional<HistoryRows> _historyRows;
};

// The list scope a repository load belongs to: the runtime mode and the backend addresses.
QString conversationListScope(const config::AppEnvironment& environment);

}  // namespace trivalo::conversations
