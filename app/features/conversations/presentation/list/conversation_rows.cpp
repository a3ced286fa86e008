#include "features/conversations/presentation/list/conversation_rows.h"

#include "features/conversations/presentation/conversation_folders.h"

namespace trivalo::conversations {

// Placeholder until the rows land: an empty body.
struct ConversationRowSources {};

struct ConversationRows::Private {
    std::shared_ptr<const ConversationRowSources> sources;
    std::unique_ptr<models::IdListModelOf<QString>> model;
};

ConversationRows::ConversationRows(std::shared_ptr<const ConversationRowSources> sources, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {
    _d->sources = std::move(sources);
    _d->model = std::make_unique<models::IdListModelOf<QString>>(
        [](const QString& key) { return key; },
        std::vector<models::IdListModelOf<QString>::Role>{
            {"kind", [](const QString&) { return QVariant(QStringLiteral("row")); }}},
        this);
}

ConversationRows::~ConversationRows() = default;

models::IdListModel* ConversationRows::model() const { return _d->model.get(); }

void ConversationRows::update(const ConversationRowsInput&) {}

std::unique_ptr<ConversationRows> makeConversationRows(state::ProviderContainer&, QObject* parent) {
    return std::make_unique<ConversationRows>(std::make_shared<const ConversationRowSources>(), parent);
}

}  // namespace trivalo::conversations
