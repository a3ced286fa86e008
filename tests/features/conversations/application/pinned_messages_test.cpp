/*
 * Checks how pins are matched to messages, when a change is signalled and which session owns them.
 * The first tests use PinnedMessages directly and count its changed signal. The provider test
 * swaps the sign-in state and the environment under a container and reads the pins again after
 * each swap, to show that every combination keeps a separate set.
 */
#include "features/conversations/application/pinned_messages.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_registry_providers.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::AuthState;

const QString g = QStringLiteral("g");

ChatMessage message(const QString& id, const QString& clientId) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.clientId = clientId;
    fields.conversationId = g;
    return ChatMessage(fields);
}

TEST(PinnedMessages, APinFollowsItsMessageFromLocalCopyToServerCopy) {
    PinnedMessages pins;
    int told = 0;
    QObject::connect(&pins, &PinnedMessages::changed, [&] { ++told; });
    // A pin with a client id is matched by that id alone, so m4/c4 does not match m4/c5 although
    // the ids agree. Without a client id the message id decides. This lets a pin on local:c1 carry
    // over to m1, since both have client id c1.
    const struct Case {
        const char* what;
        ChatMessage pinned;
        ChatMessage asked;
        bool matches;
    } cases[] = {
        {"local copy, then the server copy", message(QStringLiteral("local:c1"), QStringLiteral("c1")),
         message(QStringLiteral("m1"), QStringLiteral("c1")), true},
        {"no client id: by id", message(QStringLiteral("m2"), QString()), message(QStringLiteral("m2"), QStringLiteral("c9")),
         true},
        {"no client id, another id", message(QStringLiteral("m2"), QString()), message(QStringLiteral("m3"), QString()),
         false},
        {"a client id never falls back to the id", message(QStringLiteral("m4"), QStringLiteral("c4")),
         message(QStringLiteral("m4"), QStringLiteral("c5")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pins.toggle(g, c.pinned);
        EXPECT_EQ(pins.isPinned(g, c.asked), c.matches);
        EXPECT_FALSE(pins.isPinned(QStringLiteral("h"), c.pinned)) << "pins belong to their conversation";
        // The second toggle takes the pin off again, so each case starts with an empty list.
        pins.toggle(g, c.pinned);
        EXPECT_TRUE(pins.forConversation(g).isEmpty());
    }
    // Four cases with two toggles each make 8 signals.
    EXPECT_EQ(told, 8);  // every toggle tells
}

TEST(PinnedMessages, RemovingMissingMessagesTellsOnlyWhenSomethingGoes) {
    PinnedMessages pins;
    int told = 0;
    QObject::connect(&pins, &PinnedMessages::changed, [&] { ++told; });
    const ChatMessage a = message(QStringLiteral("m1"), QString());
    const ChatMessage b = message(QStringLiteral("m2"), QStringLiteral("c2"));
    pins.toggle(g, a);
    pins.toggle(g, b);
    // Drops the two signals of the setup, so the counts below belong to the removals.
    told = 0;

    // Three calls that find nothing to remove: both pins are still among the given messages, the
    // other conversation has no pins, and m9 was never pinned.
    pins.removeMissing(g, {a, b});
    pins.clearConversation(QStringLiteral("h"));
    pins.remove(g, message(QStringLiteral("m9"), QString()));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(pins.forConversation(g), (QList<PinnedMessageReference>{{QStringLiteral("m1"), QString()},
                                                                      {QStringLiteral("m2"), QStringLiteral("c2")}}));
    QList<PinnedMessageReference> copy = pins.forConversation(g);
    // Emptying the returned list must not reach the stored pins.
    copy.clear();
    EXPECT_EQ(pins.forConversation(g).size(), 2);

    // With no messages left both pins go, yet the signal comes once per call and not once per pin.
    pins.removeMissing(g, {});
    EXPECT_TRUE(pins.forConversation(g).isEmpty());
    EXPECT_EQ(told, 1);
}

// Pins live as long as the process, but each session of each deployment has its own: whoever signs
// in next sees none of them, and the session that made them finds them again.
TEST(PinnedMessagesProvider, EachSessionHasItsOwnPins) {
    AuthState auth = AuthState::signedIn(QStringLiteral("ana"), 1);
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // The overrides capture the two locals by reference, so a new value is seen after the provider
    // has been invalidated.
    state::ProviderContainer container{{
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
        state::overrideWith(config::appEnvironmentProvider, [&](state::Ref&) { return environment; }),
    }};
    // Reads the provider anew on each call, because a change of session can put another object
    // behind it; a kept pointer would still show the old pins.
    const auto pins = [&] { return container.read(pinnedMessagesProvider); };
    const auto become = [&](AuthState next) {
        auth = std::move(next);
        container.invalidate(auth::sessionAuthStateProvider);
    };
    const ChatMessage m = message(QStringLiteral("m1"), QString());
    pins()->toggle(g, m);

    become(AuthState::signedOut());
    EXPECT_FALSE(pins()->isPinned(g, m));
    become(AuthState::signedIn(QStringLiteral("rui"), 2));
    EXPECT_FALSE(pins()->isPinned(g, m));
    become(AuthState::signedIn(QStringLiteral("ana"), 3));
    EXPECT_FALSE(pins()->isPinned(g, m)) << "a later sign-in of the same user is another session";
    // User and number are both those of the first sign-in, so this is the same session again and
    // its pin is back.
    become(AuthState::signedIn(QStringLiteral("ana"), 1));
    EXPECT_TRUE(pins()->isPinned(g, m));

    // The session stays ana with 1 and just the server address changes, which shows that the
    // address is part of what separates the sets.
    environment.apiBaseUrl = QUrl(QStringLiteral("https://elsewhere.example"));
    container.invalidate(config::appEnvironmentProvider);
    EXPECT_FALSE(pins()->isPinned(g, m));
}

}  // namespace
}  // namespace trivalo::conversations
