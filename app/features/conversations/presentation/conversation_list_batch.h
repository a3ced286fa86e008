#pragma once

#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::conversations {

class ConversationFolders;
class ConversationListIndex;

// One choice of the selection's batch menu.
struct ConversationBatchAction {
    enum class Kind { archive, mute, pin, favorite, folder, remove };
    Kind kind = Kind::archive;
    // archive, mute, pin, favorite: the new flag; folder: true adds, false takes out.
    bool value = true;
    // folder: the folder to change, or "" for the active one.
    QString folderId;

    // "archive", "mute", "unmute", "pin", "unpin", "favorite", "unfavorite", "delete",
    // "folder:add:<id>" and "folder:remove:<id>"; nothing for any other value.
    static std::optional<ConversationBatchAction> fromMenuValue(const QString& value);
};

struct ConversationBatchMenuItem {
    QString label;
    QString value;
    QString key;
    bool enabled = true;

    friend bool operator==(const ConversationBatchMenuItem&, const ConversationBatchMenuItem&) = default;
};

// The batch menu: the fixed items, then an add and a remove item per folder in folder order.
// There is deliberately no item to unarchive.
QList<ConversationBatchMenuItem> conversationBatchMenu(const QList<Folder>& folders, bool canDelete, bool english);

struct ConversationDeleteInputs {
    bool signedOut = false;
    bool remoteApiInUse = false;
    QSet<QString> busyIds{};
};

// Deleting from the selection is only for direct conversations that are all listed and idle;
// groups are never deleted from here.
bool canDeleteConversationSelection(const QSet<QString>& selected, const ConversationListIndex& items,
                                    const ConversationDeleteInputs& inputs);

// Where a batch action goes. Delete takes the whole selection; every other action only the
// selected rows that are visible, so rows hidden by the search, a filter, a folder or the closed
// archived section are never changed behind the user's back.
struct ConversationBatchPlan {
    enum class Route {
        none,       // signed out, empty selection or nothing to do
        remove,     // the delete flow with `targets`
        pin,        // the single-row pin toggle for each of `pinToggles`, in order
        lifecycle,  // local history: `directMutations` through the lifecycle path, groups below
        overrides,  // one state change over the items (applyConversationBatch)
    };
    Route route = Route::none;
    // The rows the action is for, in list order.
    QStringList targets;
    QStringList pinToggles;
    QStringList directMutations;
    // Archive: groups whose server archive setting changes (archiving also clears their pin).
    QStringList groupArchives;
    // Mute: groups whose page-local mute changes; group muting never leaves the page.
    QStringList groupMutes;
    // A direct row is among the targets: the action waits for a confirmed session.
    bool needsConfirmedSession = false;
    // Every action but delete ends selection mode once carried out.
    bool clearsSelection = false;
};

struct ConversationBatchContext {
    bool signedOut = false;
    bool localHistory = false;
};

ConversationBatchPlan planConversationBatch(const ConversationBatchAction& action, const QSet<QString>& selected,
                                            const QSet<QString>& visibleIds, const ConversationListIndex& items,
                                            const ConversationBatchContext& context);

// The page's own flags over the loaded rows, by conversation id.
struct ConversationOverrides {
    QHash<QString, bool> pinned;
    QHash<QString, bool> muted;
    QHash<QString, bool> archived;
    QHash<QString, bool> favorite;
};

// The overrides route: records the new flags, changes folder membership, and returns the rows
// with the targets' flags replaced (archived rows are unpinned, unmuted rows lose their mute
// expiry) in input order; the caller sorts them again.
QList<ConversationSummary> applyConversationBatch(const ConversationBatchAction& action, const QStringList& targets,
                                                  const QList<ConversationSummary>& items,
                                                  ConversationOverrides& overrides, ConversationFolders& folders);

}  // namespace trivalo::conversations
