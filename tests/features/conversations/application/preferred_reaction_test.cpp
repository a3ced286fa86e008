/*
 * Checks the preferred reaction from server answer to quick row: parsing, the controller's one
 * read, the save request and the fallback for nobody signed in. A scripted API client supplies the
 * answers and records the requests, and the fake clock has to be pumped before a result shows. An
 * unusable answer becomes the thumbs up, while a failed request leaves no value, and
 * quickReactionEmojis then gives the default row.
 */
#include "features/conversations/application/preferred_reaction.h"

#include "core/network/api_exception.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/conversations_scripted_api_client.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using network::Json;
using testing::ScriptedApiClient;
using Phase = PreferredReactionState::Phase;

QString u(const char* text) { return QString::fromUtf8(text); }

QStringList list(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts) out.append(u(text));
    return out;
}

// The order matters, as it is the order of the row. The heart carries the U+FE0F selector, and the
// form without it counts as a different text.
const QStringList defaults = list({"👍", "❤️", "😂", "😮", "😢", "🙏"});

TEST(QuickReactions, ThePreferredOneLeadsAndIsNotRepeated) {
    // The row stays at six. Fire is not a default, so it goes in front and the last one, 🙏, drops
    // out. Surprise is a default, so it moves to the front and the others keep their order. An
    // unknown or empty preference leaves the row as it is.
    const struct Case {
        const char* name;
        std::optional<QString> preferred;
        QStringList quick;
    } cases[] = {
        {"nothing known", std::nullopt, defaults},
        {"a thumbs up", u("👍"), defaults},
        {"fire, not a default", u("🔥"), list({"🔥", "👍", "❤️", "😂", "😮", "😢"})},
        {"surprise, a default", u("😮"), list({"😮", "👍", "❤️", "😂", "😢", "🙏"})},
        {"the last default", u("🙏"), list({"🙏", "👍", "❤️", "😂", "😮", "😢"})},
        {"the heart with its selector", u("❤️"), list({"❤️", "👍", "😂", "😮", "😢", "🙏"})},
        {"a heart without U+FE0F", QString(QChar(0x2764)), defaults},
        {"outside the catalogue", u("🐙"), defaults},
        {"empty", QString(), defaults},
    };
    for (const Case& c : cases) EXPECT_EQ(quickReactionEmojis(c.preferred), c.quick) << c.name;
}

TEST(PreferredReaction, TheAnswerCountsOnlyWithACatalogueEmoji) {
    // No answer here is an error: a wrong type, a missing field or an emoji outside the catalogue
    // all give the thumbs up.
    const struct Case {
        const char* name;
        Json answer;
        const char* preferred;
    } cases[] = {
        {"a catalogue emoji", Json{{"emoji", "🔥"}}, "🔥"},
        {"the heart as the catalogue writes it", Json{{"emoji", "❤️"}}, "❤️"},
        {"a heart without U+FE0F", Json{{"emoji", "\u2764"}}, "👍"},
        {"outside the catalogue", Json{{"emoji", "🐙"}}, "👍"},
        {"not a text", Json{{"emoji", 7}}, "👍"},
        {"missing", Json::object(), "👍"},
        {"not an object", Json::array({"🔥"}), "👍"},
        {"null", Json(nullptr), "👍"},
    };
    for (const Case& c : cases) EXPECT_EQ(preferredReactionFromAnswer(c.answer), u(c.preferred)) << c.name;
}

struct ReadFixture {
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    std::shared_ptr<ScriptedApiClient> api = std::make_shared<ScriptedApiClient>();
    std::unique_ptr<PreferredReactionController> controller;

    // Kept apart from construction, so a test can script the answer or end the session before the
    // controller exists.
    void start() {
        controller = std::make_unique<PreferredReactionController>(api, life.guard());
        // Runs the pending work, so the scripted answer has arrived when start() returns.
        clock.pump();
    }
};

TEST(PreferredReaction, ReadsTheServersChoiceOnceAndAFailureLeavesNoValue) {
    ReadFixture f;
    f.api->script(ScriptedApiClient::ok(Json{{"emoji", "🔥"}}));
    f.start();
    // Must hold before last() is used, and also shows that the read is not repeated.
    ASSERT_EQ(f.api->sent().size(), 1u);
    EXPECT_EQ(f.api->last().method, "GET");
    EXPECT_EQ(f.api->last().path, QStringLiteral("/api/v1/messages/reaction-preference"));
    EXPECT_EQ(f.controller->state().current(), u("🔥"));

    ReadFixture failing;
    failing.api->script(ScriptedApiClient::failing(ScriptedApiClient::http(500)));
    failing.start();
    // A failed request differs from an unusable answer: the phase is failure and there is no
    // value, not a thumbs up.
    EXPECT_EQ(failing.controller->state().phase, Phase::failure);
    EXPECT_EQ(failing.controller->state().current(), std::nullopt) << "readers fall back to the defaults";
}

TEST(PreferredReaction, AnAnswerForAnEndedSessionIsDropped) {
    ReadFixture f;
    f.api->script(ScriptedApiClient::ok(Json{{"emoji", "🔥"}}));
    // Ended before the controller starts, so its guard belongs to a finished session. The scripted
    // answer must not change the state, which stays at loading.
    f.life.end();
    f.start();
    EXPECT_EQ(f.controller->state().phase, Phase::loading);
}

TEST(PreferredReaction, WithoutAClientTheThumbsUpComesWithoutARequest) {
    // No clock is pumped here, so the value has to be there as soon as the constructor returns.
    PreferredReactionController controller(nullptr, auth::SessionGuard{});
    EXPECT_EQ(controller.state().current(), u("👍"));
}

TEST(PreferredReaction, ASaveIsASessionBoundPutOfTheEmoji) {
    async::FakeClock clock;
    auto api = std::make_shared<ScriptedApiClient>();
    api->script(ScriptedApiClient::ok(Json{{"emoji", "🔥"}}));
    bool saved = false;
    // The last argument tells whether the save still belongs to the current session; true lets the
    // request go out.
    async::toFuture(savePreferredReaction(api, u("🔥"), [] { return true; })).then([&saved] { saved = true; });
    clock.pump();
    EXPECT_TRUE(saved);
    ASSERT_EQ(api->sent().size(), 1u);
    EXPECT_TRUE(api->sent().front().withDrain);
    EXPECT_EQ(api->last().method, "PUT");
    EXPECT_EQ(api->last().path, QStringLiteral("/api/v1/messages/reaction-preference"));
    EXPECT_EQ(*api->last().body, (Json{{"emoji", "🔥"}}));

    std::optional<QString> code;
    // With a check that returns false the save fails with the mutationSuperseded code. No second
    // answer is scripted, so the code does not come from the server.
    async::toFuture(savePreferredReaction(api, u("🔥"), [] { return false; }))
        .then([] {}, [&code](std::exception_ptr error) {
            try {
                // The error arrives as an exception pointer and has to be rethrown to read its
                // code. If the save wrongly succeeded, code would stay empty and the comparison
                // below would fail.
                std::rethrow_exception(error);
            } catch (const network::ApiException& e) {
                code = e.code();
            }
        });
    clock.pump();
    EXPECT_EQ(code, QString::fromLatin1(network::api_codes::mutationSuperseded));
}

TEST(PreferredReaction, NobodySignedInPrefersTheThumbsUp) {
    async::FakeClock clock;
    // The container has no overrides, so the result rests on the providers' default state, without
    // a scripted client.
    state::ProviderContainer process;
    EXPECT_EQ(currentPreferredReaction(process), u("👍"));
}

}  // namespace
}  // namespace trivalo::conversations
