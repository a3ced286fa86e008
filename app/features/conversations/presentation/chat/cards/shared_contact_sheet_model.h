#pragma once

#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/contacts/data/contact_directory.h"
#include "features/conversations/domain/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// The sheet a contact card opens: who was shared, whether the user saved them, and the save. It
// belongs to the session identity it was opened with; once the session shows anybody else it
// draws nothing and asks to be closed after the frame, and no answer reaches it any more.
class SharedContactSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat's contact cards open the sheet")
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY phoneChanged)
    Q_PROPERTY(Line line READ line NOTIFY lineChanged)
    Q_PROPERTY(QString lineText READ lineText NOTIFY lineTextChanged)
    Q_PROPERTY(bool retryOffered READ retryOffered NOTIFY retryOfferedChanged)
    Q_PROPERTY(QString retryText READ retryText NOTIFY retryTextChanged)
    Q_PROPERTY(QString waitText READ waitText NOTIFY waitTextChanged)
    Q_PROPERTY(QString closeText READ closeText NOTIFY closeTextChanged)

public:
    // The one state line, the first that applies.
    enum class Line { Self, Loading, Error, Saved, Save, Nothing };
    Q_ENUM(Line)

    struct Sources {
        std::function<std::optional<auth::AuthenticatedSessionIdentity>()> identity;
        std::function<QCoro::Task<contacts::SharedContactCard>(QString messageId, QString userId, bool save)> sharedContact;
        std::function<void()> frequentContactsChanged;
    };

    // Starts the read, unless the card is the user's own.
    SharedContactSheetModel(ChatMessage message, auth::AuthenticatedSessionIdentity identity, Sources sources,
                            QObject* parent = nullptr);

    // The session may have moved: a sheet of another identity stops drawing and asks to close.
    void refresh();

    bool self() const;
    bool current() const;
    bool loading() const { return _loading; }
    bool unavailable() const { return _unavailable; }
    const std::optional<contacts::SharedContactCard>& contact() const { return _contact; }

    bool rendered() const { return current(); }
    QString title() const;
    QString name() const;
    QString avatarUrl() const { return _contact && _contact->avatarUrl ? *_contact->avatarUrl : QString(); }
    QString phone() const { return _contact && _contact->phone ? *_contact->phone : QString(); }
    Line line() const;
    QString lineText() const;
    bool retryOffered() const { return line() == Line::Error && !_unavailable; }
    QString retryText() const;
    QString waitText() const;
    QString closeText() const;

    // "Tentar novamente" (a read, also after a failed save) and "Salvar contato".
    Q_INVOKABLE void retry();
    Q_INVOKABLE void save();
    // "Fechar", a drag down, escape.
    Q_INVOKABLE void close();

signals:
    void closeRequested();
    void renderedChanged();
    void titleChanged();
    void nameChanged();
    void avatarUrlChanged();
    void phoneChanged();
    void lineChanged();
    void lineTextChanged();
    void retryOfferedChanged();
    void retryTextChanged();
    void waitTextChanged();
    void closeTextChanged();

private:
    void load(bool save);
    static QCoro::Task<void> run(QPointer<SharedContactSheetModel> self, bool save);

    ChatMessage _message;
    auth::AuthenticatedSessionIdentity _identity;
    Sources _src;
    bool _loading = true;
    bool _unavailable = false;
    std::optional<contacts::SharedContactCard> _contact;
    std::optional<QString> _error;
    bool _closing = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
