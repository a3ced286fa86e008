/*
 * Gives the location tests a session they control by hand: an API client that holds each request
 * until the test answers or fails it, and a map configuration whose state the test sets.
 * LocationSession puts both into a session scope inside a process container, so models find them
 * through the usual providers. A test signs in, lets a model send, then settles the request by its
 * position in the order of sending. Settling also pumps the waiting code, so the outcome can be
 * checked on the next line.
 */
#pragma once

#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_map_config.h"
#include "features/conversations/domain/chat_map_point.h"
#include "support/task_waiting.h"

#include <QBuffer>
#include <QImage>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

// An ApiClient whose every request waits until the test answers it, so answers can arrive in any
// order, after the card changed or after the session did.
class GatedApiClient final : public network::ApiClient {
public:
    // One request and the promise of its answer. It is shared between the client's list and the
    // suspended sender, so it lives until both have let go, and positions stay valid because
    // entries are never removed.
    struct Pending {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> answer;
    };

    // The request is listed before the coroutine suspends, so a test can see it while its sender
    // still waits.
    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest request) override {
        auto pending = std::make_shared<Pending>(Pending{std::move(request), {}});
        _pending.push_back(pending);
        const async::Future<network::ApiResponse<Json>> answered = pending->answer.future();
        co_return co_await answered;
    }

    // Same gate for the answer, but the drain future is complete from the start: nothing is ever
    // left to drain here.
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        auto pending = std::make_shared<Pending>(Pending{std::move(request), {}});
        _pending.push_back(pending);
        async::Completer<void> drained;
        drained.complete();
        return {pending->answer.future(), drained.future(), std::make_shared<bool>(false)};
    }

    std::size_t count() const { return _pending.size(); }
    // Positions count from 0 in the order of sending. at() throws for a position that was not
    // reached, which also catches count() - 1 on an empty list.
    const network::ApiRequest& request(std::size_t at) const { return _pending.at(at)->request; }
    // Requests sent to `path` so far.
    std::size_t countTo(const QString& path) const {
        std::size_t n = 0;
        for (const auto& pending : _pending) n += pending->request.path == path;
        return n;
    }

    void answer(std::size_t at, Json data) {
        // A second answer to one request is a mistake in the test, so it throws with the position
        // and path.
        if (_pending.at(at)->answer.isCompleted()) {
            throw std::logic_error("request " + std::to_string(at) + " to " + _pending.at(at)->request.path.toStdString() +
                                   " was answered already");
        }
        _pending.at(at)->answer.complete(network::ApiResponse<Json>{std::move(data), 200, {}});
        ::trivalo::testing::pumpTurns();
    }
    void fail(std::size_t at, int status = 500) {
        _pending.at(at)->answer.completeError(
            std::make_exception_ptr(ApiException(ApiErrorKind::server, QStringLiteral("failed"), status)));
        ::trivalo::testing::pumpTurns();
    }

    // Ends every request still waiting, so that no sender is left suspended when a case ends.
    void failOpen() {
        for (const auto& pending : _pending) {
            if (!pending->answer.isCompleted()) {
                pending->answer.completeError(
                    std::make_exception_ptr(ApiException(ApiErrorKind::server, QStringLiteral("ended"), 500)));
            }
        }
        ::trivalo::testing::pumpTurns();
    }

private:
    std::vector<std::shared_ptr<Pending>> _pending;
};

// A map configuration the test sets by hand; the provider override counts how often it is made.
class ScriptedMapConfig final : public ChatMapConfigController {
public:
    // The base gets a null argument and the state is set at once, so a reader never sees another
    // state first.
    explicit ScriptedMapConfig(ChatMapConfigState state) : ChatMapConfigController(nullptr) { setState(state); }
    void set(ChatMapConfigState state) { setState(state); }
};

inline ChatMapConfigState configLoading() { return {ChatMapConfigState::Status::loading, {}}; }
inline ChatMapConfigState configReady(bool google, bool staticPreviews) {
    return {ChatMapConfigState::Status::ready, {google, staticPreviews}};
}
inline ChatMapConfigState configFailed() { return {ChatMapConfigState::Status::failed, {}}; }

// The app's process scope with a session scope whose authenticated client and map configuration
// are the test's.
struct LocationSession {
    // The overrides capture `this`. That holds because the struct can be neither copied nor moved:
    // it has a unique_ptr member and declares its own destructor.
    std::shared_ptr<GatedApiClient> api = std::make_shared<GatedApiClient>();
    // Read when the provider builds a controller. Changing it later leaves a live controller
    // alone; use config->set() for that.
    ChatMapConfigState nextConfig = configReady(false, false);
    int configsMade = 0;
    // The live controller, owned by the container; null before the first read and after its
    // disposal.
    ScriptedMapConfig* config = nullptr;
    std::unique_ptr<state::ProviderContainer> process;

    explicit LocationSession(std::vector<state::Override> extra = {}) {
        std::vector<state::Override> perSession{
            state::overrideWithValue(auth::authApiClientProvider, std::static_pointer_cast<network::ApiClient>(api)),
            state::overrideWith(chatMapConfigProvider, [this](state::Ref& ref) {
                ++configsMade;
                auto made = std::make_unique<ScriptedMapConfig>(nextConfig);
                config = made.get();
                ref.onDispose([this, raw = made.get()] {
                    // Cleared only if it still points at the controller being disposed, so that a
                    // newer one already recorded here is kept.
                    if (config == raw) config = nullptr;
                });
                return std::unique_ptr<ChatMapConfigController>(std::move(made));
            }),
        };
        // Added after the caller's own overrides. The scope receives perSession by copy, and the
        // dispose callback holds the scope until it has been closed.
        extra.push_back(state::overrideWith(auth::sessionScopeProvider, [perSession](state::Ref& ref) {
            auto scope = std::make_shared<auth::SessionScope>(ref.container(), perSession);
            ref.onDispose([scope] { scope->close(); });
            return scope;
        }));
        process = std::make_unique<state::ProviderContainer>(std::move(extra));
    }
    // Disposes the container while config and api still exist, since the dispose callback above
    // writes to config.
    ~LocationSession() { process->dispose(); }

    auth::SessionScope& scope() { return *process->read(auth::sessionScopeProvider); }
    // The same user with another generation is a different session, which is how tests replace a
    // session without changing the user.
    void signIn(const QString& user, int64_t generation = 1) { scope().follow(auth::AuthenticatedSessionIdentity{user, generation}); }
    void signOut() { scope().follow(std::nullopt); }
};

// The coordinates must make a valid point, because the result is dereferenced unchecked. Without a
// name the point is a bare one.
inline QString pointAt(double latitude, double longitude, std::optional<QString> name = std::nullopt) {
    return ChatMapPoint::fromCoordinates(latitude, longitude)->withPlaceName(name).content();
}

// A small PNG in standard base64, as the server renders a preview.
inline std::string pngBase64(QColor colour = Qt::darkCyan) {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the encoded file is there once save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

}  // namespace trivalo::conversations::testing
