#pragma once

#include "core/models/property_changes.h"
#include "core/session/session_guard.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// Whether the open direct chat can exchange messages with its peer, the notice shown when it
// cannot, and the unblock action for a peer the user blocked. The drawn value follows the
// lifecycle repository's block statuses as they change; the actions that send, record or call
// ask isDirectConnectionAvailable() at the moment they act, which reads the repository afresh.
// Missing block data counts as available.
class DirectConnectionAvailabilityModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its availability")
    Q_PROPERTY(Availability availability READ availability NOTIFY availabilityChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeTitleChanged)
    Q_PROPERTY(QString noticeDetail READ noticeDetail NOTIFY noticeDetailChanged)
    Q_PROPERTY(bool unblockOffered READ unblockOffered NOTIFY unblockOfferedChanged)
    Q_PROPERTY(bool unblocking READ unblocking NOTIFY unblockingChanged)

public:
    enum class Availability { Available, PausedByCurrentUser, Unavailable };
    Q_ENUM(Availability)

    // The page's conversation and session as of its latest build.
    struct Context {
        bool apiMode = false;
        Conversation conversation;
        std::optional<QString> currentUserId;
        // The session the page acts for; an unblock that resumes in another one stays silent.
        auth::SessionGuard session;
    };

    explicit DirectConnectionAvailabilityModel(std::function<void(const QString& text)> showSnackBar,
                                               QObject* parent = nullptr);
    ~DirectConnectionAvailabilityModel() override;

    void setContext(Context context);
    // The session's lifecycle repository (none outside a session); its changes are followed.
    void setRepository(DirectConversationLifecycleRepository* repository);
    // Follows the repository of `session` (none: no session), keeping it alive while this model
    // lives and taking up a new one when the session rebuilds it.
    void followSession(state::ProviderContainer* session);

    // The peer of a direct chat: the first member that is not the current user.
    std::optional<QString> directTargetUserId() const;
    // The value the screen draws, as of the repository's last change.
    DirectConnectionAvailability watchedAvailability() const { return _watched; }
    // Read now, for an action about to run.
    bool isDirectConnectionAvailable() const;

    Availability availability() const;
    bool available() const { return _watched == DirectConnectionAvailability::available; }
    QString noticeTitle() const;
    QString noticeDetail() const;
    bool unblockOffered() const { return _watched == DirectConnectionAvailability::pausedByCurrentUser; }
    bool unblocking() const { return _unblocking; }

    // Unblocks the peer the user blocked; a second call while one runs does nothing. Failures the
    // user should see become a snack bar; anything unexpected is logged here, never thrown at QML.
    Q_INVOKABLE void unblock();
    QCoro::Task<void> unblockConnection();

signals:
    void availabilityChanged();
    void availableChanged();
    void noticeTitleChanged();
    void noticeDetailChanged();
    void unblockOfferedChanged();
    void unblockingChanged();

private:
    bool checksConnection() const;
    DirectConnectionAvailability readAvailability() const;
    void follow();
    void askBlockStatusOnce();
    static QCoro::Task<void> runUnblock(QPointer<DirectConnectionAvailabilityModel> self,
                                        QPointer<DirectConversationLifecycleRepository> repository,
                                        QString conversationId, QString peerId, auth::SessionGuard session);

    std::function<void(const QString&)> _showSnackBar;
    Context _context;
    QPointer<DirectConversationLifecycleRepository> _repository;
    QMetaObject::Connection _repositoryChanges;
    state::Subscription _sessionRepository;
    DirectConnectionAvailability _watched = DirectConnectionAvailability::available;
    bool _unblocking = false;
    // The peer whose block status this model asked its repository for (a block the user set on
    // another device is known only once asked).
    QPointer<DirectConversationLifecycleRepository> _askedRepository;
    QString _askedPeer;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
