#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"
#include "features/conversations/presentation/conversation_confirmations.h"
#include "features/contacts/presentation/conversation_contact_menu_item.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace trivalo::conversations {

// One entry of the chat header's menu. `contactItem` marks the place of the contact directory's
// own entry, which draws itself (its texts and state are the contact item's).
struct ChatHeaderMenuEntry {
    QString key;
    QString value;
    QString text;
    bool enabled = true;
    bool danger = false;
    bool contactItem = false;
    friend bool operator==(const ChatHeaderMenuEntry&, const ChatHeaderMenuEntry&) = default;
};

// What the menu reaches outside the page: the pages it opens and the confirmations it asks.
// Every entry may be empty; the action behind it then does nothing.
struct ChatHeaderMenuSources {
    template <class F>
    using Fn = std::function<F>;
    // The signed-in session's contact directory (none without one).
    Fn<std::shared_ptr<contacts::ContactDirectory>()> contactDirectory;
    // The history's network is known to be down (not known yet counts as reachable).
    Fn<bool()> historyNetworkOffline;
    // The live info page; completes with its answer, none for the back action.
    Fn<QCoro::Task<std::optional<DirectConversationInfoResult>>(DirectConversationInfoRouteArgs args)> openDirectInfo;
    // The info page built from the local history of `owner`.
    Fn<QCoro::Task<std::optional<DirectConversationInfoResult>>(DirectConversationInfoRouteArgs args,
                                                                auth::StoredAuthenticatedSession owner)>
        openRetainedInfo;
    // The group's details page, done when it closes.
    Fn<QCoro::Task<void>(Conversation group)> openGroupDetails;
    Fn<QCoro::Task<void>()> loadGroupHeader;
    Fn<QCoro::Task<void>()> refreshGroupMembers;
    // The starred messages page; completes with the chosen message's chat identity.
    Fn<QCoro::Task<std::optional<QString>>(Conversation conversation)> openStarredMessages;
    // Asks in `dialog` and removes the direct conversation; answers the ids removed. `screen`
    // is the asking object: once it is gone the routine shows nothing.
    Fn<QCoro::Task<QSet<QString>>(QObject* screen, DeleteDirectConversationsDialogModel* dialog, QString conversationId)>
        confirmDelete;
    // Whether the session offers clearing a group's history, and the confirmation that asks in
    // `dialog` and clears it; answers whether it was cleared.
    Fn<bool()> clearGroupHistoryConfigured;
    Fn<QCoro::Task<bool>(QObject* screen, ClearGroupHistoryDialogModel* dialog, Conversation group)>
        confirmClearGroupHistory;
};

// What the page knows at the moment of asking; the page fills it with functions over itself.
struct ChatHeaderMenuPage {
    template <class F>
    using Fn = std::function<F>;
    // The page is still shown (not disposed).
    Fn<bool()> mounted;
    Fn<bool()> apiMode;
    Fn<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
    // The conversation the page shows now (its id also says which conversation the page holds).
    Fn<Conversation()> displayed;
    Fn<bool()> personal;
    // The page shows its placeholder instead of the conversation.
    Fn<bool()> placeholder;
    // The availability the page draws, and the one read at the moment of acting.
    Fn<bool()> connectionAvailable;
    Fn<bool()> isDirectConnectionAvailable;
    Fn<bool()> localHistoryInUse;
    Fn<LocalHistoryViewState()> history;
    // The page's opener gave an add-to-contacts action, or a contact-saved state.
    Fn<bool()> hasAddToContacts;
    Fn<void()> addToContacts;
    Fn<std::optional<bool>()> contactSaved;
    Fn<void()> openSearch;
    Fn<void(QString chatIdentity)> scrollToMessage;
    // Leaves the chat: the home's close action, else back to the conversation list.
    Fn<void()> closeChat;
    Fn<void(QString text)> showNotice;
};

// The chat header's menu: its entries, built each time it opens, and the actions behind them and
// behind the title block. One info opening and one delete or clear at a time; one contact save
// per (directory, conversation). Every step that waits checks afterwards that the page is still
// shown and the session the same before it acts on the answer.
class ChatHeaderMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its menu")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(trivalo::models::IdListModel* entries READ entries CONSTANT)
    Q_PROPERTY(trivalo::contacts::ConversationContactMenuItemModel* contactItem READ contactItem NOTIFY contactItemChanged)
    Q_PROPERTY(trivalo::conversations::DeleteDirectConversationsDialogModel* deleteDialog READ deleteDialog CONSTANT)
    Q_PROPERTY(trivalo::conversations::ClearGroupHistoryDialogModel* clearDialog READ clearDialog CONSTANT)

public:
    ChatHeaderMenuModel(ChatHeaderMenuPage page, ChatHeaderMenuSources sources, QObject* parent = nullptr);
    ~ChatHeaderMenuModel() override;

    bool open() const { return _open; }
    models::IdListModel* entries() const;
    const std::vector<ChatHeaderMenuEntry>& entryList() const;
    contacts::ConversationContactMenuItemModel* contactItem() const { return _contactItem.data(); }
    DeleteDirectConversationsDialogModel* deleteDialog() const { return _deleteDialog.get(); }
    ClearGroupHistoryDialogModel* clearDialog() const { return _clearDialog.get(); }

    // The menu button: builds the entries anew (a new contact entry asks the server again).
    Q_INVOKABLE void show();
    Q_INVOKABLE void dismiss();
    // The entry of `value` was chosen; the menu closes.
    Q_INVOKABLE void choose(const QString& value);
    // The title block ("open-group-details" or "open-direct-conversation-info").
    void tapTitle(const QString& key);
    // The page's session changed: an info opening of the old one no longer counts.
    void sessionChanged();
    // The page built again: an open menu follows what its entries depend on.
    void refresh();

    bool openingInfo() const { return _openingInfo; }
    bool clearing() const { return _clearing; }
    bool savingContact(const std::shared_ptr<contacts::ContactDirectory>& directory, const QString& conversationId) const;

    QCoro::Task<void> openDirectConversationInfo(Conversation conversation, std::optional<QString> currentUserId);
    QCoro::Task<void> deleteConversation();
    QCoro::Task<void> clearGroupHistory();
    QCoro::Task<void> saveConversationContact(std::shared_ptr<contacts::ContactDirectory> directory,
                                              QString conversationId);
    QCoro::Task<void> openStarredMessages();
    QCoro::Task<void> openGroupDetails();

signals:
    void openChanged();
    void contactItemChanged();

private:
    using Self = QPointer<ChatHeaderMenuModel>;
    bool mounted() const;
    std::optional<auth::AuthenticatedSessionIdentity> session() const;
    std::optional<QString> userId() const;
    bool directoryReachable() const;
    // The directory the contact entry asks, when the page watches one now.
    std::shared_ptr<contacts::ContactDirectory> watchedDirectory() const;
    std::vector<ChatHeaderMenuEntry> buildEntries() const;
    void rebuildEntries();
    void setContactItem(contacts::ConversationContactMenuItemModel* item);
    void start(QCoro::Task<void> action, const char* what);
    void handleInfoResult(std::optional<DirectConversationInfoResult> result,
                          std::optional<auth::AuthenticatedSessionIdentity> identity, QString conversationId,
                          std::int64_t generation);

    static QCoro::Task<void> runInfo(Self self, Conversation conversation, QString userId);
    static QCoro::Task<void> runDelete(Self self);
    static QCoro::Task<void> runClear(Self self);
    static QCoro::Task<void> runSave(Self self, std::shared_ptr<contacts::ContactDirectory> directory,
                                     QString conversationId);
    static QCoro::Task<void> runStarred(Self self);
    static QCoro::Task<void> runGroupDetails(Self self);

    ChatHeaderMenuPage _page;
    ChatHeaderMenuSources _src;
    bool _open = false;
    bool _openingInfo = false;
    std::int64_t _infoGeneration = 0;
    bool _clearing = false;
    std::set<std::pair<const contacts::ContactDirectory*, QString>> _savingContacts;
    std::unique_ptr<models::IdListModelOf<ChatHeaderMenuEntry>> _entries;
    QPointer<contacts::ConversationContactMenuItemModel> _contactItem;
    std::shared_ptr<contacts::ContactDirectory> _contactDirectory;
    std::unique_ptr<DeleteDirectConversationsDialogModel> _deleteDialog;
    std::unique_ptr<ClearGroupHistoryDialogModel> _clearDialog;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
