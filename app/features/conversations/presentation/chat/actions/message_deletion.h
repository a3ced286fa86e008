#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/config/app_environment.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_message.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

namespace message_deletion_texts {
inline const QString title = QStringLiteral("Deseja apagar esta mensagem?");
inline const QString failed = QStringLiteral("Não foi possível confirmar a exclusão da mensagem. Tente novamente.");
}  // namespace message_deletion_texts

// What the conversation's controller can do about deleting, as it stands now.
struct MessageDeletionSupport {
    // The session state is authenticated.
    bool authenticated = false;
    // The user the controller acts for (unknown: nothing is deletable).
    std::optional<QString> userId;
    // Hiding for the user: the remote API with the hide operation and the history reader.
    bool forMe = false;
    // Deleting on the server: the remote API with the delete operation.
    bool forEveryone = false;
};

struct MessageDeletionScopes {
    bool forMe = false;
    bool forEveryone = false;
    bool any() const { return forMe || forEveryone; }
    friend bool operator==(const MessageDeletionScopes&, const MessageDeletionScopes&) = default;
};

// Whether the chat offers deleting `message`. `loaded` is the controller's list (none while it
// loads): a message it no longer holds has nothing the controller could delete. Hiding for the
// user covers any message, a received one or one already deleted for everyone; without it only
// the user's own recent messages are deletable, and only on the server.
bool canDeleteChatMessage(const ChatMessage& message, const std::optional<QList<ChatMessage>>& loaded,
                          const MessageDeletionSupport& support, bool deleting, const QDateTime& now);

// The scopes the dialog offers for the controller's chosen target.
MessageDeletionScopes offeredMessageDeletionScopes(const ChatMessage& target, const MessageDeletionSupport& support,
                                                   const QDateTime& now);

// The confirmation dialog: which scopes it offers and the one answer it gives. Only the first
// press counts; a second press before the dialog has gone would otherwise start a second deletion.
class MessageDeletionDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its deletion dialog")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool forMeOffered READ forMeOffered NOTIFY forMeOfferedChanged)
    Q_PROPERTY(bool forEveryoneOffered READ forEveryoneOffered NOTIFY forEveryoneOfferedChanged)

public:
    explicit MessageDeletionDialogModel(QObject* parent = nullptr);
    ~MessageDeletionDialogModel() override;

    // Opens the dialog with `scopes`; the future completes with the chosen scope, or none when it
    // was cancelled or dismissed. A dialog still open is dismissed first.
    async::Future<std::optional<MessageDeletionScope>> ask(MessageDeletionScopes scopes);

    bool open() const { return _pending.has_value(); }
    bool forMeOffered() const { return _scopes.forMe; }
    bool forEveryoneOffered() const { return _scopes.forEveryone; }

    // "Apagar para mim", "Apagar para todos": only while offered.
    Q_INVOKABLE void chooseForMe();
    Q_INVOKABLE void chooseForEveryone();
    // "Cancelar", escape, a press outside.
    Q_INVOKABLE void dismiss();

signals:
    void openChanged();
    void forMeOfferedChanged();
    void forEveryoneOfferedChanged();

private:
    void answer(std::optional<MessageDeletionScope> scope);

    MessageDeletionScopes _scopes;
    std::optional<async::Completer<std::optional<MessageDeletionScope>>> _pending;
    models::PropertyChanges _changes{*this};
};

// The chat page's deletion of one message at a time: whether a message offers it, the
// confirmation and the call to the conversation's controller. The deletion is bound to what was
// in force when it began (the controller, the session identity and the configuration); once any
// of them moved on, its answer changes nothing and shows nothing.
class MessageDeletion : public QObject {
    Q_OBJECT

public:
    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        // The conversation's controller now (none without a session).
        Fn<QObject*()> controller;
        // Its loaded list; none while it loads.
        Fn<std::optional<QList<ChatMessage>>(QObject* controller)> loadedMessages;
        Fn<MessageDeletionSupport(QObject* controller)> support;
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        Fn<config::AppEnvironment()> environment;
        Fn<bool(QObject* controller)> hasEditTarget;
        Fn<void(QObject* controller, QString messageOrClientId)> startDelete;
        Fn<void(QObject* controller)> cancelDelete;
        Fn<std::optional<ChatMessage>(QObject* controller)> deleteTarget;
        Fn<QCoro::Task<bool>(QObject* controller, MessageDeletionScope scope)> deletePending;
        // The clean-up of the message's stars, pins, reactions, reply links, overrides and local
        // attachments, taken before the deletion and run only once it is confirmed.
        Fn<std::function<void()>(const ChatMessage& message)> captureCleanup;
        // The edit that held the composer ends: the composer forgets the loaded edit and empties.
        Fn<void()> endEdit;
        // Whether the page's deleting state moved (the rows' delete actions follow it).
        Fn<void()> changed;
        Fn<void(const QString& text)> showNotice;
        async::Clock* clock = nullptr;
    };

    explicit MessageDeletion(Sources sources, QObject* parent = nullptr);
    ~MessageDeletion() override;

    MessageDeletionDialogModel* dialog() const { return _dialog.get(); }
    // A confirmation or a deletion is in progress: no second one starts.
    bool deleting() const { return _deleting; }
    bool canDeleteMessage(const ChatMessage& message) const;
    // The action sheet's "delete": asks for the scope and deletes. Errors of the deletion reach
    // the caller once the page is free again.
    QCoro::Task<void> confirmDeleteMessage(ChatMessage message);

    // The session identity changed: whatever runs no longer counts and the page is free again.
    void sessionChanged();
    void dispose();

private:
    using Self = QPointer<MessageDeletion>;
    struct Context {
        QPointer<QObject> controller;
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        config::AppEnvironment environment;
        std::uint64_t generation = 0;
    };

    QDateTime now() const;
    bool current(const Context& context) const;
    void setDeleting(bool deleting);
    // Clears the flag for the run that set it, never for a later one.
    void release(const Context& context);
    static QCoro::Task<void> run(Self self, ChatMessage message);

    Sources _src;
    std::unique_ptr<MessageDeletionDialogModel> _dialog;
    bool _deleting = false;
    bool _disposed = false;
    std::uint64_t _generation = 0;
};

}  // namespace trivalo::conversations
