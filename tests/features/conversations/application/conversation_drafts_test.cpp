#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/chat_registry_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;

const config::AppEnvironment environment = config::AppEnvironment::localDefaults();
const StoredAuthenticatedSession owner{QStringLiteral("user-a"), 2};

config::AppEnvironment otherDeployment(bool api) {
    config::AppEnvironment other = environment;
    (api ? other.apiBaseUrl : other.wsUrl) = QUrl(QStringLiteral("https://elsewhere.example"));
    return other;
}

TEST(ConversationDrafts, AnOwnersStoreTakesTheBareIdAndItsOwnFullKeyOnly) {
    const QString prefix = conversationDraftPrefix(environment, owner);
    ConversationDrafts drafts(prefix);
    struct Case {
        const char* what;
        QString key;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {"bare id", QStringLiteral("c1"), QStringLiteral("c1")},
        {"own full key", localConversationDraftKey(environment, owner, QStringLiteral("c1")), QStringLiteral("c1")},
        {"empty key", QString(), std::nullopt},
        {"prefix alone", prefix, std::nullopt},
        {"other user", localConversationDraftKey(environment, {QStringLiteral("user-b"), 2}, QStringLiteral("c1")),
         std::nullopt},
        {"later sign-in", localConversationDraftKey(environment, {owner.userId, 3}, QStringLiteral("c1")), std::nullopt},
        {"other API address", localConversationDraftKey(otherDeployment(true), owner, QStringLiteral("c1")),
         std::nullopt},
        {"other realtime address", localConversationDraftKey(otherDeployment(false), owner, QStringLiteral("c1")),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drafts.idFor(c.key), c.id);
        // A refused key neither writes nor tells anyone.
        int told = 0;
        const auto connection = QObject::connect(&drafts, &ConversationDrafts::changed, [&] { ++told; });
        drafts.update(c.key, QStringLiteral("texto"));
        QObject::disconnect(connection);
        EXPECT_EQ(drafts.textFor(QStringLiteral("c1")), c.id ? QStringLiteral("texto") : QString());
        EXPECT_EQ(told, c.id ? 1 : 0);
        drafts.clear(QStringLiteral("c1"));
    }
}

TEST(ConversationDrafts, AClearByIdRemovesTheDraftTheChatWroteUnderItsFullKey) {
    ConversationDrafts drafts(conversationDraftPrefix(environment, owner));
    const QString fullKey = localConversationDraftKey(environment, owner, QStringLiteral("g1"));
    drafts.update(fullKey, QStringLiteral("até logo"));
    QStringList told;
    QObject::connect(&drafts, &ConversationDrafts::changed, [&](const QString& id) { told.append(id); });

    drafts.clear(QStringLiteral("g1"));
    EXPECT_EQ(drafts.textFor(fullKey), QString());
    EXPECT_EQ(told, QStringList{QStringLiteral("g1")});
}

TEST(ConversationDrafts, WithoutAPrefixEveryKeyIsItsOwnIdAndALockedStoreRefusesAll) {
    ConversationDrafts plain;
    const QString fullKey = localConversationDraftKey(environment, owner, QStringLiteral("c1"));
    plain.update(fullKey, QStringLiteral("a"));
    EXPECT_EQ(plain.textFor(fullKey), QStringLiteral("a"));
    EXPECT_EQ(plain.textFor(QStringLiteral("c1")), QString());
    EXPECT_EQ(plain.idFor(QString()), std::nullopt);

    const std::shared_ptr<ConversationDrafts> locked = ConversationDrafts::locked();
    int told = 0;
    QObject::connect(locked.get(), &ConversationDrafts::changed, [&] { ++told; });
    locked->update(QStringLiteral("c1"), QStringLiteral("a"));
    locked->clear(QStringLiteral("c1"));
    EXPECT_EQ(locked->textFor(QStringLiteral("c1")), QString());
    EXPECT_EQ(told, 0);
}

// The store follows whoever owns the shown history: without a local history a plain store, with
// one but nobody signed in a locked one, with an owner one keyed by that owner; each owner starts
// with an empty store.
TEST(ConversationDraftsProvider, TheStoreFollowsTheHistorysOwner) {
    bool enabled = true;
    AuthState auth = AuthState::signedIn(owner.userId, owner.generation);
    state::ProviderContainer container{{
        state::overrideWith(auth::localHistoryEnabledProvider, [&](state::Ref&) { return enabled; }),
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
    }};
    const auto store = [&] { return container.read(conversationDraftsProvider); };
    const QString fullKey = localConversationDraftKey(environment, owner, QStringLiteral("c1"));

    store()->update(fullKey, QStringLiteral("olá"));
    EXPECT_EQ(store()->textFor(QStringLiteral("c1")), QStringLiteral("olá"));

    auth = AuthState::signedOut();
    container.invalidate(auth::sessionAuthStateProvider);
    store()->update(QStringLiteral("c1"), QStringLiteral("x"));
    EXPECT_EQ(store()->textFor(QStringLiteral("c1")), QString());

    auth = AuthState::signedIn(owner.userId, owner.generation + 1);
    container.invalidate(auth::sessionAuthStateProvider);
    EXPECT_EQ(store()->textFor(QStringLiteral("c1")), QString());
    EXPECT_EQ(store()->idFor(fullKey), std::nullopt);

    enabled = false;
    container.invalidate(auth::localHistoryEnabledProvider);
    store()->update(fullKey, QStringLiteral("b"));
    EXPECT_EQ(store()->textFor(fullKey), QStringLiteral("b"));
    EXPECT_EQ(store()->textFor(QStringLiteral("c1")), QString());
}

}  // namespace
}  // namespace trivalo::conversations
