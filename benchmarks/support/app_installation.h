#pragma once

// One installation of the app for the benchmarks that follow a signed-in account against the
// development backend: the root's own wiring (the gate's services started with each session it
// opens), the real clock, a history in a folder of its own, and the session's and the history's
// keys in memory. The HTTP client under every REST client of the installation is the platform's,
// seen on the way: the history-sync requests it sends are counted.
#include "core/async/clock.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/http_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_outbox_controller.h"
#include "features/conversations/application/local_outbox_providers.h"
#include "features/conversations/data/local_history/history_factory.h"
#include "root/app_entry_point.h"

#include "support/dev_server.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::benchmarks {

// The history-sync requests an installation has sent, by route.
struct HistorySyncRequests {
    std::int64_t changes = 0;
    std::int64_t catalog = 0;
    std::int64_t projections = 0;

    std::int64_t total() const { return changes + catalog + projections; }
};

// Passes every request on unchanged; counts the history-sync ones by their path.
class CountingHttpClient final : public network::HttpClient {
public:
    explicit CountingHttpClient(std::shared_ptr<network::HttpClient> inner) : _inner(std::move(inner)) {}

    std::shared_ptr<network::HttpCall> send(network::HttpRequest request) override {
        static const QString prefix = QStringLiteral("/api/v1/history-sync/");
        const QString path = request.url.path();
        if (path.startsWith(prefix)) {
            const QStringView route = QStringView(path).mid(prefix.size());
            if (route == u"changes") {
                ++_counts.changes;
            } else if (route == u"conversations") {
                ++_counts.catalog;
            } else {
                ++_counts.projections;
            }
        }
        return _inner->send(std::move(request));
    }

    const HistorySyncRequests& counts() const { return _counts; }

private:
    std::shared_ptr<network::HttpClient> _inner;
    HistorySyncRequests _counts;
};

// The app's own wiring over `server`; nobody is signed in until signIn().
class AppInstallation {
public:
    explicit AppInstallation(const trivalo::testing::DevServer& server) {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        environment.apiBaseUrl = server.baseUrl();
        environment.wsUrl = server.socketUrl();
        std::vector<state::Override> overrides = rootScopeOverrides(environment);
        overrides.push_back(state::overrideWithValue(platform::clockProvider, &async::systemClock()));
        overrides.push_back(state::overrideWithValue(
            auth::sessionSecureStoreProvider,
            std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())));
        overrides.push_back(state::overrideWith(conversations::localHistoryFactoryProvider, [this](state::Ref&) {
            conversations::LocalHistoryFactory::Dependencies dependencies;
            const conversations::HistorySecretAccess access =
                conversations::HistorySecretAccess::over(std::make_shared<platform::FakeSecureStore>());
            dependencies.keys = std::make_shared<conversations::HistoryKeyStore>(access);
            dependencies.installation = std::make_shared<conversations::HistoryInstallationStore>(access);
            dependencies.supportDirectory = [this] { return _folder.path(); };
            return std::make_shared<conversations::LocalHistoryFactory>(std::move(dependencies));
        }));
        overrides.push_back(state::overrideWith(config::httpClientProvider, [this](state::Ref&) {
            return std::shared_ptr<network::HttpClient>(_http);
        }));
        _app = std::make_unique<state::ProviderContainer>(std::move(overrides));

        // What the gate does with each session the root opens.
        _session = _app->read(auth::sessionScopeProvider);
        const auth::AuthGateServices services = _app->read(auth::authGateServicesProvider);
        QObject::connect(_session.get(), &auth::SessionScope::opened,
                         [this, services](state::ProviderContainer* open) { _leases = services.startAll(*open); });
        QObject::connect(_session.get(), &auth::SessionScope::closing, [this] { _leases.clear(); });
        _following = _app->listen(
            auth::authControllerProvider,
            [this](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                _session->follow(next.sessionIdentity());
            },
            true);
    }

    ~AppInstallation() {
        _following.close();
        _leases.clear();
        if (_session) _session->close();
        _app.reset();
    }

    AppInstallation(const AppInstallation&) = delete;
    AppInstallation& operator=(const AppInstallation&) = delete;

    // Signs in through the app's own e-mail and password sign-in; throws when it fails.
    void signIn(const QString& email, const QString& password) {
        trivalo::testing::waitForTask(authController().login(email, password), std::chrono::seconds(60));
        if (!authController().state().isAuthenticated()) throw std::runtime_error("the sign-in did not take");
    }

    std::optional<QString> userId() const { return _app->read(auth::authControllerProvider).userId(); }
    auth::AuthController& authController() { return _app->read(auth::authControllerProvider.controller); }
    const conversations::LocalHistoryViewState& history() {
        return _app->read(conversations::localHistoryControllerProvider);
    }
    conversations::LocalHistoryController& historyController() {
        return _app->read(conversations::localHistoryControllerProvider.controller);
    }
    const conversations::LocalOutboxView& outbox() { return _app->read(conversations::localOutboxProvider); }
    conversations::LocalOutboxController& outboxController() {
        return _app->read(conversations::localOutboxProvider.controller);
    }
    state::ProviderContainer& container() { return *_app; }
    const HistorySyncRequests& requests() const { return _http->counts(); }

    // The signed-in user's history is open, no read or pass is under way and the last pass found
    // nothing wrong.
    bool synchronized() {
        const conversations::LocalHistoryViewState& state = history();
        return state.identity && state.identity->userId == userId() && !state.reading && !state.synchronizing &&
               !state.issue;
    }

    // The history's and the outbox's state in one line, for progress and failure messages.
    std::string describe() {
        const conversations::LocalHistoryViewState& state = history();
        const HistorySyncRequests& sent = requests();
        return "history " + (state.identity ? state.identity->userId.toStdString() : std::string("-")) +
               " listed " + std::to_string(state.conversations.size()) + " reading " + std::to_string(state.reading) +
               " synchronizing " + std::to_string(state.synchronizing) + " issue " +
               state.issue.value_or(QStringLiteral("-")).toStdString() + ", outbox ready " +
               std::to_string(outbox().ready) + " online " + std::to_string(outboxController().isOnline()) +
               ", history-sync requests " + std::to_string(sent.changes) + " changes " +
               std::to_string(sent.catalog) + " catalogue " + std::to_string(sent.projections) + " projections";
    }

    // Every conversation the history holds, archived ones included, read page by page.
    std::int64_t storedConversations() {
        std::int64_t counted = 0;
        std::optional<QString> token;
        do {
            const auto page = trivalo::testing::waitForTask(historyController().conversationPage(token));
            counted += page.items.size();
            token = page.nextPageToken;
        } while (token);
        return counted;
    }

private:
    QTemporaryDir _folder;
    std::shared_ptr<CountingHttpClient> _http = std::make_shared<CountingHttpClient>(config::makePlatformHttpClient());
    std::unique_ptr<state::ProviderContainer> _app;
    std::shared_ptr<auth::SessionScope> _session;
    std::vector<auth::GateServiceLease> _leases;
    state::Subscription _following;
};

// Creates an account that signs in with `email` and `password`; → its user id.
inline QString createAccount(trivalo::testing::DevServer& server, const QString& name, const QString& email,
                             const QString& password) {
    const auto account = server.control(
        "POST", QStringLiteral("/__dev/accounts"),
        nlohmann::ordered_json{{"name", name.toStdString()}, {"email", email.toStdString()},
                               {"password", password.toStdString()}});
    if (account.status != 201) throw std::runtime_error("the backend refused the account: " + account.body.dump());
    return QString::fromStdString(account.body.at("user").at("id").get<std::string>());
}

inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

inline int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

}  // namespace trivalo::benchmarks
