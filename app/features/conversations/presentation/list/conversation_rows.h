#pragma once

#include "core/models/id_list_model.h"
#include "features/conversations/presentation/conversation_list_rules.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ConversationFolders;
struct ConversationRowSources;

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
};

// The block of the list body: the rows, the archived section's header and rows, or the empty
// state, as one id-keyed model whose `kind` role is "row", "archived-header" or "empty". The
// delegates (ConversationRow, ConversationArchivedHeader, ConversationEmptyState) only signal what
// the user did; the page decides.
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
