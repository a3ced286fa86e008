/*
 * Deletes a batch of direct conversations one at a time, touching the screen, dialog and
 * repository solely through the callbacks in the steps. Repeated ids are dropped first, the user
 * is asked once, and then each id goes through capture, removal and forget in that order. Whether
 * the routine is still current is checked again after each wait, because the screen or session can
 * change while the coroutine is suspended.
 */
#include "features/conversations/application/direct_conversation_deletion.h"

#include "core/localization/ui_language.h"

#include <utility>

namespace trivalo::conversations {

namespace direct_deletion_texts {

QString partiallyDeleted(int removed, bool english) {
    if (english) return QStringLiteral("Deleted %1 chats. Could not finish deleting the others.").arg(removed);
    return QStringLiteral("%1 conversa(s) apagada(s). Não foi possível concluir as restantes.").arg(removed);
}

}  // namespace direct_deletion_texts

namespace {

// The set answers "seen before?" and the list keeps the order: a, b, a gives a, b, so the dialog
// asks about 2 conversations.
QStringList distinct(const QStringList& ids) {
    QStringList once;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        once.append(id);
    }
    return once;
}

void show(const DirectConversationDeletionSteps& steps, const QString& portuguese) {
    if (steps.notice) steps.notice(localization::translate(portuguese));
}

}  // namespace

QCoro::Task<QSet<QString>> deleteDirectConversations(QStringList ids, DirectConversationDeletionSteps steps) {
    const QStringList targets = distinct(ids);
    if (targets.isEmpty() || !steps.screenShown()) co_return QSet<QString>{};
    if (!steps.useApiServices || !steps.isCurrent()) {
        if (steps.screenShown()) show(steps, direct_deletion_texts::signInToDelete);
        co_return QSet<QString>{};
    }

    bool confirmed = false;
    try {
        const async::Future<bool> answer = steps.confirm(static_cast<int>(targets.size()));
        confirmed = co_await answer;
    } catch (...) {
        // A dialog that ends in an error counts as a "no", so nothing is removed without an
        // answer.
        confirmed = false;
    }
    if (!confirmed || !steps.isCurrent()) co_return QSet<QString>{};
    if (steps.begin) steps.begin();

    QSet<QString> removed;
    for (const QString& id : targets) {
        if (!steps.isCurrent()) co_return QSet<QString>{};
        const std::function<void()> forget = steps.capture ? steps.capture(id) : std::function<void()>();
        bool succeeded = false;
        try {
            // A removal the server already took is never sent again: only its read-back runs.
            QCoro::Task<void> removal = steps.removalAwaitsReadBack(id) ? steps.retryReadBack(id) : steps.removeFromList(id);
            co_await removal;
            succeeded = true;
        } catch (...) {
            succeeded = false;
        }
        if (succeeded) {
            // Runs before the currency check: the removal has succeeded, so the local leftovers go
            // even if the screen closed meanwhile.
            if (forget) forget();
            if (!steps.isCurrent()) co_return QSet<QString>{};
            removed.insert(id);
            continue;
        }
        if (!steps.isCurrent()) co_return QSet<QString>{};
        // Asked first because an accepted removal must not be reported as failed. Otherwise the
        // count decides: if the third of four ids fails, the notice speaks of 2 deleted chats.
        if (steps.removalAwaitsReadBack(id)) {
            show(steps, direct_deletion_texts::deletedOnServer);
        } else if (removed.isEmpty()) {
            show(steps, direct_deletion_texts::couldNotDelete);
        } else if (steps.notice) {
            steps.notice(direct_deletion_texts::partiallyDeleted(static_cast<int>(removed.size()),
                                                                 localization::UiLanguage::instance().english()));
        }
        co_return removed;
    }
    co_return removed;
}

}  // namespace trivalo::conversations
