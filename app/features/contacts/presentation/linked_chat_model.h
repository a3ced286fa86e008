#pragma once

#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "core/session/session_guard.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/presentation/linked_chat_screen.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::contacts {

// The page a contact link opens: it asks the server for the direct conversation with the link's
// owner and, once open, shows the chat with it, whose header menu offers to add the owner to the
// user's contacts (or says the owner is saved, or being added). It belongs to the session it was
// opened in; once another is signed in it shows nothing and drops every late answer.
class LinkedChatModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the contact link host")
    // "hidden" (another session), "opening", "unavailable" (the link no longer works), "failed"
    // (try again) or "open".
    Q_PROPERTY(QString face READ face NOTIFY faceChanged)
    Q_PROPERTY(QString conversationTitle READ conversationTitle NOTIFY conversationTitleChanged)
    Q_PROPERTY(QString peerName READ peerName NOTIFY peerNameChanged)
    Q_PROPERTY(QString peerAvatarUrl READ peerAvatarUrl NOTIFY peerAvatarUrlChanged)
    // The add action is offered; it runs `add`.
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    // The chat screen while the page is open (null otherwise): the page shows `chatComponent`
    // with `chat` as its model.
    Q_PROPERTY(QObject* chat READ chat NOTIFY chatChanged)
    Q_PROPERTY(QUrl chatComponent READ chatComponent NOTIFY chatComponentChanged)

public:
    // `guard` is the session's, taken when the page was opened for `identity`. Without `screens`
    // the open page shows no chat.
    LinkedChatModel(auth::AuthenticatedSessionIdentity identity, QString token,
                    std::shared_ptr<ContactDirectory> directory, auth::SessionGuard guard,
                    QPointer<navigation::Messenger> messenger, std::shared_ptr<LinkedChatScreens> screens = nullptr,
                    QObject* parent = nullptr);
    ~LinkedChatModel() override;

    const auth::AuthenticatedSessionIdentity& identity() const { return _identity; }
    const QString& token() const { return _token; }

    // The signed-in identity now, told by whoever opened the page.
    void setSessionIdentity(std::optional<auth::AuthenticatedSessionIdentity> identity);
    // The route the page was pushed on, before its chat opens; leaving the chat removes it.
    void setPlace(LinkedChatPlace place) { _place = std::move(place); }

    QString face() const;
    QString conversationTitle() const;
    QString peerName() const { return _opened ? _opened->peer.name : QString(); }
    QString peerAvatarUrl() const { return _opened ? _opened->peer.avatarUrl.value_or(QString()) : QString(); }
    bool canAdd() const;
    bool adding() const { return _adding; }
    bool saved() const;
    QObject* chat() const { return _screen ? _screen->model() : nullptr; }
    QUrl chatComponent() const { return _screen ? _screen->component() : QUrl(); }

    // Asks the server (again) for the conversation.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void add();

    QCoro::Task<void> openRun();
    QCoro::Task<void> addRun();

signals:
    void faceChanged();
    void conversationTitleChanged();
    void peerNameChanged();
    void peerAvatarUrlChanged();
    void canAddChanged();
    void addingChanged();
    void savedChanged();
    void chatChanged();
    void chatComponentChanged();

private:
    enum class Opening { running, unavailable, failed, open };
    static QCoro::Task<void> openBody(QPointer<LinkedChatModel> self, int attempt);
    static QCoro::Task<void> addBody(QPointer<LinkedChatModel> self);
    bool current() const;
    void showText(const QString& portuguese);
    // Opens, updates or drops the chat screen to match the state, then announces the change.
    void publish();
    void leave();

    auth::AuthenticatedSessionIdentity _identity;
    QString _token;
    std::shared_ptr<ContactDirectory> _directory;
    auth::SessionGuard _guard;
    QPointer<navigation::Messenger> _messenger;
    std::shared_ptr<LinkedChatScreens> _screens;
    LinkedChatPlace _place;
    std::unique_ptr<LinkedChatScreen> _screen;
    std::optional<auth::AuthenticatedSessionIdentity> _sessionNow;
    Opening _opening = Opening::running;
    int _attempt = 0;
    std::optional<OpenedContactChat> _opened;
    bool _adding = false;
    bool _added = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::contacts
