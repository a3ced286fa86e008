#include "features/conversations/presentation/list/conversation_list_actions.h"

#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_list_rules.h"
#include "features/conversations/presentation/list/group_preview_dialog_model.h"

namespace trivalo::conversations {

// Placeholder until the actions land: every action does nothing.
struct ConversationListActionSources {};

struct ConversationListActions::Private {
    ConversationListState* state = nullptr;
    ConversationScreenContext context;
    std::shared_ptr<const ConversationListActionSources> sources;
    DeleteDirectConversationsDialogModel* deleteDialog = nullptr;
    GroupPreviewDialogModel* groupPreview = nullptr;
};

ConversationListActions::ConversationListActions(ConversationListState& state, ConversationScreenContext context,
                                                 std::shared_ptr<const ConversationListActionSources> sources,
                                                 QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {
    _d->state = &state;
    _d->context = std::move(context);
    _d->sources = std::move(sources);
    _d->deleteDialog = new DeleteDirectConversationsDialogModel(this);
    _d->groupPreview = new GroupPreviewDialogModel(this);
}

ConversationListActions::~ConversationListActions() = default;

DeleteDirectConversationsDialogModel* ConversationListActions::deleteDialog() const { return _d->deleteDialog; }
GroupPreviewDialogModel* ConversationListActions::groupPreview() const { return _d->groupPreview; }
void ConversationListActions::setMounted(bool) {}
bool ConversationListActions::authenticatedActionAllowed() { return false; }
void ConversationListActions::toggleFavorite(const QString&) {}
void ConversationListActions::toggleArchived(const QString&) {}
void ConversationListActions::toggleMuted(const QString&) {}
void ConversationListActions::togglePinned(const QString&) {}
void ConversationListActions::performRowAction(const QString&, const QString&) {}
void ConversationListActions::showGroupPreview(const QString&) {}
void ConversationListActions::openGroupDetails(const QString&) {}
void ConversationListActions::deleteConversations(const QSet<QString>&) {}
bool ConversationListActions::canDeleteSelection(const ConversationListIndex&) const { return false; }
void ConversationListActions::applyBatch(const QString&, const QSet<QString>&, const ConversationListIndex&,
                                         ConversationFolders&) {}

std::unique_ptr<ConversationListActions> makeConversationListActions(ConversationListState& state,
                                                                     ConversationScreenContext context,
                                                                     ConversationListActionHooks, QObject* parent) {
    return std::make_unique<ConversationListActions>(state, std::move(context),
                                                     std::make_shared<const ConversationListActionSources>(), parent);
}

}  // namespace trivalo::conversations
