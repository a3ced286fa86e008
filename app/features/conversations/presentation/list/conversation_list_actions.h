#pragma once

#include "core/async/clock.h"
#include "core/config/app_environment.h"
#include "core/network/api_operations.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/conversation_confirmations.h"
#include "features/conversations/presentation/list/conversation_list_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ConversationFolders;
class ConversationListIndex;
class GroupPreviewDialogModel;

// What the list's actions reach outside the conversation layers.
struct ConversationListActionHooks {
    // Pushes the group's details page and completes when it is closed; without it the entry
    // does nothing.
    std::function<QCoro::Task<void>(Conversation group)> openGroupDetails;
};

// The session's direct-conversation lifecycle as one change holds it: the repository and
// whatever keeps it alive until the change has ended (it is released once nobody watches it).
struct DirectConversationLifecycleAccess {
    QPointer<DirectConversationLifecycleRepository> repository;
    std::shared_ptr<void> hold;
};

// Everything the actions read or call, as functions: `makeConversationListActions` fills them
// from the app's providers, tests from fakes. An empty function reads as "none" (no API
// services, signed out, no history, nothing to call).
struct ConversationListActionSources {
    std::function<bool()> apiServices;
    std::function<auth::AuthState()> auth;
    std::function<config::AppEnvironment()> environment;
    std::function<LocalHistoryViewState()> history;
    // The object keeping the history view; a direct change that resumes under another one is stale.
    std::function<QPointer<QObject>()> historyController;
    // A synchronisation pass of that history; completes when the pass has ended.
    std::function<QCoro::Task<void>()> requestSynchronization;
    // The group's archive settings on the server. They send only while `isCurrent` holds.
    std::function<QCoro::Task<void>(QString groupId, bool archived, network::IsCurrent isCurrent)> setGroupArchived;
    std::function<QCoro::Task<void>(QString groupId, bool pinned, network::IsCurrent isCurrent)> setGroupPinned;
    // Reads the archive settings again, so the list shows what the server now holds.
    std::function<void()> invalidateArchivePreferences;
    std::function<DirectConversationLifecycleAccess()> directLifecycle;
    // The confirmations with their own dialogs and notices: the ids really removed, and whether
    // the group's history was cleared. They get the screen's context with the actions' own
    // delete dialog in it.
    std::function<QCoro::Task<QSet<QString>>(ConversationScreenContext context, QStringList ids)> confirmDelete;
    std::function<QCoro::Task<bool>(ConversationScreenContext context, Conversation group)> confirmClearGroup;
    // Whether clearing a group's history is offered at all.
    std::function<bool()> clearGroupHistoryAvailable;
    // Times of day in the group preview.
    async::Clock* clock = nullptr;
    ConversationListActionHooks hooks;
};

// What the rows, the group preview and the selection's batch bar do to conversations: the
// page-local toggles, the group settings on the server, direct conversations through their
// lifecycle, deletion and clearing, all behind the session gate, with at most one server action
// per conversation at a time. Failures reach the user as snack bars; nothing here throws.
class ConversationListActions : public QObject {
    Q_OBJECT

public:
    ConversationListActions(ConversationListState& state, ConversationScreenContext context,
                            std::shared_ptr<const ConversationListActionSources> sources, QObject* parent = nullptr);
    ~ConversationListActions() override;

    // The dialogs the page shows over itself while an action asks.
    DeleteDirectConversationsDialogModel* deleteDialog() const;
    ClearGroupHistoryDialogModel* clearDialog() const;
    GroupPreviewDialogModel* groupPreview() const;

    // The page left the screen: results that arrive later change nothing and show nothing.
    void setMounted(bool mounted);

    // Whether a session-bound action may start now; tells the user why not when it may not.
    bool authenticatedActionAllowed();

    void toggleFavorite(const QString& conversationId);
    void toggleArchived(const QString& conversationId);
    void toggleMuted(const QString& conversationId);
    void togglePinned(const QString& conversationId);

    // A choice of a row's actions menu: "pin", "mute", "archive", "favorite", "delete",
    // "clear-group" or "leave-group".
    void performRowAction(const QString& conversationId, const QString& value);
    // A long press on a group row: the preview, then the entry chosen in it.
    void showGroupPreview(const QString& conversationId);
    void openGroupDetails(const QString& conversationId);
    void deleteConversations(const QSet<QString>& conversationIds);

    // The selection's delete button: every selected id listed, direct and idle.
    bool canDeleteSelection(const ConversationListIndex& index) const;
    // A value of the batch menu over the selection; only selected rows that are visible change,
    // except for delete, which takes the whole selection.
    void applyBatch(const QString& menuValue, const QSet<QString>& visibleIds, const ConversationListIndex& index,
                    ConversationFolders& folders);

    // The group clear of a row's menu and of the preview, with its own confirmation.
    void clearGroupConversation(const QString& conversationId);

    // Each of these ends once the action has ended (tests and callers that must wait); the
    // plain forms above start them and return at once.
    QCoro::Task<void> runShowGroupPreview(QString conversationId);
    QCoro::Task<void> runOpenGroupDetails(QString conversationId);
    QCoro::Task<void> runDeleteConversations(QSet<QString> conversationIds);
    QCoro::Task<void> runClearGroupConversation(QString conversationId);

private:
    struct Private;
    enum class DirectChange { archive, mute, pin };

    static QCoro::Task<void> setGroupArchived(QPointer<ConversationListActions> self, QString groupId, bool archived);
    static QCoro::Task<void> setRemotePin(QPointer<ConversationListActions> self, QString groupId, bool pinned);
    static QCoro::Task<void> mutateDirect(QPointer<ConversationListActions> self, QString conversationId,
                                          DirectChange change, bool value);
    static QCoro::Task<void> showPreview(QPointer<ConversationListActions> self, QString conversationId);
    static QCoro::Task<void> openDetails(QPointer<ConversationListActions> self, QString conversationId);
    static QCoro::Task<void> removeConversations(QPointer<ConversationListActions> self, QSet<QString> ids);
    static QCoro::Task<void> clearGroup(QPointer<ConversationListActions> self, QString conversationId);

    bool mounted() const;
    void notice(const QString& portuguese);
    std::optional<ConversationSummary> displayed(const QString& conversationId);
    void localToggle(const ConversationSummary& summary, ConversationListState::Overlay which, bool value);
    bool apiOn() const;

    std::unique_ptr<Private> _d;
};

// The actions over the app's providers read from `context.process`.
std::unique_ptr<ConversationListActions> makeConversationListActions(ConversationListState& state,
                                                                     ConversationScreenContext context,
                                                                     ConversationListActionHooks hooks = {},
                                                                     QObject* parent = nullptr);

}  // namespace trivalo::conversations
