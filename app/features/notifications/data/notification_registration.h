#pragma once

#include "core/async/serial_queue.h"
#include "core/state/provider.h"
#include "features/notifications/data/notification_devices.h"
#include "features/notifications/domain/chat_notice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::notifications {

class WindowsForegroundNotices;

enum class NoticeStatus { checking, waiting, on, off, denied, unavailable };

// Opens the chat a notice points at, after its access check; completes once the chat is shown or
// the notice dropped. `isCurrent` is asked again after every wait.
using NoticeChatOpenerFunction =
    std::function<QCoro::Task<void>(NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent)>;

// Keeps this installation's push registration in step with the signed-in session and the
// person's wish. Push is unavailable on this host ("configured" answers false), so everything but
// the binding stays off: every signed-in session still gets its NoticeSession, which the notice
// controller and the chat opener use.
class NotificationRegistration : public QObject {
    Q_OBJECT
public:
    NotificationRegistration(std::shared_ptr<MobileNotificationChannel> channel,
                             std::shared_ptr<LocalNoticePreferences> wishes, NoticeChatOpenerFunction opener,
                             QObject* parent = nullptr);
    ~NotificationRegistration() override;

    // Starts the one initialisation; every caller gets the same task's completion.
    QCoro::Task<void> initialize();
    void bind(std::optional<NoticeSession> session, bool signedOut = false);
    QCoro::Task<void> setWanted(bool wanted);
    QCoro::Task<void> updateOptions(QString accountId, nlohmann::ordered_json options,
                                    std::optional<QString> languageCode);
    QCoro::Task<void> resume();

    NoticeStatus status() const;
    bool available() const;
    bool wanted() const;
    const std::optional<NoticeSession>& session() const;
    WindowsForegroundNotices* foreground();

    void dispose();

signals:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

// The process's push registration, bound to every signed-in session; the gate keeps it alive.
extern const state::Provider<std::shared_ptr<NotificationRegistration>> notificationRegistrationProvider;

}  // namespace trivalo::notifications
