/*
 * Checks the DevServer helper against a running server: its addresses, its routes, seeding and
 * resetting, events and shutdown. The fixture starts a new server for each test, so seeded users
 * don't carry over, and the tests read the server's contents back through its state route.
 */
#include "support/dev_server.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <memory>

namespace {

using nlohmann::ordered_json;
using trivalo::testing::DevServer;

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override { server = std::make_unique<DevServer>(); }

    // Held by pointer so a test can stop the server early. server.reset() destroys it, while
    // server->reset() clears its data and keeps it running.
    std::unique_ptr<DevServer> server;
};

TEST_F(DevServerTest, ReportsItsAddressesAndAnswersHealth) {
    ASSERT_GT(server->port(), 0);
    const QString origin = QStringLiteral("127.0.0.1:%1").arg(server->port());
    EXPECT_EQ(server->baseUrl().toString(), QStringLiteral("http://") + origin);
    EXPECT_EQ(server->apiBaseUrl().toString(), QStringLiteral("http://") + origin + QStringLiteral("/api/v1"));
    EXPECT_EQ(server->socketUrl().toString(), QStringLiteral("ws://") + origin);

    const auto health = server->control("GET", QStringLiteral("/api/v1/health"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, ordered_json({{"status", "ok"}}));
}

TEST_F(DevServerTest, UnknownRouteAnswersTheErrorBody) {
    const auto response = server->control("GET", QStringLiteral("/api/v1/nowhere?x=1"));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body.at("error").at("code"), "not_found");
    EXPECT_TRUE(response.body.at("error").at("message").is_string());
}

TEST_F(DevServerTest, SeededUserIsInTheStateWithItsTokenUntilReset) {
    const auto ana = server->seedUser(QStringLiteral("ana"), {{"displayName", "Ana"}});
    EXPECT_FALSE(ana.id.isEmpty());
    EXPECT_FALSE(ana.accessToken.isEmpty());

    auto state = server->control("GET", QStringLiteral("/__dev/state"));
    ASSERT_EQ(state.status, 200);
    ASSERT_EQ(state.body.at("users").size(), 1u);
    // ordered_json compares keys in order, so the fields must arrive as id, username, displayName.
    // Comparing the whole object also shows that the user entry carries no token; that is listed
    // under sessions.
    EXPECT_EQ(state.body["users"][0], ordered_json({{"id", ana.id.toStdString()}, {"username", "ana"}, {"displayName", "Ana"}}));
    EXPECT_EQ(state.body["sessions"][0]["accessToken"], ana.accessToken.toStdString());

    // A username can be seeded once; the second attempt throws instead of returning the existing
    // user.
    EXPECT_THROW(server->seedUser(QStringLiteral("ana")), trivalo::testing::DevServerError);

    server->reset();
    state = server->control("GET", QStringLiteral("/__dev/state"));
    EXPECT_TRUE(state.body.at("users").empty());
    EXPECT_TRUE(state.body.at("sessions").empty());
}

TEST_F(DevServerTest, EmitToAUserWithoutSocketsDeliversNothing) {
    const auto ana = server->seedUser(QStringLiteral("ana"));
    // The user exists but has opened no socket, so the delivery count is 0 and the call doesn't
    // fail.
    EXPECT_EQ(server->emitTo(ana.id, QStringLiteral("message:new"), {{"id", "m1"}}), 0);
}

TEST_F(DevServerTest, DestructionStopsTheServer) {
    // Read before the reset, which leaves the pointer null.
    const quint16 port = static_cast<quint16>(server->port());
    server.reset();
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(probe.waitForConnected(5000));
}

}  // namespace
