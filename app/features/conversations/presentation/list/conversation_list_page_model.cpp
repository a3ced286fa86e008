#include "features/conversations/presentation/list/conversation_list_page_model.h"

namespace trivalo::conversations {

// Placeholder bodies: the behaviour follows.

ConversationListPageModel::Services ConversationListPageModel::appServices(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger) {
    Services services;
    services.process = &process;
    services.messenger = std::move(messenger);
    return services;
}

void ConversationListPageModel::setSharedServices(const void*, std::function<Services()>) {}
void ConversationListPageModel::clearSharedServices(const void*) {}

ConversationListPageModel::ConversationListPageModel(QObject* parent) : QObject(parent) {
    _folderChips = std::make_unique<models::IdListModelOf<ConversationFolderChip>>(
        [](const ConversationFolderChip& chip) { return chip.id; },
        std::vector<models::IdListModelOf<ConversationFolderChip>::Role>{
            {"id", [](const ConversationFolderChip& chip) { return QVariant(chip.id); }},
            {"name", [](const ConversationFolderChip& chip) { return QVariant(chip.name); }},
            {"active", [](const ConversationFolderChip& chip) { return QVariant(chip.active); }}},
        this);
    _batchItems = std::make_unique<models::IdListModelOf<ConversationBatchMenuItem>>(
        [](const ConversationBatchMenuItem& item) { return item.key; },
        std::vector<models::IdListModelOf<ConversationBatchMenuItem>::Role>{
            {"key", [](const ConversationBatchMenuItem& item) { return QVariant(item.key); }},
            {"label", [](const ConversationBatchMenuItem& item) { return QVariant(item.label); }},
            {"value", [](const ConversationBatchMenuItem& item) { return QVariant(item.value); }},
            {"enabled", [](const ConversationBatchMenuItem& item) { return QVariant(item.enabled); }}},
        this);
    _changes.start();
}

ConversationListPageModel::ConversationListPageModel(Services services, ConversationListHome* home, QObject* parent)
    : ConversationListPageModel(parent) {
    _services = std::move(services);
    _home = home;
}

ConversationListPageModel::~ConversationListPageModel() = default;

void ConversationListPageModel::classBegin() { _complete = false; }
void ConversationListPageModel::componentComplete() { _complete = true; }
void ConversationListPageModel::setHome(ConversationListHome* home) { _home = home; }
void ConversationListPageModel::setUsesRoundedStyle(bool rounded) { _usesRoundedStyle = rounded; }
void ConversationListPageModel::setUsesPanoramaLayout(bool panorama) { _usesPanoramaLayout = panorama; }
void ConversationListPageModel::setTextScale(double scale) { _textScale = scale; }

QString ConversationListPageModel::family() const { return {}; }
ConversationListFamily ConversationListPageModel::familyKind() const { return ConversationListFamily::plain; }
bool ConversationListPageModel::readOnly() const { return false; }
bool ConversationListPageModel::splitView() const { return false; }
bool ConversationListPageModel::usesLocalHistory() const { return false; }
double ConversationListPageModel::toolbarHeight() const { return 0; }
bool ConversationListPageModel::titleAsColumn() const { return false; }
bool ConversationListPageModel::titleCaptionShown() const { return false; }
bool ConversationListPageModel::brandMarkShown() const { return false; }
bool ConversationListPageModel::showsNewConversationMenu() const { return false; }
bool ConversationListPageModel::showsProfileButton() const { return false; }
bool ConversationListPageModel::showsSearchToggle() const { return false; }
QString ConversationListPageModel::searchToggleTooltip() const { return {}; }
QString ConversationListPageModel::sortMenuTooltip() const { return {}; }
bool ConversationListPageModel::sortMenuUsesMoreIcon() const { return false; }
bool ConversationListPageModel::sortMenuHasPanoramaItems() const { return false; }
bool ConversationListPageModel::showsHistoryRefresh() const { return false; }
QString ConversationListPageModel::filtersToggleLabel() const { return {}; }
QString ConversationListPageModel::sort() const { return {}; }
bool ConversationListPageModel::hasProfile() const { return false; }
QString ConversationListPageModel::profileAvatarUrl() const { return {}; }
qint64 ConversationListPageModel::profileAvatarRevision() const { return 0; }
QString ConversationListPageModel::profileInitials() const { return {}; }
QString ConversationListPageModel::profileTooltip() const { return {}; }
bool ConversationListPageModel::showsStatusStrip() const { return false; }
bool ConversationListPageModel::searchFieldShown() const { return false; }
double ConversationListPageModel::searchFieldRadius() const { return 0; }
bool ConversationListPageModel::showsPanoramaFilters() const { return false; }
QString ConversationListPageModel::unreadChipLabel() const { return {}; }
bool ConversationListPageModel::showsListHeader() const { return false; }
int ConversationListPageModel::visibleCount() const { return 0; }
QString ConversationListPageModel::visibleCountText() const { return {}; }
QString ConversationListPageModel::filter() const { return {}; }
bool ConversationListPageModel::listNarrowed() const { return false; }
models::IdListModel* ConversationListPageModel::folders() const { return _folderChips.get(); }
bool ConversationListPageModel::folderActive() const { return false; }
QString ConversationListPageModel::activeFolderId() const { return {}; }
QString ConversationListPageModel::folderDialogTitle() const { return {}; }
QString ConversationListPageModel::folderDialogName() const { return {}; }
bool ConversationListPageModel::selectionMode() const { return false; }
int ConversationListPageModel::selectedCount() const { return 0; }
QString ConversationListPageModel::selectionTitle() const { return {}; }
bool ConversationListPageModel::canDeleteSelection() const { return false; }
models::IdListModel* ConversationListPageModel::batchMenu() const { return _batchItems.get(); }
bool ConversationListPageModel::assistantShortcutShown() const { return false; }
bool ConversationListPageModel::assistantPinned() const { return false; }
double ConversationListPageModel::assistantHeaderHeight() const { return 0; }
bool ConversationListPageModel::assistantSelected() const { return false; }
QString ConversationListPageModel::assistantName() const { return {}; }
QString ConversationListPageModel::assistantSubtitle() const { return {}; }
QString ConversationListPageModel::bodyState() const { return {}; }
bool ConversationListPageModel::rowsShown() const { return false; }
QString ConversationListPageModel::statusTitle() const { return {}; }
QString ConversationListPageModel::statusSubtitle() const { return {}; }
bool ConversationListPageModel::showsLoadMore() const { return false; }
bool ConversationListPageModel::loadMoreEnabled() const { return false; }
bool ConversationListPageModel::hasBottomSpacer() const { return false; }
bool ConversationListPageModel::composeButtonShown() const { return false; }
ConversationRows* ConversationListPageModel::rows() const { return nullptr; }
GroupPreviewDialogModel* ConversationListPageModel::groupPreview() const { return nullptr; }
DeleteDirectConversationsDialogModel* ConversationListPageModel::deleteDialog() const { return nullptr; }

void ConversationListPageModel::setSearchText(const QString&) {}
void ConversationListPageModel::toggleSearch() {}
void ConversationListPageModel::closeSearch() {}
void ConversationListPageModel::chooseFilter(const QString&, bool) {}
void ConversationListPageModel::selectSort(const QString&) {}
void ConversationListPageModel::toggleFiltersPanel() {}
void ConversationListPageModel::selectFolder(const QString&) {}
void ConversationListPageModel::createFolder() {}
void ConversationListPageModel::renameActiveFolder() {}
void ConversationListPageModel::deleteActiveFolder() {}
void ConversationListPageModel::folderMenuChosen(const QString&) {}
void ConversationListPageModel::saveFolderName(const QString&) {}
void ConversationListPageModel::cancelFolderDialog() {}
void ConversationListPageModel::toggleArchivedSection() {}
void ConversationListPageModel::rowTapped(const QString&) {}
void ConversationListPageModel::rowLongPressed(const QString&) {}
void ConversationListPageModel::rowSelectionToggled(const QString&) {}
void ConversationListPageModel::rowAction(const QString&, const QString&) {}
void ConversationListPageModel::rowFolderToggled(const QString&, const QString&) {}
void ConversationListPageModel::emptyAction(const QString&) {}
void ConversationListPageModel::clearSelection() {}
void ConversationListPageModel::deleteSelection() {}
void ConversationListPageModel::batchAction(const QString&) {}
void ConversationListPageModel::openNewConversation(bool) {}
void ConversationListPageModel::openProfile() {}
void ConversationListPageModel::openAssistant() {}
void ConversationListPageModel::retry() {}
void ConversationListPageModel::loadMore() {}
void ConversationListPageModel::setViewportHeight(double) {}
void ConversationListPageModel::setHeaderWidth(double) {}
void ConversationListPageModel::setTitleWidth(double) {}
void ConversationListPageModel::openConversation(const QString&) {}

}  // namespace trivalo::conversations
