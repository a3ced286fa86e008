#pragma once

#include "core/models/id_list_model.h"
#include "features/conversations/presentation/conversation_list_rules.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ConversationFolders;
struct ConversationRowSources;
struct ConversationRowData;

// What the list page hands its rows on every rebuild. The pointers are only read during update().
struct ConversationRowsInput {
    const ConversationListIndex* index = nullptr;
    const ConversationListDisplay* display = nullptr;
    const ConversationFolders* folders = nullptr;
    // Filter, search text, archived section, read-only mode: the empty state depends on them too.
    ConversationListSettings settings{};
    // The list sits beside the open chat (the home is wide).
    bool splitView = false;
    std::optional<QString> activeConversationId;
    QSet<QString> selectedIds;
    QSet<QString> pendingActionIds;
    bool usesLocalHistory = false;
    // Set when nothing but the summaries at these positions of the index (ascending), and so
    // the rows' places, differs from the last update: every other row keeps what it shows
    // without being made again, so a new message costs its own row.
    const std::vector<int>* onlyChanged = nullptr;
    // With `onlyChanged`: the positions those rows, and any that left, had in the index of the
    // last update. One row that only moved or changed is then applied as one move and one
    // dataChanged, without going over the others.
    const std::vector<int>* onlyChangedBefore = nullptr;
};

// One row as its delegate reads it. Texts are made on the first read and shared by every copy,
// so a rebuild of thousands of rows formats only the rows a view actually shows; two views are
// equal when they were made from the same inputs, which is what lets a rebuild announce only the
// rows that changed.
class ConversationRowView {
    Q_GADGET
    QML_VALUE_TYPE(conversationRowView)
    Q_PROPERTY(QString conversationId READ conversationId)
    Q_PROPERTY(QString displayName READ displayName)
    Q_PROPERTY(bool isGroup READ isGroup)
    // "group-avatar-" or "direct-avatar-" + id.
    Q_PROPERTY(QString avatarKey READ avatarKey)
    Q_PROPERTY(QString avatarUrl READ avatarUrl)
    // False: the initials are drawn instead of a picture.
    Q_PROPERTY(bool showsPicture READ showsPicture)
    Q_PROPERTY(bool avatarAllowDownload READ avatarAllowDownload)
    Q_PROPERTY(QString initials READ initials)
    Q_PROPERTY(QString avatarLabel READ avatarLabel)
    // "online" (presenceText), "last-seen" (lastSeenAt, shown by the last-seen view) or "".
    Q_PROPERTY(QString presenceKind READ presenceKind)
    Q_PROPERTY(QString presenceText READ presenceText)
    Q_PROPERTY(QDateTime lastSeenAt READ lastSeenAt)
    // The line under the name: "call" (callVideo says which), "draft", "group" (a group without
    // messages) or "preview" (possibly empty).
    Q_PROPERTY(QString lineKind READ lineKind)
    Q_PROPERTY(QString lineText READ lineText)
    Q_PROPERTY(bool callVideo READ callVideo)
    Q_PROPERTY(QString timeLabel READ timeLabel)
    Q_PROPERTY(bool showsPinned READ showsPinned)
    Q_PROPERTY(bool showsMuted READ showsMuted)
    Q_PROPERTY(bool showsFavorite READ showsFavorite)
    // The unread count written in full, or "" for no badge.
    Q_PROPERTY(QString unreadBadge READ unreadBadge)
    Q_PROPERTY(bool hasMarks READ hasMarks)
    // In the selection (its check box is ticked).
    Q_PROPERTY(bool checked READ checked)
    Q_PROPERTY(bool active READ active)
    // Drawn selected: active or checked.
    Q_PROPERTY(bool selected READ selected)
    Q_PROPERTY(bool selectionMode READ selectionMode)
    // What a long press asks of the page: "preview" (the group preview), "select" (toggle the
    // selection) or "" (nothing: read-only).
    Q_PROPERTY(QString longPressAction READ longPressAction)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled)
    Q_PROPERTY(QString pinText READ pinText)
    Q_PROPERTY(QString muteText READ muteText)
    Q_PROPERTY(QString archiveText READ archiveText)
    Q_PROPERTY(QString favoriteText READ favoriteText)
    // Direct rows offer "delete"; group rows "clear-group" and "leave-group".
    Q_PROPERTY(bool deleteShown READ deleteShown)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled)
    Q_PROPERTY(bool clearGroupShown READ clearGroupShown)
    Q_PROPERTY(bool clearGroupEnabled READ clearGroupEnabled)
    Q_PROPERTY(bool leaveGroupShown READ leaveGroupShown)
    // The folders menu: present while a folder exists; one entry per folder, in folder order.
    Q_PROPERTY(bool foldersShown READ foldersShown)
    Q_PROPERTY(bool foldersEnabled READ foldersEnabled)
    Q_PROPERTY(QStringList folderIds READ folderIds)
    Q_PROPERTY(QStringList folderTexts READ folderTexts)

public:
    ConversationRowView() = default;
    explicit ConversationRowView(std::shared_ptr<const ConversationRowData> data) : _d(std::move(data)) {}

    QString conversationId() const;
    QString displayName() const;
    bool isGroup() const;
    QString avatarKey() const;
    QString avatarUrl() const;
    bool showsPicture() const;
    bool avatarAllowDownload() const;
    QString initials() const;
    QString avatarLabel() const;
    QString presenceKind() const;
    QString presenceText() const;
    QDateTime lastSeenAt() const;
    QString lineKind() const;
    QString lineText() const;
    bool callVideo() const;
    QString timeLabel() const;
    bool showsPinned() const;
    bool showsMuted() const;
    bool showsFavorite() const;
    QString unreadBadge() const;
    bool hasMarks() const;
    bool checked() const;
    bool active() const;
    bool selected() const;
    bool selectionMode() const;
    QString longPressAction() const;
    bool actionsEnabled() const;
    QString pinText() const;
    QString muteText() const;
    QString archiveText() const;
    QString favoriteText() const;
    bool deleteShown() const;
    bool deleteEnabled() const;
    bool clearGroupShown() const;
    bool clearGroupEnabled() const;
    bool leaveGroupShown() const;
    bool foldersShown() const;
    bool foldersEnabled() const;
    QStringList folderIds() const;
    QStringList folderTexts() const;

    friend bool operator==(const ConversationRowView& a, const ConversationRowView& b);

private:
    friend class ConversationRows;
    // The default view reads as an empty row.
    const ConversationRowData& data() const;

    std::shared_ptr<const ConversationRowData> _d;
};

// What the list shows when no row is left. An action is the name the page carries out:
// "clear-search", "new-conversation", "create-group", "show-all" or "clear-filter".
class ConversationEmptyView {
    Q_GADGET
    QML_VALUE_TYPE(conversationEmptyView)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString primaryLabel MEMBER primaryLabel)
    // "search-off", "compose", "forum" or "filter-off".
    Q_PROPERTY(QString primaryIcon MEMBER primaryIcon)
    Q_PROPERTY(QString primaryAction MEMBER primaryAction)
    Q_PROPERTY(bool primaryEnabled MEMBER primaryEnabled)
    // "" for no secondary button.
    Q_PROPERTY(QString secondaryLabel MEMBER secondaryLabel)
    Q_PROPERTY(QString secondaryIcon MEMBER secondaryIcon)
    Q_PROPERTY(QString secondaryAction MEMBER secondaryAction)
    Q_PROPERTY(bool secondaryEnabled MEMBER secondaryEnabled)

public:
    QString title;
    QString message;
    QString primaryLabel;
    QString primaryIcon;
    QString primaryAction;
    bool primaryEnabled = false;
    QString secondaryLabel;
    QString secondaryIcon;
    QString secondaryAction;
    bool secondaryEnabled = false;

    friend bool operator==(const ConversationEmptyView&, const ConversationEmptyView&) = default;
};

// The empty state for the settings and folder choice, in the active language.
ConversationEmptyView conversationEmptyView(const ConversationListSettings& settings, bool folderActive);

// The call the user is in, as the in-call line reads it.
struct ConversationRowCall {
    QString callId;
    QString callerId;
    QString calleeId;
    bool video = false;
    bool accepted = false;
    // The media of the call state, when it has any: its call id and whether it sends video.
    std::optional<QString> mediaCallId;
    bool mediaVideo = false;

    friend bool operator==(const ConversationRowCall&, const ConversationRowCall&) = default;
};

// The in-call line of a direct row: none, or whether it is a video call. Only the split view
// outside read-only mode shows it, only for a call accepted with the row's peer.
std::optional<bool> conversationInCallVideo(const std::optional<ConversationRowCall>& call,
                                            const std::optional<QString>& userId, const ConversationSummary& summary,
                                            bool splitView, bool readOnly);

// The block of the list body: the rows, the archived section's header and rows, or the empty
// state, as one id-keyed model ("conversation-tile-" + id, "archived-section",
// "conversation-filter-empty"). Roles: `key`, `kind` ("row", "archived-header", "empty"), `row`
// (a conversationRowView), `archivedText` and `archivedExpanded` (the header), `empty` (a
// conversationEmptyView). The delegate (ConversationListEntry) only signals what the user did;
// the page decides.
class ConversationRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the list page")
    Q_PROPERTY(trivalo::models::IdListModel* model READ model CONSTANT)

public:
    ConversationRows(std::shared_ptr<const ConversationRowSources> sources, QObject* parent = nullptr);
    ~ConversationRows() override;

    models::IdListModel* model() const;
    void update(const ConversationRowsInput& input);

signals:
    // Something a row shows besides the input changed (presence, drafts, the current call, the
    // avatar scope): the page rebuilds; a changed draft also changes what the search finds.
    void invalidated();

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

// The rows over the app's providers read from `container` (the signed-in session's, or the
// process's while the home is signed out); it must outlive the rows.
std::unique_ptr<ConversationRows> makeConversationRows(state::ProviderContainer& container, QObject* parent = nullptr);

}  // namespace trivalo::conversations
