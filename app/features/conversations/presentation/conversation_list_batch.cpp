/*
 * Turns a batch menu choice over selected conversations into a plan and, for rows changed locally,
 * into new rows. The menu builder writes values that `fromMenuValue` parses back into an action.
 * `planConversationBatch` then picks the targets and a route without changing anything, leaving
 * the work to its caller. `applyConversationBatch` is the step that writes: it records overrides
 * and folder memberships and returns the updated list.
 */
#include "features/conversations/presentation/conversation_list_batch.h"

#include "core/localization/app_strings.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_list_rules.h"

#include <algorithm>
#include <climits>

namespace trivalo::conversations {

namespace {

// Shared by the menu and the parser so that they agree: "folder:add:folder-2" becomes a folder
// action with value true and id "folder-2".
const QString addPrefix = QStringLiteral("folder:add:");
const QString removePrefix = QStringLiteral("folder:remove:");

}  // namespace

std::optional<ConversationBatchAction> ConversationBatchAction::fromMenuValue(const QString& value) {
    using Kind = ConversationBatchAction::Kind;
    if (value.startsWith(addPrefix)) return ConversationBatchAction{Kind::folder, true, value.mid(addPrefix.size())};
    if (value.startsWith(removePrefix)) {
        return ConversationBatchAction{Kind::folder, false, value.mid(removePrefix.size())};
    }
    // Opposites share a kind and differ in the flag, so "mute" and "unmute" take the same path
    // later. The keys must match the values in `conversationBatchMenu`; an entry missing here
    // would parse to nothing.
    static const QHash<QString, ConversationBatchAction> fixed = {
        {QStringLiteral("archive"), {Kind::archive, true, {}}},
        {QStringLiteral("mute"), {Kind::mute, true, {}}},
        {QStringLiteral("unmute"), {Kind::mute, false, {}}},
        {QStringLiteral("pin"), {Kind::pin, true, {}}},
        {QStringLiteral("unpin"), {Kind::pin, false, {}}},
        {QStringLiteral("favorite"), {Kind::favorite, true, {}}},
        {QStringLiteral("unfavorite"), {Kind::favorite, false, {}}},
        {QStringLiteral("delete"), {Kind::remove, true, {}}},
    };
    const auto found = fixed.constFind(value);
    if (found == fixed.cend()) return std::nullopt;
    return *found;
}

QList<ConversationBatchMenuItem> conversationBatchMenu(const QList<Folder>& folders, bool canDelete, bool english) {
    struct Fixed {
        const char* label;
        const char* value;
    };
    static const Fixed fixed[] = {
        {QT_TR_NOOP("Arquivar"), "archive"},
        {QT_TR_NOOP("Silenciar"), "mute"},
        {QT_TR_NOOP("Remover silencio"), "unmute"},
        {QT_TR_NOOP("Fixar"), "pin"},
        {QT_TR_NOOP("Desafixar"), "unpin"},
        {QT_TR_NOOP("Favoritar"), "favorite"},
        {QT_TR_NOOP("Remover dos favoritos"), "unfavorite"},
        {QT_TR_NOOP("Apagar conversas"), "delete"},
    };
    QList<ConversationBatchMenuItem> items;
    for (const Fixed& item : fixed) {
        const QString value = QString::fromLatin1(item.value);
        // The delete entry stays in the list when deletion is not possible; only its last field
        // turns false.
        items.append({localization::AppStrings::uiLabel(english, QString::fromUtf8(item.label)), value,
                      QStringLiteral("bulk-") + value, value != QStringLiteral("delete") || canDelete});
    }
    // Both entries are added whatever the selection's present memberships, which may be mixed.
    // Setting a membership that already holds changes nothing.
    for (const Folder& folder : folders) {
        items.append({(english ? QStringLiteral("Add to ") : QStringLiteral("Adicionar a ")) + folder.name,
                      addPrefix + folder.id, QStringLiteral("bulk-folder-add-") + folder.id, true});
        items.append({(english ? QStringLiteral("Remove from ") : QStringLiteral("Remover de ")) + folder.name,
                      removePrefix + folder.id, QStringLiteral("bulk-folder-remove-") + folder.id, true});
    }
    return items;
}

bool canDeleteConversationSelection(const QSet<QString>& selected, const ConversationListIndex& items,
                                    const ConversationDeleteInputs& inputs) {
    // The empty selection has to be refused here, because `all_of` is true for an empty range.
    if (inputs.signedOut || selected.isEmpty() || !inputs.remoteApiInUse) return false;
    return std::all_of(selected.cbegin(), selected.cend(), [&](const QString& id) {
        const int at = items.indexOf(id);
        // An id that is not listed cannot be shown to be a direct conversation, so it blocks the
        // whole selection, as a single group or busy id does.
        if (at < 0) return false;
        return !items.summaryAt(at).isGroup() && !inputs.busyIds.contains(id);
    });
}

namespace {

// The ids in list order; ids that are not listed come last, in a fixed order.
QStringList inListOrder(const QSet<QString>& ids, const ConversationListIndex& items) {
    QList<QPair<int, QString>> ordered;
    for (const QString& id : ids) {
        const int at = items.indexOf(id);
        // INT_MAX sorts unlisted ids behind real positions, and equal positions fall back to
        // comparing the ids. The result therefore does not depend on the set's iteration order:
        // (4, "a"), (1, "c") and an unlisted "b" give c, a, b.
        ordered.append({at < 0 ? INT_MAX : at, id});
    }
    std::sort(ordered.begin(), ordered.end());
    QStringList out;
    for (const auto& [at, id] : ordered) out.append(id);
    return out;
}

}  // namespace

ConversationBatchPlan planConversationBatch(const ConversationBatchAction& action, const QSet<QString>& selected,
                                            const QSet<QString>& visibleIds, const ConversationListIndex& items,
                                            const ConversationBatchContext& context) {
    using Kind = ConversationBatchAction::Kind;
    using Route = ConversationBatchPlan::Route;
    ConversationBatchPlan plan;
    if (context.signedOut || selected.isEmpty()) return plan;
    // Removal takes the whole selection, including rows a filter hides, and returns before
    // `clearsSelection` is set below.
    if (action.kind == Kind::remove) {
        plan.route = Route::remove;
        plan.targets = inListOrder(selected, items);
        return plan;
    }
    plan.clearsSelection = true;
    for (const QString& id : inListOrder(selected & visibleIds, items)) {
        // Keeps only listed ids, which is what lets `summaryOf` use the index without testing it
        // for -1.
        if (items.indexOf(id) >= 0) plan.targets.append(id);
    }
    const auto summaryOf = [&](const QString& id) -> const ConversationSummary& {
        return items.summaryAt(items.indexOf(id));
    };
    if (action.kind == Kind::pin) {
        plan.route = Route::pin;
        for (const QString& id : plan.targets) {
            const ConversationSummary& row = summaryOf(id);
            // The plan holds toggles, so a row already in the wanted state must be left out or it
            // would flip. Pinning one pinned and one unpinned row toggles only the second.
            if (row.isPinned() == action.value) continue;
            // An archived row is not newly pinned, in line with `applyConversationBatch`, which
            // unpins archived rows. Unpinning one is still allowed.
            if (action.value && row.isArchived()) continue;
            plan.pinToggles.append(id);
        }
        return plan;
    }
    // Only archive and mute take this route; favorite and folder actions go on to the overrides
    // even with local history.
    if (context.localHistory && (action.kind == Kind::archive || action.kind == Kind::mute)) {
        plan.route = Route::lifecycle;
        for (const QString& id : plan.targets) {
            if (!summaryOf(id).isGroup()) {
                plan.directMutations.append(id);
            } else if (action.kind == Kind::archive) {
                plan.groupArchives.append(id);
            } else {
                plan.groupMutes.append(id);
            }
        }
        // Only direct conversations call for a confirmed session. Archiving one direct chat and
        // one group sets this; archiving two groups does not.
        plan.needsConfirmedSession = !plan.directMutations.isEmpty();
        return plan;
    }
    plan.route = Route::overrides;
    return plan;
}

QList<ConversationSummary> applyConversationBatch(const ConversationBatchAction& action, const QStringList& targets,
                                                  const QList<ConversationSummary>& items,
                                                  ConversationOverrides& overrides, ConversationFolders& folders) {
    using Kind = ConversationBatchAction::Kind;
    const QSet<QString> targetIds(targets.cbegin(), targets.cend());
    // A folder action without an id of its own falls back to the active folder. With neither, the
    // memberships stay as they are.
    const std::optional<QString> folderId =
        !action.folderId.isEmpty() ? std::optional<QString>(action.folderId) : folders.activeFolderId();
    QList<ConversationSummary> out;
    out.reserve(items.size());
    for (const ConversationSummary& row : items) {
        if (!targetIds.contains(row.id())) {
            out.append(row);
            continue;
        }
        const bool archived = action.kind == Kind::archive ? action.value : row.isArchived();
        const bool muted = action.kind == Kind::mute ? action.value : row.isMuted();
        const bool favorite = action.kind == Kind::favorite ? action.value : row.isFavorite();
        // Only the field this action changes is recorded. Storing the other two would freeze
        // values the user did not choose here.
        if (action.kind == Kind::archive) overrides.archived.insert(row.id(), archived);
        if (action.kind == Kind::mute) overrides.muted.insert(row.id(), muted);
        if (action.kind == Kind::favorite) overrides.favorite.insert(row.id(), favorite);
        if (action.kind == Kind::folder && folderId) folders.setMembership(row.id(), *folderId, action.value);
        ConversationSummary::Changes changes;
        changes.isArchived = archived;
        changes.isMuted = muted;
        changes.isFavorite = favorite;
        // Tests the resulting state, so a row that was already archived also loses its pin under a
        // mute or favorite action. Unarchiving keeps the pin as it was.
        changes.isPinned = archived ? false : row.isPinned();
        // A mute expiry without the mute is no valid state for a direct row: unmuting drops it.
        changes.clearMuteExpiresAt = !muted;
        // Each input row yields one output row in the same place, and a target id absent from
        // `items` has no effect.
        out.append(row.copyWith(changes));
    }
    return out;
}

}  // namespace trivalo::conversations
