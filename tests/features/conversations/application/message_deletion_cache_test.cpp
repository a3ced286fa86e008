/*
 * Checks what is forgotten locally once a deletion is confirmed, and that a session change in
 * between stops it. The cache works in two steps: a capture notes the messages and returns a
 * callable, and calling that removes them from the shared registries if the session flag still
 * holds. The other tests cover pin matching, the coordinator that lets one caller react per
 * conversation id, and the provider that yields no repository when a service it needs is switched
 * off.
 */
#include "features/conversations/application/message_deletion_cache.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/message_deletion_providers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace trivalo::conversations {
namespace {

// Sets just the two ids and the conversation, which is what the registries are asked about here;
// the other fields keep their defaults.
ChatMessage message(const QString& id, const QString& clientId, const QString& conversationId) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.clientId = clientId;
    fields.conversationId = conversationId;
    return ChatMessage(fields);
}

struct Fixture {
    // Shared with the cache's session check, which reads the flag at each call, so a test can end
    // the session after a capture by writing false here.
    std::shared_ptr<bool> current = std::make_shared<bool>(true);
    // The registries are held by shared pointers, so the fixture looks at the same objects the
    // cache removes from.
    MessageDeletionCache::Registries r{std::make_shared<LocalMessageAttachments>(),
                                       std::make_shared<LocalMessageOverrides>(),
                                       std::make_shared<MessageReplies>(),
                                       std::make_shared<MessageReactions>(),
                                       std::make_shared<PinnedMessages>(),
                                       std::make_shared<StarredMessages>(),
                                       std::make_shared<ConversationDrafts>()};
    // Declared after current and r because its initialiser reads both. The lambda copies the
    // pointer, not the flag, and so sees later writes.
    MessageDeletionCache cache{[current = current] { return *current; }, r};

    const ChatMessage a = message(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("g"));
    const ChatMessage b = message(QStringLiteral("m2"), QStringLiteral("c2"), QStringLiteral("g"));

    // Puts both messages in three registries and leaves a draft, so each test begins with
    // something to lose. A toggle on a message that is not yet pinned pins it.
    Fixture() {
        for (const ChatMessage& m : {a, b}) {
            r.attachments->addMessage(m, builtInLocalAttachments().front());
            r.stars->setSelected(QStringLiteral("g"), m, true);
            r.pins->toggle(QStringLiteral("g"), m);
        }
        r.drafts->update(QStringLiteral("g"), QStringLiteral("olá"));
    }
    // True when at least one of the three registries knows the message, so false proves it is gone
    // from attachments, stars and pins alike.
    bool holds(const ChatMessage& m) const {
        const QString g = QStringLiteral("g");
        const QList<ChatMessage> known = r.attachments->messagesFor(g);
        const bool attached =
            std::any_of(known.begin(), known.end(), [&](const ChatMessage& k) { return k.id() == m.id(); });
        return attached || r.stars->isStarred(g, m) || r.pins->isPinned(g, m);
    }
};

TEST(MessageDeletionCacheTest, AMessageIsForgottenOnlyWhenCalledInTheSameSession) {
    Fixture f;
    const auto forget = f.cache.captureMessage(f.a);
    EXPECT_TRUE(f.holds(f.a));  // capturing forgets nothing
    forget();
    EXPECT_FALSE(f.r.stars->isStarred(QStringLiteral("g"), f.a));
    EXPECT_FALSE(f.r.pins->isPinned(QStringLiteral("g"), f.a));
    // Two messages were attached by the fixture, so one left means that b was not taken along with
    // a.
    EXPECT_EQ(f.r.attachments->messagesFor(QStringLiteral("g")).size(), 1);
    EXPECT_TRUE(f.holds(f.b));

    // Signed out (or in as someone else) between the capture and the confirmation: nothing.
    const auto stale = f.cache.captureMessage(f.b);
    *f.current = false;
    stale();
    EXPECT_TRUE(f.holds(f.b));
}

TEST(MessageDeletionCacheTest, ConversationCaptures) {
    const struct Case {
        const char* name;
        bool clearDraft;
        QString typedAfterCapture;  // empty: the draft is left as captured
        // Written to the session flag after the capture and before the call, so false plays a
        // session that ended in between.
        bool sessionHolds;
        // A null QString compares equal to an empty one, so the cleared draft passes whichever of
        // the two textFor returns.
        QString draftAfter;
        bool messagesForgotten;
    } cases[] = {
        {"group history cleared keeps the draft", false, {}, true, QStringLiteral("olá"), true},
        {"direct conversation deleted clears an unchanged draft", true, {}, true, QString(), true},
        {"a draft typed after the capture survives", true, QStringLiteral("novo"), true, QStringLiteral("novo"), true},
        {"another session forgets nothing", true, {}, false, QStringLiteral("olá"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row, since a callable that ran has already emptied the
        // registries and perhaps the draft.
        Fixture f;
        const auto forget = f.cache.captureConversation(QStringLiteral("g"), c.clearDraft);
        // Known after the capture: not part of what the capture forgets.
        const ChatMessage late = message(QStringLiteral("m3"), QStringLiteral("c3"), QStringLiteral("g"));
        f.r.attachments->addMessage(late, builtInLocalAttachments().front());
        if (!c.typedAfterCapture.isEmpty()) f.r.drafts->update(QStringLiteral("g"), c.typedAfterCapture);
        *f.current = c.sessionHolds;
        forget();
        EXPECT_EQ(f.r.drafts->textFor(QStringLiteral("g")), c.draftAfter);
        EXPECT_EQ(!f.holds(f.a) && !f.holds(f.b), c.messagesForgotten);
        // Holds in every row: with m1 and m2 forgotten m3 is what remains, and where the session
        // changed it still comes last, after them.
        EXPECT_EQ(f.r.attachments->messagesFor(QStringLiteral("g")).back().id(), QStringLiteral("m3"));
    }
}

TEST(MessageDeletionCacheTest, PinsMatchByIdOrClientIdAndNotifyOnlyOnChange) {
    PinnedMessages pins;
    int changed = 0;
    QObject::connect(&pins, &PinnedMessages::changed, [&changed] { ++changed; });
    // Has no server id yet, so c9 is the one thing that can link its pin to the later copy with id
    // m9.
    const ChatMessage pending = message(QString(), QStringLiteral("c9"), QStringLiteral("g"));
    pins.toggle(QStringLiteral("g"), pending);
    // The server copy of the same message now has an id; its pin (made by client id) still goes.
    pins.remove(QStringLiteral("g"), message(QStringLiteral("m9"), QStringLiteral("c9"), QStringLiteral("g")));
    EXPECT_TRUE(pins.forConversation(QStringLiteral("g")).isEmpty());
    pins.remove(QStringLiteral("g"), pending);
    EXPECT_EQ(changed, 2);  // the pin, then its removal; the removal that found nothing is silent
}

TEST(DeletedConversationUiCoordinatorTest, ClaimsOncePerId) {
    DeletedConversationUiCoordinator coordinator;
    // An empty id is refused even the first time, so a conversation without an id triggers no
    // reaction.
    EXPECT_FALSE(coordinator.claim(QString()));
    EXPECT_TRUE(coordinator.claim(QStringLiteral("g")));
    EXPECT_FALSE(coordinator.claim(QStringLiteral("g")));
    EXPECT_TRUE(coordinator.claim(QStringLiteral("h")));
}

// Two screens noticing the same gone conversation react once; a new status or user starts over,
// so after signing out and in again the same id can be claimed again.
TEST(DeletedConversationUiCoordinatorTest, ClaimsStartOverForEveryNewStatusOrUser) {
    // The override keeps a reference to this variable, so it has to outlive the container declared
    // after it.
    auth::AuthState status = auth::AuthState::signedIn(QStringLiteral("ana"), 1);
    state::ProviderContainer container{{
        state::overrideWith(auth::sessionAuthStateProvider, [&status](state::Ref&) { return status; }),
    }};
    // Reads the provider anew on each call. A coordinator kept from the first read would still
    // remember "g" after the session state is invalidated, and the claims below would fail.
    const auto claim = [&] { return container.read(deletedConversationUiCoordinatorProvider)->claim(QStringLiteral("g")); };
    EXPECT_TRUE(claim());
    EXPECT_FALSE(claim());

    const struct Step {
        const char* what;
        auth::AuthState status;
    } steps[] = {
        {"signed out", auth::AuthState::signedOut()},
        {"signed in again", auth::AuthState::signedIn(QStringLiteral("ana"), 2)},
        {"another user", auth::AuthState::signedIn(QStringLiteral("rui"), 1)},
    };
    for (const Step& step : steps) {
        status = step.status;
        container.invalidate(auth::sessionAuthStateProvider);
        EXPECT_TRUE(claim()) << step.what;
        EXPECT_FALSE(claim()) << step.what;
    }
}

// The group screens offer "clear history" and the chat "delete for me" only when the repository
// exists: never without the remote services or without the local history that must show the result.
TEST(HistoryMutationRepositoryProviderTest, AbsentWithoutTheRemoteServicesOrTheLocalHistory) {
    const struct Case {
        const char* what;
        bool api;
        bool history;
    } cases[] = {
        {"local services", false, true},
        {"no local history", true, false},
        {"neither", false, false},
    };
    for (const Case& c : cases) {
        state::ProviderContainer process{{
            state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(QStringLiteral("ana"), 1)),
            state::overrideWithValue(config::useApiServicesProvider, c.api),
            state::overrideWithValue(auth::localHistoryEnabledProvider, c.history),
        }};
        auth::SessionScope scope(process);
        // The identity is the one signed in above, ana with 1. It is followed before the scope's
        // container is read, since that container is the session's own.
        scope.follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
        EXPECT_EQ(scope.container()->read(historyMutationRepositoryProvider), nullptr) << c.what;
        scope.close();
    }
}

}  // namespace
}  // namespace trivalo::conversations
