#pragma once

#include "features/notifications/data/notification_registration.h"

#include <QObject>

namespace trivalo::notifications {

// What the preferences page shows of the push registration: whether push exists on this device
// and how its registration stands. Pages take this, so their tests drive them with a fake.
class NoticePushStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool available() const = 0;
    virtual NoticeStatus status() const = 0;

signals:
    void changed();
};

// The process registration's status, followed while the registration lives.
class RegistrationPushStatus final : public NoticePushStatus {
    Q_OBJECT
public:
    explicit RegistrationPushStatus(std::shared_ptr<NotificationRegistration> registration, QObject* parent = nullptr);

    bool available() const override;
    NoticeStatus status() const override;

private:
    std::shared_ptr<NotificationRegistration> _registration;
};

}  // namespace trivalo::notifications
