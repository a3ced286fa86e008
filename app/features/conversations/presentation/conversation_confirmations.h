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

// The one open question of a confirmation dialog. It is answered at most once: a second tap
// while the dialog closes is ignored, a new question answers the open one no, and a dialog that
// goes away answers no.
class PendingConfirmation {
public:
    PendingConfirmation() = default;
    PendingConfirmation(const PendingConfirmation&) = delete;
    PendingConfirmation& operator=(const PendingConfirmation&) = delete;
    ~PendingConfirmation();

    async::Future<bool> ask();
    // False when nothing was open.
    bool answer(bool yes);
    bool open() const { return _pending.has_value(); }

private:
    std::optional<async::Completer<bool>> _pending;
};

// The confirmation before direct conversations leave the user's lists. The screen that may ask
// holds one and shows `DeleteDirectConversationsDialog` over it; `ask` opens it and completes
// with the answer. Closing it any other way than its buttons (outside tap, back, escape) is a no.
class DeleteDirectConversationsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the screen that asks owns its dialog")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(int count READ count NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    explicit DeleteDirectConversationsDialogModel(QObject* parent = nullptr);

    // A question still open is answered no first.
    async::Future<bool> ask(int count);

    bool open() const { return _question.open(); }
    int count() const { return _count; }
    // "Apagar conversa?" for one; "Apagar n conversas?" ("Delete n chats?") for several.
    QString title() const;

    Q_INVOKABLE void answer(bool yes);
    Q_INVOKABLE void dismiss() { answer(false); }

signals:
    void openChanged();
    void titleChanged();

private:
    PendingConfirmation _question;
    int _count = 0;
};

// The confirmation before a group's history is cleared for the user, shown by
// `ClearGroupHistoryDialog` over the screen that holds it; it answers as the delete dialog does.
class ClearGroupHistoryDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the screen that asks owns its dialog")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)

public:
    explicit ClearGroupHistoryDialogModel(QObject* parent = nullptr) : QObject(parent) {}

    async::Future<bool> ask();
    bool open() const { return _question.open(); }

    Q_INVOKABLE void answer(bool yes);
    Q_INVOKABLE void dismiss() { answer(false); }

signals:
    void openChanged();

private:
    PendingConfirmation _question;
};

// What a confirmation routine reaches of the screen that started it.
struct ConversationScreenContext {
    // The process's container: the session state, the environment and the open session scope.
    state::ProviderContainer* process = nullptr;
    // The screen itself; once it is gone the routine shows nothing and answers nothing done.
    QPointer<QObject> screen;
    QPointer<navigation::Messenger> messenger;
    QPointer<DeleteDirectConversationsDialogModel> deleteDialog;
    QPointer<ClearGroupHistoryDialogModel> clearDialog;
};

// Asks, then removes the direct conversations from the signed-in user's lists (active and
// archived) through the session's lifecycle repository, one after another, with its own notices.
// Answers the ids really removed; never throws.
QCoro::Task<QSet<QString>> confirmDeleteDirectConversations(ConversationScreenContext context, QStringList ids);
// The same for a screen without a messenger of its own (the chat header): its notices go to
// `notice` while the screen is shown.
QCoro::Task<QSet<QString>> confirmDeleteDirectConversationsNoticing(ConversationScreenContext context, QStringList ids,
                                                                    std::function<void(const QString& text)> notice);

// Asks in the context's clear dialog, then clears the group's current messages from the user's
// own history through `clearGroupHistoryActionProvider`. True when cleared and the screen and
// session are still the ones that asked; false at once, without a dialog, for a conversation that
// is not a group or while clearing is not offered. Never throws.
QCoro::Task<bool> confirmClearGroupHistory(ConversationScreenContext context, Conversation group);
QCoro::Task<bool> confirmClearGroupHistoryNoticing(ConversationScreenContext context, Conversation group,
                                                   std::function<void(const QString& text)> notice);

}  // namespace trivalo::conversations
