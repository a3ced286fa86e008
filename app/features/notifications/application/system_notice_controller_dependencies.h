#pragma once

#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/domain/conversation.h"
#include "features/notifications/application/call_notice_caller.h"
#include "features/notifications/application/notice_foreground_source.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/data/notification_registration.h"
#include "features/notifications/domain/system_notice_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::notifications {

class NoticeChatOpenerSlot;

// Where the controller keeps each account's settings. Reading throws for a stored value that
// cannot be taken as settings; writing throws when the store refuses.
class NoticeSettingsStorage {
public:
    virtual ~NoticeSettingsStorage() = default;
    virtual QCoro::Task<SystemNoticeSettings> read(QString accountKey) = 0;
    virtual void write(const QString& accountKey, const SystemNoticeSettings& settings) = 0;
};

// The language the host writes its notices in: "pt" or "en". `changed` whenever it may have
// changed (the app's choice, or the device's locales while the choice follows the system).
class NoticeLanguage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString code() const = 0;

signals:
    void changed();
};

// What the controller reaches of the open session. Every call answers for the session open when
// it runs; without one, the reads answer "nothing" and the actions throw.
class NoticeSessionServices {
public:
    virtual ~NoticeSessionServices() = default;

    virtual bool isConversationMuted(const QString& conversationId) = 0;
    // The conversation's title as the session currently knows it, without a read.
    virtual std::optional<QString> conversationTitle(const QString& conversationId) = 0;
    virtual QCoro::Task<std::optional<conversations::Conversation>>
    authorizedConversation(NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent) = 0;
    virtual void markRead(const QString& conversationId, const QString& messageId) = 0;
    virtual QCoro::Task<void> muteForEightHours(QString conversationId) = 0;

    // The active call as the server has it now.
    virtual QCoro::Task<std::optional<calls::DirectCallSession>> activeCall(QString userId) = 0;
    // The session's call controller; "failed" without one.
    virtual QCoro::Task<calls::DirectCallRevalidationResult> revalidateCall() = 0;
    virtual bool callOperationRunning() = 0;
    virtual std::optional<calls::DirectCallSession> controllerCall() = 0;
    virtual QCoro::Task<void> acceptCall() = 0;
    virtual QCoro::Task<void> declineCall() = 0;
};

struct SystemNoticeController::Dependencies {
    async::Clock* clock = nullptr;
    // The app side of the host's channels; null: the controller is not attached and never calls.
    platform::BinaryMessenger* messenger = nullptr;
    std::shared_ptr<NoticeForegroundSource> foreground;
    std::shared_ptr<NoticeSettingsStorage> settings;
    std::shared_ptr<NotificationRegistration> registration;
    std::shared_ptr<NoticeChatOpenerSlot> opener;
    CallNoticeIdentityLoader callerLoader;
    std::shared_ptr<NoticeLanguage> language;
    std::shared_ptr<NoticeSessionServices> session;
    QString appName;
    // Part of every account's storage key.
    QString apiBaseUrl;
};

}  // namespace trivalo::notifications
