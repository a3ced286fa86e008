#pragma once

#include "core/localization/assistant_brand.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/presentation/conversation_confirmations.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_list_batch.h"
#include "features/conversations/presentation/conversation_list_rules.h"
#include "features/conversations/presentation/list/conversation_list_actions.h"
#include "features/conversations/presentation/list/conversation_list_home.h"
#include "features/conversations/presentation/list/conversation_list_state.h"
#include "features/conversations/presentation/list/conversation_list_state_sources.h"
#include "features/conversations/presentation/list/conversation_rows.h"
#include "features/conversations/presentation/list/group_preview_dialog_model.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::auth {
class SessionScope;
}
namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The own profile as the list's app bar shows it.
struct ConversationListProfile {
    bool present = false;
    QString displayName;
    QString avatarUrl;
    std::int64_t avatarRevision = 0;
    friend bool operator==(const ConversationListProfile&, const ConversationListProfile&) = default;
};

// What the page reads besides the list state, bound to one container (the open session's, or the
// process's while the home is signed out). Every member may be empty.
struct ConversationListPageReads {
    // Names, previews and drafts the search and the sort read.
    std::function<ConversationListSources()> listSources;
    // The local history view, for the body of the local history (empty when it is not in use).
    std::function<LocalHistoryViewState()> history;
    // The local history's next window of conversations.
    std::function<void()> loadMoreHistory;
    std::function<ConversationListProfile()> profile;
    std::function<localization::AssistantBrand()> assistantBrand;
    // Calls back whenever one of the reads above may answer differently; following ends when
    // the handle is released.
    std::function<std::shared_ptr<void>(std::function<void()> changed)> follow;
};

// One folder chip of the folder bar.
struct ConversationFolderChip {
    QString id;
    QString name;
    bool active = false;

    friend bool operator==(const ConversationFolderChip&, const ConversationFolderChip&) = default;
};

// The conversation list page: everything its screen shows and every rule behind the app bar,
// the search and filters, the folders, selection mode, the assistant shortcut, the body in both
// of the list's sources and the compose button. The rows, their actions and the dialogs are
// its parts; the view lays them out and calls the invokables. QML makes it with the home's
// ConversationListHome as `home`; its services come from the root's shared factory.
class ConversationListPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // ---- inputs -----------------------------------------------------------------------------------
    Q_PROPERTY(trivalo::conversations::ConversationListHome* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(bool usesRoundedStyle READ usesRoundedStyle WRITE setUsesRoundedStyle NOTIFY usesRoundedStyleChanged)
    Q_PROPERTY(bool usesPanoramaLayout READ usesPanoramaLayout WRITE setUsesPanoramaLayout NOTIFY usesPanoramaLayoutChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    // ---- mode and family ----------------------------------------------------------------------------
    // "plain", "rounded" or "panorama".
    Q_PROPERTY(QString family READ family NOTIFY familyChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool splitView READ splitView NOTIFY splitViewChanged)
    Q_PROPERTY(bool usesLocalHistory READ usesLocalHistory NOTIFY usesLocalHistoryChanged)
    // ---- app bar ------------------------------------------------------------------------------------
    Q_PROPERTY(double toolbarHeight READ toolbarHeight NOTIFY toolbarHeightChanged)
    Q_PROPERTY(bool titleAsColumn READ titleAsColumn NOTIFY titleAsColumnChanged)
    // The caption over the name (plain, narrow) and the brand mark before it need room.
    Q_PROPERTY(bool titleCaptionShown READ titleCaptionShown NOTIFY titleCaptionShownChanged)
    Q_PROPERTY(bool brandMarkShown READ brandMarkShown NOTIFY brandMarkShownChanged)
    Q_PROPERTY(bool showsNewConversationMenu READ showsNewConversationMenu NOTIFY showsNewConversationMenuChanged)
    Q_PROPERTY(bool showsProfileButton READ showsProfileButton NOTIFY showsProfileButtonChanged)
    Q_PROPERTY(bool showsSearchToggle READ showsSearchToggle NOTIFY showsSearchToggleChanged)
    Q_PROPERTY(QString searchToggleTooltip READ searchToggleTooltip NOTIFY searchToggleTooltipChanged)
    Q_PROPERTY(QString sortMenuTooltip READ sortMenuTooltip NOTIFY sortMenuTooltipChanged)
    Q_PROPERTY(bool sortMenuUsesMoreIcon READ sortMenuUsesMoreIcon NOTIFY sortMenuUsesMoreIconChanged)
    Q_PROPERTY(bool sortMenuHasPanoramaItems READ sortMenuHasPanoramaItems NOTIFY sortMenuHasPanoramaItemsChanged)
    // The sort menu's "Atualizar conversas" (local history only, left out while the body offers its
    // own retry).
    Q_PROPERTY(bool showsHistoryRefresh READ showsHistoryRefresh NOTIFY showsHistoryRefreshChanged)
    // "Filtros e pastas" or "Ocultar filtros e pastas".
    Q_PROPERTY(QString filtersToggleLabel READ filtersToggleLabel NOTIFY filtersToggleLabelChanged)
    // "recentActivity", "name" or "unread".
    Q_PROPERTY(QString sort READ sort NOTIFY sortChanged)
    // ---- current profile ----------------------------------------------------------------------------
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY hasProfileChanged)
    Q_PROPERTY(QString profileAvatarUrl READ profileAvatarUrl NOTIFY profileAvatarUrlChanged)
    Q_PROPERTY(qint64 profileAvatarRevision READ profileAvatarRevision NOTIFY profileAvatarRevisionChanged)
    Q_PROPERTY(QString profileInitials READ profileInitials NOTIFY profileInitialsChanged)
    Q_PROPERTY(QString profileTooltip READ profileTooltip NOTIFY profileTooltipChanged)
    // ---- header box ---------------------------------------------------------------------------------
    Q_PROPERTY(bool showsStatusStrip READ showsStatusStrip NOTIFY showsStatusStripChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(bool searchFieldShown READ searchFieldShown NOTIFY searchFieldShownChanged)
    Q_PROPERTY(double searchFieldRadius READ searchFieldRadius NOTIFY searchFieldRadiusChanged)
    Q_PROPERTY(bool showsPanoramaFilters READ showsPanoramaFilters NOTIFY showsPanoramaFiltersChanged)
    Q_PROPERTY(QString unreadChipLabel READ unreadChipLabel NOTIFY unreadChipLabelChanged)
    Q_PROPERTY(bool showsListHeader READ showsListHeader NOTIFY showsListHeaderChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY visibleCountChanged)
    // "" when the header has no room for it or nothing is visible.
    Q_PROPERTY(QString visibleCountText READ visibleCountText NOTIFY visibleCountTextChanged)
    // "all", "unread", "pinned", "muted", "favorites", "archived" or "groups".
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
    // A filter other than all, or a folder, narrows the list (the header's filter icon).
    Q_PROPERTY(bool listNarrowed READ listNarrowed NOTIFY listNarrowedChanged)
    Q_PROPERTY(bool filtersOpen READ filtersOpen NOTIFY filtersOpenChanged)
    // ---- folders ------------------------------------------------------------------------------------
    // Roles: id, name, active.
    Q_PROPERTY(trivalo::models::IdListModel* folders READ folders CONSTANT)
    Q_PROPERTY(bool folderActive READ folderActive NOTIFY folderActiveChanged)
    Q_PROPERTY(QString activeFolderId READ activeFolderId NOTIFY activeFolderIdChanged)
    Q_PROPERTY(bool folderDialogOpen READ folderDialogOpen NOTIFY folderDialogOpenChanged)
    Q_PROPERTY(QString folderDialogTitle READ folderDialogTitle NOTIFY folderDialogTitleChanged)
    Q_PROPERTY(QString folderDialogName READ folderDialogName NOTIFY folderDialogNameChanged)
    // ---- selection mode ------------------------------------------------------------------------------
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionModeChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(QString selectionTitle READ selectionTitle NOTIFY selectionTitleChanged)
    Q_PROPERTY(bool canDeleteSelection READ canDeleteSelection NOTIFY canDeleteSelectionChanged)
    // Roles: key, label, value, enabled.
    Q_PROPERTY(trivalo::models::IdListModel* batchMenu READ batchMenu CONSTANT)
    // ---- assistant shortcut ---------------------------------------------------------------------------
    Q_PROPERTY(bool assistantShortcutShown READ assistantShortcutShown NOTIFY assistantShortcutShownChanged)
    Q_PROPERTY(bool assistantPinned READ assistantPinned NOTIFY assistantPinnedChanged)
    Q_PROPERTY(double assistantHeaderHeight READ assistantHeaderHeight NOTIFY assistantHeaderHeightChanged)
    Q_PROPERTY(bool assistantSelected READ assistantSelected NOTIFY assistantSelectedChanged)
    Q_PROPERTY(QString assistantName READ assistantName NOTIFY assistantNameChanged)
    Q_PROPERTY(QString assistantSubtitle READ assistantSubtitle NOTIFY assistantSubtitleChanged)
    // ---- body -------------------------------------------------------------------------------------------
    // "rows" (the rows or the empty state), "loading" and "failed" (the direct load's status row,
    // with the known rows below it while `rowsShown`), "history-error" (the local history's
    // error row) or "reading" (the local history is being read: nothing yet).
    Q_PROPERTY(QString bodyState READ bodyState NOTIFY bodyStateChanged)
    Q_PROPERTY(bool rowsShown READ rowsShown NOTIFY rowsShownChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusTitleChanged)
    Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY statusSubtitleChanged)
    Q_PROPERTY(bool showsLoadMore READ showsLoadMore NOTIFY showsLoadMoreChanged)
    Q_PROPERTY(bool loadMoreEnabled READ loadMoreEnabled NOTIFY loadMoreEnabledChanged)
    Q_PROPERTY(bool hasBottomSpacer READ hasBottomSpacer NOTIFY hasBottomSpacerChanged)
    Q_PROPERTY(bool composeButtonShown READ composeButtonShown NOTIFY composeButtonShownChanged)
    // ---- parts ----------------------------------------------------------------------------------------
    // They are made again when the session changes, hence the notifications.
    Q_PROPERTY(trivalo::conversations::ConversationRows* rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(trivalo::conversations::GroupPreviewDialogModel* groupPreview READ groupPreview NOTIFY groupPreviewChanged)
    Q_PROPERTY(trivalo::conversations::DeleteDirectConversationsDialogModel* deleteDialog READ deleteDialog NOTIFY
                   deleteDialogChanged)
    Q_PROPERTY(trivalo::conversations::ClearGroupHistoryDialogModel* clearDialog READ clearDialog NOTIFY
                   deleteDialogChanged)

public:
    // What the page reaches outside itself. appServices fills every factory; one left empty makes
    // no such part (a test leaves out what it does not drive).
    struct Services {
        // The process container: the session state, the environment and the open session scope.
        state::ProviderContainer* process = nullptr;
        QPointer<navigation::Messenger> messenger;
        // The signed-in session; the session-bound parts are made over its container and made
        // again whenever it opens or closes. Without one they are made over `process`.
        QPointer<auth::SessionScope> session;

        std::function<std::unique_ptr<ConversationListState>(state::ProviderContainer* container, bool signedOut,
                                                             ConversationListHooks hooks)>
            makeState;
        std::function<std::unique_ptr<ConversationListActions>(ConversationListState& state,
                                                               ConversationScreenContext context,
                                                               ConversationListActionHooks hooks)>
            makeActions;
        std::function<std::unique_ptr<ConversationRows>(state::ProviderContainer* container)> makeRows;
        std::function<ConversationListPageReads(state::ProviderContainer* container)> makeReads;

        // Screens of other layers.
        std::function<void()> openProfile;
        std::function<void()> openGroupCreation;
        std::function<void()> openNewConversation;
        std::function<QCoro::Task<void>(Conversation group)> openGroupDetails;
        // The session gate of the profile and compose actions; empty: the actions' own.
        std::function<bool()> authenticatedActionAllowed;
        // The list's ordering and archive settings from outside the page (none by default).
        ConversationListHooks listHooks;
    };

    // The app's services over `process` (its session scope included), with notices on
    // `messenger`; the screen hooks are the caller's to fill.
    static Services appServices(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger);

    // The page QML makes, over the services of the shared factory.
    explicit ConversationListPageModel(QObject* parent = nullptr);
    // A page built at once with its services (tests); `home` may be set later.
    ConversationListPageModel(Services services, ConversationListHome* home, QObject* parent = nullptr);
    ~ConversationListPageModel() override;

    // Where the pages QML makes take their services, set by the root before any view and cleared
    // by that same owner only.
    static void setSharedServices(const void* owner, std::function<Services()> factory);
    static void clearSharedServices(const void* owner);

    void classBegin() override;
    void componentComplete() override;

    // ---- inputs ---------------------------------------------------------------------------------------
    ConversationListHome* home() const { return _home; }
    void setHome(ConversationListHome* home);
    bool usesRoundedStyle() const { return _usesRoundedStyle; }
    void setUsesRoundedStyle(bool rounded);
    bool usesPanoramaLayout() const { return _usesPanoramaLayout; }
    void setUsesPanoramaLayout(bool panorama);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);

    // ---- read by the view ------------------------------------------------------------------------------
    QString family() const;
    ConversationListFamily familyKind() const;
    bool readOnly() const;
    bool splitView() const;
    bool usesLocalHistory() const;

    double toolbarHeight() const;
    bool titleAsColumn() const;
    bool titleCaptionShown() const;
    bool brandMarkShown() const;
    bool showsNewConversationMenu() const;
    bool showsProfileButton() const;
    bool showsSearchToggle() const;
    QString searchToggleTooltip() const;
    QString sortMenuTooltip() const;
    bool sortMenuUsesMoreIcon() const;
    bool sortMenuHasPanoramaItems() const;
    bool showsHistoryRefresh() const;
    QString filtersToggleLabel() const;
    QString sort() const;
    ConversationSort sortKind() const { return _sort; }

    bool hasProfile() const;
    QString profileAvatarUrl() const;
    qint64 profileAvatarRevision() const;
    QString profileInitials() const;
    QString profileTooltip() const;

    bool showsStatusStrip() const;
    QString searchText() const { return _searchText; }
    bool searchOpen() const { return _searchOpen; }
    bool searchFieldShown() const;
    double searchFieldRadius() const;
    bool showsPanoramaFilters() const;
    QString unreadChipLabel() const;
    bool showsListHeader() const;
    int visibleCount() const;
    QString visibleCountText() const;
    QString filter() const;
    ConversationFilter filterKind() const { return _filter; }
    bool listNarrowed() const;
    bool filtersOpen() const { return _filtersOpen; }

    models::IdListModel* folders() const;
    bool folderActive() const;
    QString activeFolderId() const;
    bool folderDialogOpen() const { return _folderDialog.has_value(); }
    QString folderDialogTitle() const;
    QString folderDialogName() const;
    const ConversationFolders& folderState() const { return _folders; }

    bool selectionMode() const;
    int selectedCount() const;
    QString selectionTitle() const;
    bool canDeleteSelection() const;
    models::IdListModel* batchMenu() const;

    bool assistantShortcutShown() const;
    bool assistantPinned() const;
    double assistantHeaderHeight() const;
    bool assistantSelected() const;
    QString assistantName() const;
    QString assistantSubtitle() const;

    QString bodyState() const;
    bool rowsShown() const;
    QString statusTitle() const;
    QString statusSubtitle() const;
    bool showsLoadMore() const;
    bool loadMoreEnabled() const;
    bool hasBottomSpacer() const;
    bool composeButtonShown() const;

    ConversationRows* rows() const;
    GroupPreviewDialogModel* groupPreview() const;
    DeleteDirectConversationsDialogModel* deleteDialog() const;
    ClearGroupHistoryDialogModel* clearDialog() const;

    // The parts themselves, for tests and the rows' input.
    ConversationListState* listState() const { return _state.get(); }
    ConversationListActions* actions() const { return _actions.get(); }
    const ConversationListLayout& layout() const { return _layout; }
    const ConversationRowsInput& rowsInput() const { return _rowsInput; }

    // ---- what the view calls ------------------------------------------------------------------------
    // The search field's text as typed.
    Q_INVOKABLE void setSearchText(const QString& text);
    // The panorama search toggle: closing it empties the search.
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void closeSearch();
    // A filter chip chosen (or, when `chosen` is false, the selected chip tapped again: back to all).
    Q_INVOKABLE void chooseFilter(const QString& filterKey, bool chosen);
    Q_INVOKABLE void selectSort(const QString& sortKey);
    Q_INVOKABLE void toggleFiltersPanel();

    // "" for "Todas".
    Q_INVOKABLE void selectFolder(const QString& folderId);
    Q_INVOKABLE void createFolder();
    Q_INVOKABLE void renameActiveFolder();
    Q_INVOKABLE void deleteActiveFolder();
    // The folder menu's choice: "rename" or anything else for removing.
    Q_INVOKABLE void folderMenuChosen(const QString& value);
    // The dialog's "Guardar" with the field's text, and its other ways out.
    Q_INVOKABLE void saveFolderName(const QString& name);
    Q_INVOKABLE void cancelFolderDialog();

    Q_INVOKABLE void toggleArchivedSection();
    Q_INVOKABLE void rowTapped(const QString& conversationId);
    Q_INVOKABLE void rowLongPressed(const QString& conversationId);
    Q_INVOKABLE void rowSelectionToggled(const QString& conversationId);
    Q_INVOKABLE void rowAction(const QString& conversationId, const QString& value);
    Q_INVOKABLE void rowFolderToggled(const QString& conversationId, const QString& folderId);
    // The empty state's buttons: "clear-search", "show-all", "clear-filter", "new-conversation",
    // "create-group".
    Q_INVOKABLE void emptyAction(const QString& action);

    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void deleteSelection();
    Q_INVOKABLE void batchAction(const QString& value);

    // The new-conversation menu ("direct"/"group"), the compose button and "Novo grupo".
    Q_INVOKABLE void openNewConversation(bool group);
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openAssistant();
    // "Tentar novamente" and "Atualizar conversas".
    Q_INVOKABLE void retry();
    // "Carregar mais conversas locais".
    Q_INVOKABLE void loadMore();

    // Sizes the rules depend on: the scroll view's height, the list header's and the title's width.
    Q_INVOKABLE void setViewportHeight(double height);
    Q_INVOKABLE void setHeaderWidth(double width);
    Q_INVOKABLE void setTitleWidth(double width);

    // Opens a conversation of the list (the row's tap outside selection mode).
    void openConversation(const QString& conversationId);

signals:
    void homeChanged();
    void usesRoundedStyleChanged();
    void usesPanoramaLayoutChanged();
    void textScaleChanged();
    void familyChanged();
    void readOnlyChanged();
    void splitViewChanged();
    void usesLocalHistoryChanged();
    void toolbarHeightChanged();
    void titleAsColumnChanged();
    void titleCaptionShownChanged();
    void brandMarkShownChanged();
    void showsNewConversationMenuChanged();
    void showsProfileButtonChanged();
    void showsSearchToggleChanged();
    void searchToggleTooltipChanged();
    void sortMenuTooltipChanged();
    void sortMenuUsesMoreIconChanged();
    void sortMenuHasPanoramaItemsChanged();
    void showsHistoryRefreshChanged();
    void filtersToggleLabelChanged();
    void sortChanged();
    void hasProfileChanged();
    void profileAvatarUrlChanged();
    void profileAvatarRevisionChanged();
    void profileInitialsChanged();
    void profileTooltipChanged();
    void showsStatusStripChanged();
    void searchTextChanged();
    void searchOpenChanged();
    void searchFieldShownChanged();
    void searchFieldRadiusChanged();
    void showsPanoramaFiltersChanged();
    void unreadChipLabelChanged();
    void showsListHeaderChanged();
    void visibleCountChanged();
    void visibleCountTextChanged();
    void filterChanged();
    void listNarrowedChanged();
    void filtersOpenChanged();
    void folderActiveChanged();
    void activeFolderIdChanged();
    void folderDialogOpenChanged();
    void folderDialogTitleChanged();
    void folderDialogNameChanged();
    void selectionModeChanged();
    void selectedCountChanged();
    void selectionTitleChanged();
    void canDeleteSelectionChanged();
    void assistantShortcutShownChanged();
    void assistantPinnedChanged();
    void assistantHeaderHeightChanged();
    void assistantSelectedChanged();
    void assistantNameChanged();
    void assistantSubtitleChanged();
    void bodyStateChanged();
    void rowsShownChanged();
    void statusTitleChanged();
    void statusSubtitleChanged();
    void showsLoadMoreChanged();
    void loadMoreEnabledChanged();
    void hasBottomSpacerChanged();
    void composeButtonShownChanged();
    void rowsChanged();
    void groupPreviewChanged();
    void deleteDialogChanged();

private:
    // The folder dialog while it is open: the folder renamed (none: a new one), and the overlay
    // scope it was opened under.
    struct FolderDialog {
        std::optional<Folder> folder;
        std::uint64_t scopeGeneration = 0;
        QString name;
    };

    void start();
    // Makes the session-bound parts again over the container the list follows now.
    void build();
    void teardown();
    state::ProviderContainer* listContainer() const;
    void onHomeInputs();
    void onStateChanged();
    void onScopeReset();
    void onLanguageChanged();
    // A new list, sort or draft: the index and the display again, then the rows. When only the
    // state's rows changed (`rowsOnly`) and few of them did, just those are laid out again.
    void rebuild(bool rowsOnly = false);
    // Only the display over the kept index (a keystroke, a filter, a folder).
    void redisplay();
    // `onlyChanged`: the only rows whose summaries changed since the last update, by their index
    // positions before and after.
    void updateRows(const ConversationListChange* onlyChanged = nullptr);
    void publish();
    void refreshChrome();
    void pruneHiddenSelection();
    void updateFolders();
    void updateBatchMenu();
    void selectFilter(ConversationFilter filter);
    ConversationListSettings settings() const;
    ConversationListRequest request() const;
    ConversationListState::Ordering ordering() const;
    QSet<QString> visibleIds() const;
    std::optional<ConversationSummary> itemById(const QString& conversationId) const;
    bool hasFolder(const QString& folderId) const;
    bool authenticatedActionAllowed();
    void reportUnread(ConversationListState::UnreadTotal total);

    Services _services;
    bool _complete = true;
    bool _started = false;
    QPointer<ConversationListHome> _home;
    bool _usesRoundedStyle = true;
    bool _usesPanoramaLayout = true;
    double _textScale = 1;
    double _viewportHeight = 0;
    double _headerWidth = 0;
    double _titleWidth = 0;

    ConversationSort _sort = ConversationSort::recentActivity;
    ConversationFilter _filter = ConversationFilter::all;
    QString _searchText;
    bool _searchOpen = false;
    bool _filtersOpen = false;
    bool _archivedExpanded = false;
    ConversationFolders _folders;
    std::optional<FolderDialog> _folderDialog;

    // The session-bound parts, made again with the session.
    state::ProviderContainer* _container = nullptr;
    ConversationListPageReads _reads;
    std::shared_ptr<void> _following;
    std::unique_ptr<ConversationListState> _state;
    std::unique_ptr<ConversationListActions> _actions;
    std::unique_ptr<ConversationRows> _rows;
    bool _builtReadOnly = false;
    // The session scope is closing: the list moves off its container now.
    bool _sessionClosing = false;
    // Changes of the state the page makes itself and follows up on its own.
    int _ownChanges = 0;
    bool _rebuilding = false;
    bool _rebuildAgain = false;

    ConversationListSources _listSources;
    QList<ConversationSummary> _items;
    ConversationListLayout _layout;
    ConversationRowsInput _rowsInput;
    ConversationListProfile _profile;
    localization::AssistantBrand _brand;
    LocalHistoryViewState _history;

    std::unique_ptr<models::IdListModelOf<ConversationFolderChip>> _folderChips;
    std::unique_ptr<models::IdListModelOf<ConversationBatchMenuItem>> _batchItems;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
