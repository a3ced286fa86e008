/*
 * Runs data source tests against a real development server over HTTP, with a store that is reset
 * and seeded before each test. The suite hooks own the server process wrapper, SetUp fills the
 * store and builds Ana's client, and the static helpers talk to the server's control routes to add
 * or inspect data. Tests can build further clients with other tokens to act as another user.
 */
#pragma once

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>

namespace trivalo::conversations::testing {

using Json = nlohmann::ordered_json;

inline const QString anaId = QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0");
inline const QString ruiId = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0");
inline const QString evaId = QStringLiteral("e0e0e0e0e0e0e0e0e0e0e0e0");

inline std::string utf8(const QString& text) { return text.toStdString(); }

// One development backend for the whole test program (starting node per test is slow); every
// test starts from an empty store with three users: Ana (the client's user), Rui and Eva.
class RestSourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new trivalo::testing::DevServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        server->reset();
        seed(Json{{"users", Json::array({user(anaId, "ana", "Ana"), user(ruiId, "rui", "Rui"), user(evaId, "eva", "Eva")})}});
        client = clientFor(QStringLiteral("token-ana"));
    }

    static Json user(const QString& id, const std::string& username, const std::string& name) {
        // The token is derived from the username: "ana" gives "token-ana", the value SetUp passes
        // to clientFor. Changing one side alone would leave the client signed out.
        return Json{{"id", utf8(id)}, {"username", username}, {"displayName", name},
                    {"accessToken", "token-" + username}};
    }

    static Json seed(const Json& body) {
        const auto answer = server->control("POST", QStringLiteral("/__dev/seed"), body);
        // A failed expectation does not stop the test, so the message carries the answer and the
        // server's error output to explain what fails later.
        EXPECT_EQ(answer.status, 201) << answer.body.dump() << server->stderrTail().toStdString();
        return answer.body;
    }

    // A stored collection as the server holds it.
    static Json collection(const std::string& name) {
        const auto state = server->control("GET", QStringLiteral("/__dev/state"));
        const Json& collections = state.body["collections"];
        // A collection the server does not list is returned as an empty array, so callers can
        // check its size directly.
        return collections.contains(name) ? collections[name] : Json::array();
    }

    std::shared_ptr<network::ApiClient> clientFor(const QString& accessToken) {
        auto tokens = std::make_shared<auth::InMemoryTokenStore>(accessToken, std::nullopt);
        return std::make_shared<network::HttpApiClient>(std::make_shared<network::NetworkHttpClient>(manager),
                                                        server->baseUrl(), async::systemClock(), tokens);
    }

    static inline trivalo::testing::DevServer* server = nullptr;
    // Declared before the client so that it is destroyed after it. QNetworkAccessManager cannot be
    // copied, so the HTTP clients work with this very object.
    QNetworkAccessManager manager;
    std::shared_ptr<network::ApiClient> client;
};

}  // namespace trivalo::conversations::testing
