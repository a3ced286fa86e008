#pragma once

#include "features/notifications/domain/chat_notice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::notifications {

// What the banner may act under: the session's account, its check, the lease, and how a chat opens.
struct ForegroundBinding {
    QString accountId;
    std::function<bool()> isCurrent;
    QString lease;
    std::function<QCoro::Task<void>(ChatNotice notice, std::function<bool()> isCurrent)> open;
};

// The foreground pushes the host queues for the app, one on show at a time. Never fed on this
// host: push is unavailable, so no lease is taken and nothing is announced.
class WindowsForegroundNotices : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
public:
    using Take = std::function<QCoro::Task<platform::EncodableValue>(QString lease)>;
    using Binding = std::function<std::optional<ForegroundBinding>()>;

    WindowsForegroundNotices(Take take, Binding binding, QObject* parent = nullptr);
    ~WindowsForegroundNotices() override;

    bool showing() const;
    std::optional<ChatNotice> shown() const;

    void received();
    void retry();
    void focus(bool focused);
    void invalidate(bool newSession = false);
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void open();
    void dispose();

signals:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::notifications
