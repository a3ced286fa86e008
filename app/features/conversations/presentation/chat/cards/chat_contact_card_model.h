#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/presentation/chat/cards/chat_contact_cards.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::conversations {

// The contact card inside one message's bubble: who was shared (the server's current name, phone
// and picture once read), "Ver contato" with the sheet, and the call and message actions. The row
// makes one per card and sets `cards`, `identity` (the message's chat identity), `interactive`
// (not selecting) and `readOnly` (the direct connection is not available); the card reads its
// preview only while it is shown, can act, is not the user's own and the server is in use.
//
// An action is still current while the card lives, is interactive and not read-only, shows a
// message with the same id and a card of the same person, the session identity is the one the
// action started with and the chat's route is on top; a result for anything else is dropped.
class ChatContactCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(trivalo::conversations::ChatContactCards* cards READ cards WRITE setCards NOTIFY cardsChanged)
    Q_PROPERTY(QString identity READ identity WRITE setIdentity NOTIFY identityChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)

    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY shownNameChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY phoneChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool canAct READ canAct NOTIFY canActChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY linkTextChanged)
    Q_PROPERTY(bool headerEnabled READ headerEnabled NOTIFY headerEnabledChanged)
    Q_PROPERTY(bool saveButtonShown READ saveButtonShown NOTIFY saveButtonShownChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    Q_PROPERTY(QString saveButtonText READ saveButtonText NOTIFY saveButtonTextChanged)
    Q_PROPERTY(bool actionsShown READ actionsShown NOTIFY actionsShownChanged)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY actionsEnabledChanged)
    Q_PROPERTY(QString callText READ callText NOTIFY callTextChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool compactHeader READ compactHeader NOTIFY compactHeaderChanged)
    Q_PROPERTY(bool actionsSideBySide READ actionsSideBySide NOTIFY actionsSideBySideChanged)

public:
    explicit ChatContactCardModel(QObject* parent = nullptr);
    ~ChatContactCardModel() override;

    ChatContactCards* cards() const { return _cards.data(); }
    void setCards(ChatContactCards* cards);
    QString identity() const { return _identity; }
    void setIdentity(const QString& identity);
    bool interactive() const { return _interactive; }
    void setInteractive(bool interactive);
    bool readOnly() const { return _readOnly; }
    void setReadOnly(bool readOnly);
    double availableWidth() const { return _availableWidth; }
    void setAvailableWidth(double width);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);

    // Signed out and not read-only: the card takes no space.
    bool rendered() const;
    QString shownName() const;
    QString phone() const;
    QString avatarUrl() const;
    bool isSelf() const;
    bool canAct() const;
    bool enabled() const { return _interactive && !_readOnly && !_busy; }
    bool unavailable() const;
    QString linkText() const;
    bool headerEnabled() const { return enabled() && canAct(); }
    bool actionsEnabled() const { return enabled() && canAct() && !isSelf() && !unavailable(); }
    bool saveButtonShown() const { return actionsEnabled(); }
    bool saved() const;
    QString saveButtonText() const;
    bool actionsShown() const { return canAct() && !isSelf(); }
    QString callText() const;
    QString messageText() const;
    bool busy() const { return _busy; }
    // Large text on a narrow header puts the phone and link line under the header row.
    bool compactHeader() const { return 14 * _textScale > 18 && _availableWidth < 270; }
    // Two actions fit side by side from 190 px, unless the text is too large for that width.
    bool actionsSideBySide() const { return _availableWidth >= 190 && 14 * _textScale <= _availableWidth / 13; }
    // The preview the card shows now, if it reads one.
    std::optional<SharedContactPreview> preview() const;

    // The header and the save button open the sheet; the two actions call or open the chat.
    Q_INVOKABLE void view();
    Q_INVOKABLE void call();
    Q_INVOKABLE void openChat();

signals:
    void cardsChanged();
    void identityChanged();
    void interactiveChanged();
    void readOnlyChanged();
    void availableWidthChanged();
    void textScaleChanged();
    void renderedChanged();
    void shownNameChanged();
    void phoneChanged();
    void avatarUrlChanged();
    void canActChanged();
    void linkTextChanged();
    void headerEnabledChanged();
    void saveButtonShownChanged();
    void savedChanged();
    void saveButtonTextChanged();
    void actionsShownChanged();
    void actionsEnabledChanged();
    void callTextChanged();
    void messageTextChanged();
    void busyChanged();
    void compactHeaderChanged();
    void actionsSideBySideChanged();

private:
    using Self = QPointer<ChatContactCardModel>;
    struct Started {
        QString messageId;
        QString conversationId;
        QString userId;
        QString name;
        auth::AuthenticatedSessionIdentity identity;
    };

    void update();
    std::optional<ChatMessage> message() const;
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const;
    bool stillCurrent(const Started& started) const;
    std::optional<Started> begin();
    void failed(const Started& started, const char* notice);
    void finish();
    static QCoro::Task<void> runCall(Self self, Started started);
    static QCoro::Task<void> runMessage(Self self, Started started);
    static QCoro::Task<void> runView(Self self, ChatMessage message, auth::AuthenticatedSessionIdentity identity);

    QPointer<ChatContactCards> _cards;
    QMetaObject::Connection _cardsConnection;
    QString _identity;
    bool _interactive = false;
    bool _readOnly = true;
    double _availableWidth = 288;
    double _textScale = 1;
    bool _busy = false;
    std::optional<SharedContactKey> _held;
    // What the last update found: the getters read these, so a build of a long chat looks the
    // message up once per card rather than once per property. Actions look again when they act.
    std::optional<ChatMessage> _shown;
    std::optional<auth::AuthenticatedSessionIdentity> _seen;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
