/*
 * Checks how archive preferences are parsed, written and kept up to date, with a scripted API
 * client in place of the server. Writes go through ArchiveSettings, whose tasks a fixture runs and
 * turns into one word or message. Reads go through ArchivePreferencesController, which loads when
 * built, on refresh(), and when a message arrives in a group its last read listed as archived. A
 * test scripts the answers first, acts, pumps the fake clock and then looks at the state and the
 * sent requests. The last test goes through the providers with remote services switched off.
 */
#include "features/conversations/application/archive_preferences_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/conversations_scripted_api_client.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using testing::ScriptedApiClient;
using Phase = ArchivePreferencesState::Phase;

// Built as a set, so comparisons ignore order and repeated ids.
QSet<QString> ids(std::initializer_list<const char*> texts) {
    QSet<QString> set;
    for (const char* text : texts) set.insert(QString::fromUtf8(text));
    return set;
}

// Only the conversation id varies, as the tests here use it alone to tell whether a message leads
// to a read.
ChatMessage messageIn(const char* conversationId) {
    ChatMessage::Fields f;
    f.id = QStringLiteral("m1");
    f.conversationId = QString::fromUtf8(conversationId);
    f.senderId = QStringLiteral("bob");
    f.content = QStringLiteral("oi");
    f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, 0);
    return ChatMessage(f);
}

TEST(ArchivePreferencesTest, ReadsTheSettingsBodyStrictly) {
    // keepArchived must be a real boolean and archivedGroups an array; 1, "true", null or a
    // missing key refuses the whole body. pinnedGroups is lenient: absent or not an array, it
    // counts as empty. Inside either list, entries that are not strings are dropped, so ["a", 5,
    // "b"] gives a and b.
    const struct Case {
        const char* body;
        std::optional<ArchivePreferences> expected;  // none: "Preferências indisponíveis."
    } cases[] = {
        {R"({"keepArchived": false, "archivedGroups": ["a", 5, "b"]})", ArchivePreferences{false, ids({"a", "b"}), {}}},
        {R"({"keepArchived": true, "archivedGroups": [], "pinnedGroups": ["p", null, {}]})",
         ArchivePreferences{true, {}, ids({"p"})}},
        {R"({"keepArchived": true, "archivedGroups": ["a"], "pinnedGroups": "p"})", ArchivePreferences{true, ids({"a"}), {}}},
        {R"({"keepArchived": false})", std::nullopt},
        {R"({"keepArchived": "true", "archivedGroups": []})", std::nullopt},
        {R"({"keepArchived": 1, "archivedGroups": []})", std::nullopt},
        {R"({"archivedGroups": []})", std::nullopt},
        {R"({"keepArchived": false, "archivedGroups": null})", std::nullopt},
        {R"([])", std::nullopt},
        {R"("")", std::nullopt},
    };
    for (const Case& c : cases) {
        const Json body = Json::parse(c.body);
        if (c.expected) {
            EXPECT_EQ(ArchivePreferences::fromJson(body), *c.expected) << c.body;
            continue;
        }
        // A plain try block instead of EXPECT_THROW, because the message is checked as well as the
        // type.
        try {
            ArchivePreferences::fromJson(body);
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const formatting::FormatException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Preferências indisponíveis.")) << c.body;
        }
    }
}

// Member order matters: settings is initialised from api and life.guard(), so both are declared
// above it.
struct WriteFixture {
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    std::shared_ptr<ScriptedApiClient> api = std::make_shared<ScriptedApiClient>();
    ArchiveSettings settings{api, life.guard()};

    // "ok", "argument" or the failure's message; the task is settled before this returns.
    std::string run(QCoro::Task<void> task) {
        std::string outcome = "pending";
        // The lambda captures nothing and gets the task and the result slot as parameters, which
        // live in the coroutine frame; captures would die with the temporary lambda. outcome is a
        // local, so the task has to finish within the pump below.
        [](QCoro::Task<void> t, std::string& out) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                out = "ok";
            } catch (const formatting::ArgumentError&) {
                out = "argument";
            } catch (const Exception& error) {
                out = error.message().toStdString();
            }
        }(std::move(task), outcome);
        clock.pump();
        return outcome;
    }
};

// Every write is a session-bound PUT of its own body; a group id is exactly one path segment
// whatever it holds, and an id no segment can hold is refused before anything is sent.
TEST(ArchivePreferencesTest, EachWriteGoesToItsPathWithItsBody) {
    WriteFixture f;
    // write is a function so that each call is made inside the loop, where its exception can be
    // caught. The id ../x/pin becomes ..%2Fx%2Fpin: slashes are escaped and dots kept. An id that
    // is exactly . or .. would still form a dot segment, so those two are refused along with the
    // empty id.
    const struct Case {
        const char* what;
        std::function<QCoro::Task<void>(const ArchiveSettings&)> write;
        const char* path;  // none: refused unsent
        const char* body;
    } cases[] = {
        {"keep archived", [](const ArchiveSettings& s) { return s.setKeepArchived(true); },
         "/api/v1/chat-archive-settings", R"({"keepArchived":true})"},
        {"archive a group", [](const ArchiveSettings& s) { return s.setGroupArchived(QStringLiteral("g1"), true); },
         "/api/v1/chat-archive-settings/group/g1", R"({"archived":true})"},
        {"unpin a group", [](const ArchiveSettings& s) { return s.setGroupPinned(QStringLiteral("g1"), false); },
         "/api/v1/chat-archive-settings/group/g1/pin", R"({"pinned":false})"},
        {"slash and dots stay in the segment",
         [](const ArchiveSettings& s) { return s.setGroupArchived(QStringLiteral("../x/pin"), false); },
         "/api/v1/chat-archive-settings/group/..%2Fx%2Fpin", R"({"archived":false})"},
        {"query and fragment stay in the segment",
         [](const ArchiveSettings& s) { return s.setGroupPinned(QStringLiteral("g?a=1#f"), true); },
         "/api/v1/chat-archive-settings/group/g%3Fa%3D1%23f/pin", R"({"pinned":true})"},
        {"the raw form", [](const ArchiveSettings& s) { return s.update(QStringLiteral("/x"), Json{{"k", 1}}); },
         "/x", R"({"k":1})"},
        {"empty id", [](const ArchiveSettings& s) { return s.setGroupArchived(QString(), true); }, nullptr, nullptr},
        {"dot id", [](const ArchiveSettings& s) { return s.setGroupPinned(QStringLiteral("."), true); }, nullptr, nullptr},
        {"dot-dot id", [](const ArchiveSettings& s) { return s.setGroupArchived(QStringLiteral(".."), true); }, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        // The cases share one client whose list keeps growing, so each case measures from the
        // count before its own call.
        const std::size_t before = f.api->sent().size();
        if (!c.path) {
            // The exception must come out of the call itself, as the returned task is not awaited
            // here.
            EXPECT_THROW(c.write(f.settings), formatting::ArgumentError) << c.what;
            EXPECT_EQ(f.api->sent().size(), before) << c.what;
            continue;
        }
        f.api->script(ScriptedApiClient::ok(nullptr, 204));
        EXPECT_EQ(f.run(c.write(f.settings)), "ok") << c.what;
        ASSERT_EQ(f.api->sent().size(), before + 1) << c.what;
        const auto& sent = f.api->sent().back();
        EXPECT_TRUE(sent.withDrain) << c.what;
        EXPECT_EQ(sent.request.method, "PUT") << c.what;
        EXPECT_EQ(sent.request.path.toStdString(), c.path) << c.what;
        ASSERT_TRUE(sent.request.body) << c.what;
        EXPECT_EQ(sent.request.body->dump(), c.body) << c.what;
        ASSERT_TRUE(sent.request.isCurrent) << c.what;
    }
}

TEST(ArchivePreferencesTest, AWriteThatIsNoLongerCurrentSendsNothingAndAFailureReachesTheCaller) {
    WriteFixture f;
    // A write whose guard says no completes as "ok" without a request: being out of date is not a
    // failure to the caller.
    EXPECT_EQ(f.run(f.settings.setGroupArchived(QStringLiteral("g1"), true, [] { return false; })), "ok");
    EXPECT_TRUE(f.api->sent().empty());

    EXPECT_EQ(f.run(updateArchiveSetting(*f.api, QStringLiteral("/p"), Json::object(), [] { return false; })), "ok");
    EXPECT_TRUE(f.api->sent().empty());

    f.api->script(ScriptedApiClient::failing(ScriptedApiClient::http(500)));
    // By contrast, an error from the server reaches the caller with its own message.
    EXPECT_EQ(f.run(f.settings.setKeepArchived(false)), "failed");
    EXPECT_EQ(f.api->sent().size(), 1u);

    // The next call passes no guard of its own; the one given to ArchiveSettings at construction
    // now stops the write.
    f.life.end();
    EXPECT_EQ(f.run(f.settings.setGroupPinned(QStringLiteral("g1"), true)), "ok");
    EXPECT_EQ(f.api->sent().size(), 1u) << "an ended session sends nothing";
}

struct ReadFixture {
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    std::shared_ptr<ScriptedApiClient> api = std::make_shared<ScriptedApiClient>();
    async::StreamController<ChatMessage> messages{async::StreamController<ChatMessage>::Delivery::Synchronous};
    // Declared last and so destroyed first, before the stream, the session life and the client it
    // was given.
    std::unique_ptr<ArchivePreferencesController> controller;

    // Kept apart from the fixture's construction so that a test can script the first answer:
    // building the controller already leads to a read.
    void start() {
        controller = std::make_unique<ArchivePreferencesController>(
            ArchivePreferencesController::Collaborators{api, life.guard(), messages.stream()});
        clock.pump();
    }
    std::size_t reads() const { return api->sent().size(); }
    // keepArchived is fixed at false and pinnedGroups left out, so only the archived ids tell the
    // answers apart.
    static ScriptedApiClient::Answer settings(std::initializer_list<const char*> archived) {
        Json groups = Json::array();
        for (const char* id : archived) groups.push_back(id);
        return ScriptedApiClient::ok(Json{{"keepArchived", false}, {"archivedGroups", groups}});
    }
};

// A message in a group the settings list as archived reads them again (the server may have
// unarchived it); any other conversation's message does not, and the watched groups follow
// each new read.
TEST(ArchivePreferencesTest, AMessageInAWatchedArchivedGroupReadsTheSettingsAgain) {
    ReadFixture f;
    f.api->script(ReadFixture::settings({"g1", "g2"}));
    f.start();
    ASSERT_EQ(f.reads(), 1u);
    EXPECT_EQ(f.api->last().path, QStringLiteral("/api/v1/chat-archive-settings"));
    EXPECT_EQ(f.api->last().method, "GET");
    ASSERT_NE(f.controller->state().preferences(), nullptr);
    EXPECT_EQ(f.controller->state().preferences()->archivedGroups, ids({"g1", "g2"}));

    // Starting from {g1, g2} after one read: d1 and g3 are not watched; g1 causes read 2, which
    // leaves {g2}; the second g1 is therefore ignored; g2 causes read 3, which leaves nothing.
    const struct Step {
        const char* conversation;
        std::size_t readsAfter;
    } steps[] = {{"d1", 1}, {"g3", 1}, {"g1", 2}, {"g1", 2}, {"g2", 3}};
    // The read after g1 reports only g2 archived; the one after g2 reports nothing archived.
    f.api->script(ReadFixture::settings({"g2"}));
    f.api->script(ReadFixture::settings({}));
    for (const Step& step : steps) {
        f.messages.add(messageIn(step.conversation));
        // Pumped after each message so that the new list is in place before the next message
        // arrives.
        f.clock.pump();
        EXPECT_EQ(f.reads(), step.readsAfter) << step.conversation;
    }
    EXPECT_EQ(f.controller->state().phase, Phase::value);
    EXPECT_TRUE(f.controller->state().preferences()->archivedGroups.isEmpty());

    f.controller->dispose();
    f.messages.add(messageIn("g2"));
    f.clock.pump();
    EXPECT_EQ(f.reads(), 3u) << "a disposed reader stops listening";
}

TEST(ArchivePreferencesTest, FailuresLeaveNoPreferencesAndARefreshKeepsTheLastValueMeanwhile) {
    ReadFixture f;
    // The request succeeds, yet the text "true" is not a boolean, so parsing fails and the
    // controller shows the parser's message.
    f.api->script(ScriptedApiClient::ok(Json{{"keepArchived", "true"}, {"archivedGroups", Json::array()}}));
    f.start();
    EXPECT_EQ(f.controller->state().phase, Phase::failure);
    EXPECT_EQ(f.controller->state().error, QStringLiteral("Preferências indisponíveis."));
    EXPECT_EQ(f.controller->state().preferences(), nullptr);

    f.api->script(ReadFixture::settings({"g1"}));
    // A failed first read is not final: the next successful refresh replaces it with a value.
    f.controller->refresh();
    f.clock.pump();
    ASSERT_NE(f.controller->state().preferences(), nullptr);

    // A refresh shows the last value while it runs; its failure then hides it.
    std::vector<std::string> seen;
    // Connected only now, so that seen holds just the steps of the next refresh.
    QObject::connect(f.controller.get(), &state::ControllerBase::stateChanged, [&] {
        const ArchivePreferencesState& now = f.controller->state();
        seen.push_back(std::string(now.phase == Phase::loading ? "loading" : now.phase == Phase::value ? "value" : "failure") +
                       (now.preferences() ? " with g1" : ""));
    });
    f.api->script(ScriptedApiClient::failing(ScriptedApiClient::transport(network::ApiErrorKind::timeout)));
    f.controller->refresh();
    f.clock.pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"loading with g1", "failure"}));

    // An ended session shows no failure of its own: the answer is dropped.
    f.life.end();
    // The refresh enters the loading phase and stays there, since no outcome is applied once the
    // session has ended.
    f.controller->refresh();
    f.clock.pump();
    EXPECT_EQ(f.controller->state().phase, Phase::loading);
}

TEST(ArchivePreferencesTest, WithoutTheRemoteServicesTheDefaultsComeWithoutARequest) {
    async::FakeClock clock;
    auto api = std::make_shared<ScriptedApiClient>();
    state::ProviderContainer process{{
        state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(QStringLiteral("ana"), 1)),
        state::overrideWithValue(config::useApiServicesProvider, false),
    }};
    // The client is overridden inside the session so that a request sent in spite of the switch
    // would be recorded.
    auth::SessionScope scope(process, {state::overrideWithValue(auth::authApiClientProvider,
                                                                std::shared_ptr<network::ApiClient>(api))});
    scope.follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    // A copy taken before the pump: the defaults must be there at once. The pump then gives a
    // request the chance to show up before sent() is checked.
    const ArchivePreferencesState state = scope.container()->read(archivePreferencesProvider);
    clock.pump();
    EXPECT_EQ(state.phase, Phase::value);
    ASSERT_NE(state.preferences(), nullptr);
    EXPECT_EQ(*state.preferences(), ArchivePreferences{});
    EXPECT_TRUE(api->sent().empty());
    scope.close();
}

}  // namespace
}  // namespace trivalo::conversations
