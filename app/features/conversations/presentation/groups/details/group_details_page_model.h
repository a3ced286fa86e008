#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/application/group_members_controller.h"
#include "features/conversations/presentation/conversation_confirmations.h"
#include "features/conversations/presentation/groups/details/group_details_page_host.h"
#include "features/conversations/presentation/groups/details/group_details_sheets.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// One member of the details page's preview.
struct GroupPreviewMemberRow {
    QString userId;
    QString displayName;
    QString avatarUrl;
    QString role;
    QString joinedAt;
    bool currentUser = false;
    int avatarRevision = 0;
    bool hasActions = false;

    friend bool operator==(const GroupPreviewMemberRow&, const GroupPreviewMemberRow&) = default;
};

// "Detalhes do grupo": the group's details and members by the user's role and the state of both
// controllers, with its ways out (leave, delete, clear my history) and the owners' and admins'
// tools. It keeps only its clearing and removal flags (and what its dialogs show); everything
// else is read from the controllers whenever they change.
class GroupDetailsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "unavailable", "failure" or "details".
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureMessageChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY memberCountChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    Q_PROPERTY(bool showsDescription READ showsDescription NOTIFY showsDescriptionChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerTextChanged)
    Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY showsBannerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The members preview: "loading", "empty" or "members".
    Q_PROPERTY(QString previewMode READ previewMode NOTIFY previewModeChanged)
    Q_PROPERTY(QString previewMessage READ previewMessage NOTIFY previewMessageChanged)
    Q_PROPERTY(QString previewRetryText READ previewRetryText NOTIFY previewRetryTextChanged)
    // "refresh" or "expand".
    Q_PROPERTY(QString previewRetryIcon READ previewRetryIcon NOTIFY previewRetryIconChanged)
    // Under the members: "Tentar carregar mais" after a failed page.
    Q_PROPERTY(bool showsPreviewMoreRetry READ showsPreviewMoreRetry NOTIFY showsPreviewMoreRetryChanged)
    Q_PROPERTY(trivalo::models::IdListModel* previewMembers READ previewMembers CONSTANT)
    Q_PROPERTY(bool showsManagement READ showsManagement NOTIFY showsManagementChanged)
    Q_PROPERTY(bool showsEdit READ showsEdit NOTIFY showsEditChanged)
    Q_PROPERTY(bool showsAddMembers READ showsAddMembers NOTIFY showsAddMembersChanged)
    Q_PROPERTY(bool showsTransfer READ showsTransfer NOTIFY showsTransferChanged)
    Q_PROPERTY(bool moreOptionsExpanded READ moreOptionsExpanded NOTIFY moreOptionsExpandedChanged)
    Q_PROPERTY(QString clearSubtitle READ clearSubtitle NOTIFY clearSubtitleChanged)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY clearEnabledChanged)
    // "leave", "delete" or "owner-cannot-leave".
    Q_PROPERTY(QString membershipMode READ membershipMode NOTIFY membershipModeChanged)
    Q_PROPERTY(trivalo::conversations::GroupConfirmationModel* confirmation READ confirmation CONSTANT)
    Q_PROPERTY(trivalo::conversations::GroupDeleteDialogModel* deleteDialog READ deleteDialog CONSTANT)
    Q_PROPERTY(trivalo::conversations::GroupInformationModel* information READ information CONSTANT)
    Q_PROPERTY(trivalo::conversations::GroupMemberActionsSheetModel* memberActions READ memberActions CONSTANT)
    Q_PROPERTY(trivalo::conversations::GroupNewOwnerSheetModel* newOwner READ newOwner CONSTANT)
    Q_PROPERTY(trivalo::conversations::GroupMetadataSheetModel* metadata READ metadata CONSTANT)
    Q_PROPERTY(trivalo::conversations::ClearGroupHistoryDialogModel* clearDialog READ clearDialog CONSTANT)

public:
    // How many members the preview shows.
    static constexpr int previewSize = 5;

    // The model QML makes: it takes its host from the shared factory once `start` names the group.
    explicit GroupDetailsPageModel(QObject* parent = nullptr);
    GroupDetailsPageModel(QString conversationId, std::shared_ptr<GroupDetailsPageHost> host, QObject* parent = nullptr);
    ~GroupDetailsPageModel() override;

    // Where the pages QML makes take their host, set by the root and cleared by that same owner.
    using HostFactory = std::function<std::shared_ptr<GroupDetailsPageHost>(const QString& conversationId)>;
    static void setSharedHosts(const void* owner, HostFactory factory);
    static void clearSharedHosts(const void* owner);

    QString body() const;
    QString failureMessage() const;
    QString name() const;
    QString avatarUrl() const;
    int memberCount() const;
    QString description() const;
    bool showsDescription() const;
    QString bannerText() const;
    bool showsBanner() const { return _details.error.has_value(); }
    bool busy() const { return _details.busy; }
    QString previewMode() const;
    QString previewMessage() const;
    QString previewRetryText() const;
    QString previewRetryIcon() const;
    bool showsPreviewMoreRetry() const;
    models::IdListModel* previewMembers() const;
    bool showsManagement() const;
    bool showsEdit() const;
    bool showsAddMembers() const { return _details.canAddMembers(); }
    bool showsTransfer() const;
    bool moreOptionsExpanded() const { return _moreOptionsExpanded; }
    QString clearSubtitle() const;
    bool clearEnabled() const;
    QString membershipMode() const;
    GroupConfirmationModel* confirmation() const { return _confirmation; }
    GroupDeleteDialogModel* deleteDialog() const { return _deleteDialog; }
    GroupInformationModel* information() const { return _information; }
    GroupMemberActionsSheetModel* memberActions() const { return _memberActions; }
    GroupNewOwnerSheetModel* newOwner() const { return _newOwner; }
    GroupMetadataSheetModel* metadata() const { return _metadata; }
    ClearGroupHistoryDialogModel* clearDialog() const { return _clearDialog; }

    // For tests.
    const std::vector<GroupPreviewMemberRow>& previewRows() const;
    bool clearing() const { return _clearing; }
    // The signed-in owner is the only member, by a complete member list.
    bool ownerIsOnlyMember() const;

    // The page is shown: the group is loaded after the first frame. The QML page names its group
    // here; a model made with a host ignores the id.
    Q_INVOKABLE void start(const QString& conversationId = QString());

    // Quick actions and the members preview.
    Q_INVOKABLE void openChat();
    Q_INVOKABLE void searchMembers();
    Q_INVOKABLE void seeAllMembers();
    Q_INVOKABLE void retryPreview();
    Q_INVOKABLE void loadMorePreview();
    Q_INVOKABLE void openMemberActions(const QString& userId);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();

    // Management.
    Q_INVOKABLE void editMetadata();
    Q_INVOKABLE void addMembers();
    Q_INVOKABLE void selectNewOwner();

    // Conversation options.
    Q_INVOKABLE void openSharedContent();
    Q_INVOKABLE void openStarredMessages();
    Q_INVOKABLE void showEncryption();
    Q_INVOKABLE void openReport();
    Q_INVOKABLE void toggleMoreOptions();
    // One of the announcements of "Mais opções", by its key ("group-chat-theme", …).
    Q_INVOKABLE void showUpcoming(const QString& key);
    Q_INVOKABLE void showTemporaryMessages();

    // Membership.
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void confirmDeletion();

    // The member actions of one member (also what the members page opens).
    void openMemberActionsFor(const GroupMember& member);

signals:
    void bodyChanged();
    void failureMessageChanged();
    void nameChanged();
    void avatarUrlChanged();
    void memberCountChanged();
    void descriptionChanged();
    void showsDescriptionChanged();
    void bannerTextChanged();
    void showsBannerChanged();
    void busyChanged();
    void previewModeChanged();
    void previewMessageChanged();
    void previewRetryTextChanged();
    void previewRetryIconChanged();
    void showsPreviewMoreRetryChanged();
    void showsManagementChanged();
    void showsEditChanged();
    void showsAddMembersChanged();
    void showsTransferChanged();
    void moreOptionsExpandedChanged();
    void clearSubtitleChanged();
    void clearEnabledChanged();
    void membershipModeChanged();

private:
    static QCoro::Task<void> runClear(QPointer<GroupDetailsPageModel> self);
    static QCoro::Task<void> runLeave(QPointer<GroupDetailsPageModel> self);
    static QCoro::Task<void> runDelete(QPointer<GroupDetailsPageModel> self);
    static QCoro::Task<void> runRoleChange(QPointer<GroupDetailsPageModel> self, GroupMember member,
                                           AssignableGroupRole role);
    static QCoro::Task<void> runRemove(QPointer<GroupDetailsPageModel> self, GroupMember member);
    static QCoro::Task<void> runTransfer(QPointer<GroupDetailsPageModel> self, GroupMember member);
    static QCoro::Task<void> runAddMembers(QPointer<GroupDetailsPageModel> self);
    static QCoro::Task<void> runSaveMetadata(QPointer<GroupDetailsPageModel> self, QString name, QString description);

    void attach();
    void refresh();
    void handleRemoval();
    void refreshNewOwner();
    bool newOwnerStillValid() const;
    bool transferCheck(const std::optional<auth::AuthenticatedSessionIdentity>& captured, const GroupMember& member);
    std::optional<GroupConversationRole> myRole() const;
    std::optional<Conversation> conversation() const;
    std::function<void(GroupMember)> memberActionsCallback();
    void onMemberAction(const GroupMember& member, GroupMemberActionsSheetModel::Action action);
    void onNewOwnerChosen(const QString& userId);

    QString _conversationId;
    std::shared_ptr<GroupDetailsPageHost> _host;
    std::shared_ptr<void> _following;
    GroupDetailsState _details;
    GroupMembersState _members;
    bool _started = false;
    bool _removalHandled = false;
    bool _clearing = false;
    bool _moreOptionsExpanded = false;
    bool _wasAuthenticated = false;
    // The session the open new-owner sheet was opened in.
    std::optional<auth::AuthenticatedSessionIdentity> _newOwnerSession;
    GroupConfirmationModel* _confirmation;
    GroupDeleteDialogModel* _deleteDialog;
    GroupInformationModel* _information;
    GroupMemberActionsSheetModel* _memberActions;
    GroupNewOwnerSheetModel* _newOwner;
    GroupMetadataSheetModel* _metadata;
    ClearGroupHistoryDialogModel* _clearDialog;
    std::unique_ptr<models::IdListModelOf<GroupPreviewMemberRow>> _preview;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
