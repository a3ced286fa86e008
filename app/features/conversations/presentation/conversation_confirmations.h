#pragma once

#include "core/async/completer.h"
#include "features/conversations/domain/conversation.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}
namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::conversations {

// The confirmation before direct conversations leave the user's lists. The screen that may ask
// holds one and shows `DeleteDirectConversationsDialog` over it; `ask` opens it and completes
// with the answer. It answers at most once: a second tap while it closes is ignored, and closing
// it any other way (outside tap, back, escape) is a no.
class DeleteDirectConversationsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the screen that asks owns its dialog")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(int count READ count NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    explicit DeleteDirectConversationsDialogModel(QObject* parent = nullptr);
    ~DeleteDirectConversationsDialogModel() override;

    // A question still open is answered no first.
    async::Future<bool> ask(int count);

    bool open() const { return _pending.has_value(); }
    int count() const { return _count; }
    // "Apagar conversa?" for one; "Apagar n conversas?" ("Delete n chats?") for several.
    QString title() const;

    Q_INVOKABLE void answer(bool yes);
    Q_INVOKABLE void dismiss() { answer(false); }

signals:
    void openChanged();
    void titleChanged();

private:
    std::optional<async::Completer<bool>> _pending;
    int _count = 0;
};

// What a confirmation routine reaches of the screen that started it.
struct ConversationScreenContext {
    // The process's container: the session state, the environment and the open session scope.
    state::ProviderContainer* process = nullptr;
    // The screen itself; once it is gone the routine shows nothing and answers nothing done.
    QPointer<QObject> screen;
    QPointer<navigation::Messenger> messenger;
    QPointer<DeleteDirectConversationsDialogModel> deleteDialog;
};

// Asks, then removes the direct conversations from the signed-in user's lists (active and
// archived) through the session's lifecycle repository, one after another, with its own notices.
// Answers the ids really removed; never throws.
QCoro::Task<QSet<QString>> confirmDeleteDirectConversations(ConversationScreenContext context, QStringList ids);
// chat header menu: the same for a screen without a messenger of its own; its notices go to
// `notice` (while the screen is shown).
QCoro::Task<QSet<QString>> confirmDeleteDirectConversationsNoticing(ConversationScreenContext context, QStringList ids,
                                                                    std::function<void(const QString& text)> notice);

// Clearing a group's history is not offered yet: it answers false at once, without a dialog, as
// it does for a conversation that is not a group. `clearGroupHistoryActionProvider` is none, so
// the screens disable their "Limpar conversa" entries.
QCoro::Task<bool> confirmClearGroupHistory(ConversationScreenContext context, Conversation group);

}  // namespace trivalo::conversations
