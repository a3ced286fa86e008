/*
 * Turns contact calls and their failures into short comparable text, and builds the signed-in
 * container that contact tests start from. A test wraps a task in settled() to drop its value,
 * launches it, and passes the outcome to failureOf() once the clock has run. signedInProcess()
 * seeds the secure store, the environment and the token store, so the caller has only to script
 * the HTTP client and open a session scope on the result.
 */
#pragma once

#include "base/json_reading.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/api_exception.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_fakes.h"
#include "features/auth/auth_test_support.h"
#include "features/contacts/data/contact_texts.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::contacts::testing {

using auth::testing::Outcome;

// The task is taken by value so that this coroutine owns it while it waits; a failure passes
// through co_await to the caller.
template <class T>
QCoro::Task<void> settled(QCoro::Task<T> task) {
    co_await std::move(task);
}

// How a call ended, as one comparable line: "ok", "state: <text>", "format: <text>", "type",
// "api: <code>" for the session failures, "network: <message>" for the transport's own, "argument".
inline std::string failureOf(const Outcome<void>& outcome) {
    if (!outcome.done) return "pending";
    if (!outcome.error) return "ok";
    // Handlers are tried in order, so the general Exception one stands last; placed earlier it
    // would take any type derived from it. An error outside these types leaves the function as a
    // throw.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const ContactStateError& failure) {
        return "state: " + failure.message().toStdString();
    } catch (const formatting::FormatException& failure) {
        return "format: " + failure.message().toStdString();
    } catch (const formatting::JsonTypeError&) {
        return "type";
    } catch (const formatting::ArgumentError&) {
        return "argument";
    } catch (const network::ApiException& failure) {
        // The code wins over the status: a 401 with the code unauthorized reads "api:
        // unauthorized", one without a code reads "status: 401".
        if (failure.code()) return "api: " + failure.code()->toStdString();
        if (failure.statusCode()) return "status: " + std::to_string(*failure.statusCode());
        return "network: " + failure.message().toStdString();
    } catch (const Exception& failure) {
        return "other: " + failure.message().toStdString();
    }
}

// A process with "ana" signed in (session 1, access "a1", refresh "r1") against an API server
// that `http` plays, on `clock`; `more` adds the caller's own overrides.
inline std::unique_ptr<state::ProviderContainer> signedInProcess(async::Clock& clock,
                                                                 const std::shared_ptr<auth::testing::ScriptedSecureStore>& secure,
                                                                 const std::shared_ptr<auth::testing::FakeHttpClient>& http,
                                                                 std::vector<state::Override> more = {}) {
    namespace keys = auth::session_keys;
    secure->entries().insert(keys::accessToken, "a1");
    secure->entries().insert(keys::refreshToken, "r1");
    secure->entries().insert(keys::sessionUserId, "ana");
    // Both generations are 1, so a scope has to follow identity number 1 to match the stored
    // session.
    secure->entries().insert(keys::sessionGeneration, "1");
    secure->entries().insert(keys::lastSessionGeneration, "1");
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.useRemoteApi = true;
    environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
    // The caller's overrides go in first and later entries win, so for the four providers set
    // below this function's values prevail.
    std::vector<state::Override> overrides = std::move(more);
    overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
    // Held by address: the clock has to outlive the container.
    overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, &clock));
    overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(secure)));
    overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
    auto process = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // The token store is filled separately from the secure store, so the first request already
    // carries a1.
    process->read(config::apiTokenStoreProvider)->setAccessToken(QStringLiteral("a1"));
    return process;
}

inline const std::string sessionEnded = "state: " + contact_texts::sessionEnded.toStdString();

}  // namespace trivalo::contacts::testing
