#pragma once

#include "core/async/clock.h"
#include "core/platform/binary_messenger.h"
#include "core/session/auth_state.h"
#include "core/state/provider.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/domain/chat_message.h"
#include "features/notifications/domain/system_notice_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::notifications {

// The observable state the preferences page and the tone picker show.
struct SystemNoticeState {
    SystemNoticeSettings settings;
    bool ready = false;
    bool busy = false;
    QString permission = QStringLiteral("unknown");
    std::optional<QString> error;

    // "granted" or "provisional".
    bool granted() const;

    friend bool operator==(const SystemNoticeState&, const SystemNoticeState&) = default;
};

namespace texts {
inline const QString noticeUpdateFailed = QStringLiteral("Não foi possível atualizar os avisos. Tente novamente.");
inline const QString openSystemSettings = QStringLiteral("Abra as configurações de notificações do sistema.");
}  // namespace texts

// What the preferences page and the tone picker see of the notice controller, and the changes
// they send it. Pages take this, so their tests drive them with a fake.
class SystemNoticePreferences : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const SystemNoticeState& state() const = 0;
    virtual void setOption(AlertOption option, bool value) = 0;
    // Without a duration the quiet period ends now.
    virtual void silence(std::optional<std::chrono::milliseconds> duration) = 0;
    virtual void setCallTone(CallTone tone) = 0;
    virtual void openSettings() = 0;

signals:
    void changed();
};

// Raises the system's notices while the app runs, through the host's "trivalo/system_notices":
// a notice per chat message and per incoming call while the window is not in front, the ringtone
// while it is, the person's settings and the notice language for the host, and what the person
// did with a notice, carried out one pending action at a time. One per process; each bind to a
// new account raises the generation, which drops every step, timer and answer of the old one.
// How it is built, and what it reaches of the open session, is its own header's business
// (system_notice_controller_dependencies.h).
class SystemNoticeController final : public SystemNoticePreferences {
    Q_OBJECT
public:
    struct Dependencies;
    explicit SystemNoticeController(Dependencies dependencies, QObject* parent = nullptr);
    ~SystemNoticeController() override;

    const SystemNoticeState& state() const override;

    void bind(const auth::AuthState& state);
    QCoro::Task<void> refresh();
    QCoro::Task<void> drain();
    void message(const conversations::ChatMessage& message);
    void callChanged(const std::optional<calls::DirectCallSession>& call);

    void setOption(AlertOption option, bool value) override;
    void silence(std::optional<std::chrono::milliseconds> duration) override;
    void setCallTone(CallTone tone) override;
    void openSettings() override;
    void updateNoticeLanguage();
    // The realtime connection's news that may change who a call notice may name.
    void revalidateCaller(bool redactOnly = false);

    void dispose();

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

// Always true in this build; the settings home offers the preferences page by it.
inline constexpr bool supportsSystemNotices = true;

// The process's controller, attached to the host's channel and following the session state, the
// language, the session's call controller and realtime connection. A test overrides it.
extern const state::Provider<std::shared_ptr<SystemNoticeController>> systemNoticeControllerProvider;

}  // namespace trivalo::notifications
