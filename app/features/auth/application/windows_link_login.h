#pragma once

#include "core/async/clock.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_response.h"
#include "core/state/controller.h"
#include "features/auth/data/configured_login_api.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::auth {

class AuthController;

// What the device-link screen shows: a message gives the failure view; otherwise a link gives the
// QR code with its countdown to `shownUntil`; otherwise a progress indicator.
struct WindowsLinkLoginState {
    Q_GADGET
    Q_PROPERTY(bool hasLink READ hasLink)
    Q_PROPERTY(QString qrPayload READ qrPayload)
    Q_PROPERTY(QDateTime shownUntil READ shownUntilOrNone)
    Q_PROPERTY(bool hasMessage READ hasMessage)
    Q_PROPERTY(QString message READ messageOrNone)

public:
    std::optional<DeviceLink> link;
    std::optional<QDateTime> shownUntil;  // UTC
    std::optional<QString> message;       // Portuguese; the view translates it

    bool hasLink() const { return link.has_value(); }
    QString qrPayload() const { return link ? link->qrPayload : QString(); }
    QDateTime shownUntilOrNone() const { return shownUntil.value_or(QDateTime()); }
    bool hasMessage() const { return message.has_value(); }
    QString messageOrNone() const { return message.value_or(QString()); }

    friend bool operator==(const WindowsLinkLoginState&, const WindowsLinkLoginState&) = default;
};

// Signs this computer in by a device link: creates a link, shows it for at most a minute (less
// when it expires sooner), polls every 2 s until a signed-in phone approves it, and hands the
// tokens to the completion callback. A 410 renews at once; refusal statuses stop with a message.
// Leaving the foreground drops the link; returning creates a new one (never the old one).
//
// The generation is the one guard: every renew and stop raises it, and a result whose run is no
// longer current (a newer generation, the app in the background, or the object gone) is dropped.
// That settles the race between a renewal and an approval of the old link: the renewal wins.
class WindowsLinkLogin final : public state::Controller<WindowsLinkLoginState> {
    Q_OBJECT
    // The screen binds to the whole state: its parts always change together.
    Q_PROPERTY(trivalo::auth::WindowsLinkLoginState state READ state NOTIFY stateChanged)

public:
    // Finishes the sign-in with approved tokens; a failure is shown with loginProblem.
    using Completion = std::function<QCoro::Task<void>(AuthResponse)>;

    static constexpr std::chrono::milliseconds maxDisplayTime{60'000};
    static constexpr std::chrono::milliseconds pollInterval{2'000};

    // Starts at once: registers for lifecycle changes and creates the first link.
    WindowsLinkLogin(std::shared_ptr<ConfiguredLoginApi> api,
                     Completion complete,
                     QString platform,
                     async::Clock& clock,
                     platform::AppLifecycle& lifecycle,
                     QObject* parent = nullptr);
    ~WindowsLinkLogin() override;

    // Drops the current code and creates a new link; also the retry action of the failure view.
    Q_INVOKABLE void renew();
    // Raises the generation, cancels both timers and clears the link (the message stays).
    void stop();

    int64_t generation() const { return _generation; }
    bool isForeground() const { return _foreground; }
    bool hasPendingPoll() const { return _pollTimer != nullptr; }
    bool hasPendingRenewal() const { return _renewalTimer != nullptr; }

    bool hasLink() const { return state().hasLink(); }
    QString qrPayload() const { return state().qrPayload(); }
    QDateTime shownUntil() const { return state().shownUntilOrNone(); }
    bool hasMessage() const { return state().hasMessage(); }
    QString message() const { return state().messageOrNone(); }

private:
    // Whether a run of `runGeneration` may still act: checked after every wait, through `self`
    // because the object may be gone by then.
    static bool isActive(const QPointer<WindowsLinkLogin>& self, int64_t runGeneration) {
        return self && self->_foreground && self->_generation == runGeneration;
    }

    QCoro::Task<void> runRenew(QPointer<WindowsLinkLogin> self, int64_t generation,
                               std::shared_ptr<ConfiguredLoginApi> api);
    QCoro::Task<void> runCheck(QPointer<WindowsLinkLogin> self, int64_t generation,
                               std::shared_ptr<ConfiguredLoginApi> api, QString linkId, QString verifier);
    void armPoll(int64_t generation, QString linkId, QString verifier);
    void showMessage(QString message);
    void onLifecycle(platform::AppLifecycleState lifecycleState);

    std::shared_ptr<ConfiguredLoginApi> _api;
    Completion _complete;
    QString _platform;
    async::Clock& _clock;
    bool _foreground = true;
    int64_t _generation = 0;
    std::unique_ptr<async::Timer> _renewalTimer;
    std::unique_ptr<async::Timer> _pollTimer;
};

// The completion a sign-in page hands to the link screen: accepts the tokens as the signed-in
// session if the auth controller is still in `loginGeneration`; otherwise fails with
// async::StateError "Sessão alterada.".
WindowsLinkLogin::Completion verifiedLoginCompletion(QPointer<AuthController> controller,
                                                     int64_t loginGeneration);

namespace login_texts {
inline const QString sessionChanged = QStringLiteral(QT_TR_NOOP("Sessão alterada."));
}  // namespace login_texts

}  // namespace trivalo::auth
