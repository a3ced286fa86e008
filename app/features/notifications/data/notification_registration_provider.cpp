#include "features/notifications/data/notification_registration.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/auth_state.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/data/windows_foreground_notices.h"
#include "features/notifications/domain/system_notice_settings.h"

#include <QDebug>
#include <QPointer>

namespace trivalo::notifications {
namespace {

QCoro::Task<void> nothingToOpen() { co_return; }

// Binds the registration to every session the app opens: the authentication state names the
// identity, and the session scope, once it is open for that identity, gives its REST client. The
// process scope cannot watch the session's providers, so both are followed by hand.
class RegistrationSessionFollower final : public QObject {
public:
    RegistrationSessionFollower(state::ProviderContainer& process, std::shared_ptr<NotificationRegistration> registration)
        : _process(process), _registration(registration.get()) {
        _scope = process.read(auth::sessionScopeProvider);
        if (_scope) {
            connect(_scope.get(), &auth::SessionScope::opened, this, [this] { refresh(); });
            connect(_scope.get(), &auth::SessionScope::closing, this, [this] { refresh(); });
        }
        _auth = process.listen(auth::sessionAuthStateProvider,
                               [this](const std::optional<auth::AuthState>&, const auth::AuthState&) { refresh(); });
        refresh();
    }

    void dispose() {
        _disposed = true;
        _auth.close();
        if (_scope) disconnect(_scope.get(), nullptr, this, nullptr);
    }

private:
    // Runs from listeners and signals: a session that cannot be reached is bound as none.
    void refresh() {
        if (_disposed || !_registration) return;
        try {
            _registration->bind(currentSession(), signedOut());
        } catch (const std::exception& error) {
            qWarning() << "notifications: the session is out of reach:" << error.what();
            _registration->bind(std::nullopt, false);
        }
    }

    bool signedOut() const {
        const auth::AuthState state = _process.read(auth::sessionAuthStateProvider);
        return !state.sessionIdentity() && state.status() == auth::AuthStatus::unauthenticated;
    }

    std::optional<NoticeSession> currentSession() const {
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            _process.read(auth::sessionAuthStateProvider).sessionIdentity();
        if (!identity || !_scope) return std::nullopt;
        state::ProviderContainer* session = _scope->container();
        // Until the scope is open for this identity there is no client of its own to give.
        if (!session || _scope->identity() != identity) return std::nullopt;
        const config::AppEnvironment environment = _process.read(config::appEnvironmentProvider);
        std::shared_ptr<network::ApiClient> client = session->read(auth::authApiClientProvider);
        return NoticeSession{noticeAccountKey(environment.apiBaseUrl.toString(), identity->userId), identity->userId,
                             identity->generation, std::make_shared<NotificationDevices>(std::move(client))};
    }

    state::ProviderContainer& _process;
    QPointer<NotificationRegistration> _registration;
    std::shared_ptr<auth::SessionScope> _scope;
    state::Subscription _auth;
    bool _disposed = false;
};

}  // namespace

const state::Provider<std::shared_ptr<NotificationRegistration>> notificationRegistrationProvider{
    [](state::Ref& ref) -> std::shared_ptr<NotificationRegistration> {
        platform::BinaryMessenger* host = ref.watch(platform::hostChannelsProvider);
        const std::shared_ptr<platform::Preferences> preferences = ref.watch(platform::preferencesProvider);
        const std::shared_ptr<NoticeChatOpenerSlot> slot = ref.watch(notificationChatOpenerProvider);

        // Whichever opener the screens have put in the slot by the time a notice is opened.
        NoticeChatOpenerFunction opener = [slot](NoticeSession session, ChatNotice notice,
                                                 std::function<bool()> isCurrent) -> QCoro::Task<void> {
            const NoticeChatOpenerFunction open = slot ? slot->function() : NoticeChatOpenerFunction{};
            if (!open) return nothingToOpen();
            return open(std::move(session), std::move(notice), std::move(isCurrent));
        };
        auto registration = std::make_shared<NotificationRegistration>(
            host ? std::make_shared<MobileNotificationChannel>(*host) : nullptr,
            std::make_shared<LocalNoticePreferences>(preferences), std::move(opener));
        ref.onDispose([registration] { registration->dispose(); });

        // Without the server's services there is nothing to bind to: never bound, never started.
        if (!ref.watch(config::useApiServicesProvider)) return registration;
        ref.watch(config::appEnvironmentProvider);

        auto follower = std::make_shared<RegistrationSessionFollower>(ref.container(), registration);
        ref.onDispose([follower] { follower->dispose(); });

        if (const std::shared_ptr<platform::AppLifecycle> lifecycle = ref.watch(platform::appLifecycleProvider)) {
            const QPointer<NotificationRegistration> target(registration.get());
            QObject::connect(lifecycle.get(), &platform::AppLifecycle::stateChanged, registration.get(),
                             [target](platform::AppLifecycleState state) {
                                 if (!target) return;
                                 if (state == platform::AppLifecycleState::resumed) target->resume();
                                 target->foreground()->focus(state == platform::AppLifecycleState::resumed);
                             });
            registration->foreground()->focus(lifecycle->state() == platform::AppLifecycleState::resumed);
        }

        // Not awaited: it only finds out whether push exists here.
        registration->initialize();
        return registration;
    },
    {.name = QStringLiteral("notificationRegistration")}};

}  // namespace trivalo::notifications
