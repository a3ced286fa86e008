#pragma once

#include "core/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace trivalo::conversations {

namespace direct_deletion_texts {
inline const QString signInToDelete = QStringLiteral("Conecte sua conta para apagar a conversa.");
inline const QString deletedOnServer =
    QStringLiteral("A conversa foi apagada no servidor. Aguardando sincronizar o histórico.");
inline const QString couldNotDelete =
    QStringLiteral("Não foi possível apagar a conversa. Tente novamente quando estiver conectado.");
// After `removed` conversations went, the rest could not follow.
QString partiallyDeleted(int removed, bool english);
}  // namespace direct_deletion_texts

// What removing direct conversations from the user's lists needs from the screen that asked.
struct DirectConversationDeletionSteps {
    // Read once, at the start.
    bool useApiServices = false;
    // The screen is still shown.
    std::function<bool()> screenShown;
    // The screen is shown and the environment, the signed-in state and the session identity are
    // still the ones read at the start.
    std::function<bool()> isCurrent;
    // The confirmation dialog for `count` conversations: true only for an explicit yes.
    std::function<async::Future<bool>(int count)> confirm;
    // Shows a notice, already in the language on screen.
    std::function<void(const QString& text)> notice;
    // Once the user said yes and the routine is still current, before the first removal: takes
    // what the removals need of the session and holds it until the routine's caller lets go.
    std::function<void()> begin;
    // Before each removal starts; what it returns runs after a success and forgets what the app
    // holds locally of the conversation (its draft included).
    std::function<std::function<void()>(const QString& id)> capture;
    // The lifecycle repository's removal from both lists, and the read-back of one the server
    // already accepted.
    std::function<QCoro::Task<void>(QString id)> removeFromList;
    std::function<QCoro::Task<void>(QString id)> retryReadBack;
    // The server accepted the removal of this conversation but reading the lists back failed.
    std::function<bool(const QString& id)> removalAwaitsReadBack;
};

// Asks once for every distinct id (in the order given) and removes them one after another,
// stopping at the first failure with one notice. Answers the ids really removed: none when the
// user said no, when the routine stopped being current, or without the API services (which
// shows "Conecte sua conta para apagar a conversa."). Never throws.
QCoro::Task<QSet<QString>> deleteDirectConversations(QStringList ids, DirectConversationDeletionSteps steps);

}  // namespace trivalo::conversations
