/*
 * Reads the map settings through the API client and publishes them as loading, ready or failed.
 * The provider chooses whether there is a read at all; the controller starts it on construction
 * and again on reload(). Each start takes a new generation number, and load() publishes its result
 * only while that number is still the latest.
 */
#include "features/conversations/application/chat_map_config.h"

#include "core/config/app_environment_providers.h"
#include "core/network/api_client.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/ref.h"

namespace trivalo::conversations {

namespace {

QCoro::Task<ChatMapConfig> fetchConfig(std::shared_ptr<network::ApiClient> api) {
    auto answer = co_await api->get(QStringLiteral("/api/v1/maps/config"), &ChatMapConfig::fromJson);
    co_return answer.data;
}

}  // namespace

// A missing or mistyped field falls back to false instead of failing: {"provider": "Google",
// "staticPreviews": 1} gives (false, false).
ChatMapConfig ChatMapConfig::fromJson(const formatting::Json& answer) {
    if (!answer.is_object()) throw formatting::FormatException(QStringLiteral("Invalid map configuration."));
    const auto provider = answer.find("provider");
    const auto previews = answer.find("staticPreviews");
    ChatMapConfig config;
    config.google = provider != answer.end() && provider->is_string() && provider->get<std::string>() == "google";
    config.staticPreviews = previews != answer.end() && previews->is_boolean() && previews->get<bool>();
    return config;
}

// The base is initialised before _fetch, so the status is chosen while the parameter still holds
// the function.
ChatMapConfigController::ChatMapConfigController(Fetch fetch)
    : state::Controller<ChatMapConfigState>(
          {fetch ? ChatMapConfigState::Status::loading : ChatMapConfigState::Status::ready, {}}),
      _fetch(std::move(fetch)) {
    if (_fetch) load(this, ++_generation);
}

void ChatMapConfigController::reload() {
    if (!_fetch) return;
    setState({ChatMapConfigState::Status::loading, {}});
    load(this, ++_generation);
}

// Static with a QPointer because the controller can be destroyed during the wait; reaching members
// through `this` afterwards would then be invalid.
QCoro::Task<void> ChatMapConfigController::load(QPointer<ChatMapConfigController> self, int generation) {
    // A copy: the read must outlive a reload that replaces nothing but the generation.
    const Fetch fetch = self->_fetch;
    ChatMapConfigState next{ChatMapConfigState::Status::failed, {}};
    try {
        next = {ChatMapConfigState::Status::ready, co_await fetch()};
    } catch (...) {
        // Any failure is the error state; the consumers offer the retry.
    }
    // If reload() runs during read 1, _generation becomes 2, so the late answer of read 1 is
    // dropped and read 2 decides the state.
    if (!self || self->_generation != generation) co_return;
    self->setState(next);
}

const state::ControllerProvider<ChatMapConfigController> chatMapConfigProvider{
    [](state::Ref& ref) {
        if (!ref.watch(config::useApiServicesProvider)) return std::make_unique<ChatMapConfigController>(nullptr);
        // Bound to the identity: a new session or generation opens a new scope and reads again.
        ref.watch(auth::sessionIdentityProvider);
        std::shared_ptr<network::ApiClient> api = ref.watch(auth::authApiClientProvider);
        return std::make_unique<ChatMapConfigController>([api] { return fetchConfig(api); });
    },
    {.name = QStringLiteral("chatMapConfig"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
