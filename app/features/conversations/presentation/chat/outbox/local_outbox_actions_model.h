#pragma once

#include "core/async/completer.h"
#include "core/config/app_environment.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// The sheet a long press opens on a message still in the outbox, in place of the message
// actions: the record's state and, while it is only queued, a way to take it back. It is bound to
// what was in force when it opened (the outbox controller, the configuration, the owner of the
// outbox and that owner's session): once any of them moves on, or the record is gone, it reads
// "Mensagem indisponível", offers nothing, and a choice still made does nothing. The cancel goes
// to the controller it was opened under, and its answer is dropped if the sheet's context moved
// on while it ran.
class LocalOutboxActionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its outbox sheet")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool cancelOffered READ cancelOffered NOTIFY cancelOfferedChanged)
    Q_PROPERTY(QString clientId READ clientId NOTIFY clientIdChanged)

public:
    // What the sheet reads. The host calls refresh() whenever the outbox, the session state or
    // the configuration changes.
    struct Sources {
        std::function<LocalOutboxView()> outbox;
        std::function<auth::AuthState()> auth;
        std::function<config::AppEnvironment()> environment;
        // The outbox controller in force, by identity, and its cancel.
        std::function<const QObject*()> outboxController;
        std::function<QCoro::Task<bool>(QString clientId)> cancel;
        std::function<void(const QString& text)> showSnackBar;
    };

    explicit LocalOutboxActionsModel(Sources sources, QObject* parent = nullptr);
    ~LocalOutboxActionsModel() override;

    // Shows the sheet for `message` of the outbox owned by `owner` (nothing when that is not
    // current now) and completes once the sheet and a cancel it asked for are done. A sheet still
    // open is closed without a choice first.
    QCoro::Task<void> showLocalOutboxMessageActions(ChatMessage message, auth::StoredAuthenticatedSession owner);
    void refresh();

    bool open() const { return _pending.has_value(); }
    QString title() const;
    bool cancelOffered() const;
    QString clientId() const { return _shown ? _shown->message.clientId() : QString(); }

    // The "Cancelar envio" row: closes the sheet asking for the cancel, only while offered.
    Q_INVOKABLE void cancelSending();
    // "Fechar", escape, a tap outside: closes without a choice.
    Q_INVOKABLE void dismiss();

signals:
    void openChanged();
    void titleChanged();
    void cancelOfferedChanged();
    void clientIdChanged();

private:
    // What the sheet was opened under.
    struct Context {
        ChatMessage message;
        auth::StoredAuthenticatedSession owner;
        const QObject* controller = nullptr;
        config::AppEnvironment environment;
    };

    // The record behind the message while the context holds, else none.
    std::optional<history::OutboxRecord> currentRecord(const Context& context) const;
    void close(bool cancel);
    static QCoro::Task<void> run(QPointer<LocalOutboxActionsModel> self, Context context);

    Sources _src;
    std::optional<Context> _shown;
    std::optional<async::Completer<bool>> _pending;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
