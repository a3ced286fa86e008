/*
 * Tests how the map settings are parsed, how the session's provider loads them and how the
 * controller handles overlapping reads. The provider tests script the client's answer before the
 * read that takes it, then compare the state and the requests sent. The controller test uses no
 * containers: it completes each read by hand and so decides which answer comes first.
 */
#include "features/conversations/application/chat_map_config.h"

#include "../data/conversations_scripted_api_client.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using testing::ScriptedApiClient;
using Status = ChatMapConfigState::Status;

TEST(ChatMapConfigAnswer, OnlyTheExactTextAndTheBooleanTrueCount) {
    struct Case {
        const char* answer;
        bool google;
        bool staticPreviews;
    };
    // A near miss gives false, not an error: in the fourth case " google" keeps its leading space
    // and 1 is a number, so both flags stay false.
    const Case cases[] = {
        {R"({"provider":"google","staticPreviews":true})", true, true},
        {R"({"provider":"openstreetmap","staticPreviews":false})", false, false},
        {R"({"provider":"Google","staticPreviews":"true"})", false, false},
        {R"({"provider":" google","staticPreviews":1})", false, false},
        {R"({"provider":["google"],"staticPreviews":null})", false, false},
        {R"({})", false, false},
    };
    for (const Case& c : cases) {
        const ChatMapConfig config = ChatMapConfig::fromJson(formatting::Json::parse(c.answer));
        EXPECT_EQ(config, (ChatMapConfig{c.google, c.staticPreviews})) << c.answer;
    }
    // Anything but an object at the top level throws, whereas the empty object above just gives
    // two false flags.
    for (const char* answer : {"[]", "\"google\"", "null", "true"}) {
        EXPECT_THROW(ChatMapConfig::fromJson(formatting::Json::parse(answer)), formatting::FormatException) << answer;
    }
}

// The provider over a scripted client in a session scope of its own.
class ChatMapConfigProviderTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedApiClient> api = std::make_shared<ScriptedApiClient>();
    // Read by open(), so a test has to change it before that call.
    bool useApi = true;
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<state::ProviderContainer> session;

    void open() {
        process = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{state::overrideWithValue(config::useApiServicesProvider, useApi)});
        // The session container is built on *process, so the process container has to exist first
        // and outlive it. The client is converted to the base pointer type explicitly, as the
        // override would otherwise be given a ScriptedApiClient pointer.
        session = std::make_unique<state::ProviderContainer>(
            *process, state::ScopeKind::Identity,
            std::vector<state::Override>{
                state::overrideWithValue(auth::sessionIdentityProvider,
                                         auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}),
                state::overrideWithValue(auth::authApiClientProvider, std::shared_ptr<network::ApiClient>(api))});
    }
    // The child goes before the container it was built on; the pump then runs work still queued
    // while the clock and client exist.
    void TearDown() override {
        session.reset();
        process.reset();
        clock.pump();
    }
    const ChatMapConfigState& state() { return session->read(chatMapConfigProvider); }
};

TEST_F(ChatMapConfigProviderTest, WithoutTheServerApiIsReadyAtOnceWithoutARequest) {
    useApi = false;
    open();
    EXPECT_EQ(state(), (ChatMapConfigState{Status::ready, {false, false}}));
    // An explicit reload must not send a request either.
    session->read(chatMapConfigProvider.controller).reload();
    clock.pump();
    EXPECT_EQ(state().status, Status::ready);
    EXPECT_TRUE(api->sent().empty());
}

TEST_F(ChatMapConfigProviderTest, ReadsTheServersSettingsOnceAndFailsWithoutRetrying) {
    api->script(ScriptedApiClient::ok(formatting::Json::parse(R"({"provider":"google","staticPreviews":true})")));
    open();
    clock.pump();
    EXPECT_EQ(state(), (ChatMapConfigState{Status::ready, {true, true}}));
    ASSERT_EQ(api->sent().size(), 1u);
    EXPECT_EQ(api->last().method, "GET");
    EXPECT_EQ(api->last().path, QStringLiteral("/api/v1/maps/config"));

    // A failed read stays failed until someone asks again; the retry reads afresh.
    api->script(ScriptedApiClient::failing(ScriptedApiClient::http(503)));
    session->read(chatMapConfigProvider.controller).reload();
    clock.pump();
    // The failure also drops the {true, true} read earlier, so old settings don't outlast a failed
    // reload.
    EXPECT_EQ(state(), (ChatMapConfigState{Status::failed, {false, false}}));
    // Five minutes of fake time would set off a retry timer; the count staying at 2 shows there is
    // none.
    clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(api->sent().size(), 2u);

    // The request succeeds here, but a list is no settings object, so the state fails just as it
    // does on an HTTP error.
    api->script(ScriptedApiClient::ok(formatting::Json::parse(R"([1])")));
    session->read(chatMapConfigProvider.controller).reload();
    clock.pump();
    EXPECT_EQ(state().status, Status::failed);
    EXPECT_EQ(api->sent().size(), 3u);
}

TEST(ChatMapConfigControllerTest, AReloadDropsTheAnswerOfTheReadItReplaced) {
    async::FakeClock clock;
    // One completer per read, in starting order: answers[0] is the constructor's, answers[1] the
    // reload's.
    std::vector<async::Completer<ChatMapConfig>> answers;
    struct Holder {
        // The future is a parameter, so the coroutine frame keeps its own copy; a capturing lambda
        // coroutine would depend on its closure staying alive.
        static QCoro::Task<ChatMapConfig> wait(async::Future<ChatMapConfig> answer) { co_return co_await answer; }
    };
    ChatMapConfigController controller([&answers] {
        answers.emplace_back();
        return Holder::wait(answers.back().future());
    });
    EXPECT_EQ(controller.state().status, Status::loading);
    controller.reload();
    ASSERT_EQ(answers.size(), 2u);
    // The replaced read answers first, yet the state stays loading; its {true, true} differs from
    // the later {false, true}, so a mix-up would show.
    answers[0].complete({true, true});
    clock.pump();
    EXPECT_EQ(controller.state().status, Status::loading);
    answers[1].complete({false, true});
    clock.pump();
    EXPECT_EQ(controller.state(), (ChatMapConfigState{Status::ready, {false, true}}));
}

}  // namespace
}  // namespace trivalo::conversations
