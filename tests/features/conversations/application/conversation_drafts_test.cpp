#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/chat_registry_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_stores_test_support.h"
#include "support/fake_clock.h"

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


// ---- the durable form, over a history that answers when the test says ---------------------------

using testing::ScriptedStoreHistory;

const QString c1 = QStringLiteral("c1");
const QString c2 = QStringLiteral("c2");

struct DurableHarness {
    async::FakeClock clock;
    ScriptedStoreHistory history;
    std::shared_ptr<ConversationDrafts> drafts = std::make_shared<ConversationDrafts>(
        conversationDraftPrefix(environment, owner),
        [this] { return history.readConversationDrafts(owner); },
        [this](QString id, QString text) { return history.writeConversationDraft(owner, id, text); });
    QStringList told;

    DurableHarness() {
        QObject::connect(drafts.get(), &ConversationDrafts::changed, [this](const QString& id) { told.append(id); });
    }
    // Answers the oldest call and lets the store act on it.
    QString answer(std::optional<QString> code = std::nullopt) {
        const QString what = history.answer(code);
        clock.pump();
        return what;
    }
    void restoreWith(std::map<QString, QString> stored) {
        history.drafts = std::move(stored);
        drafts->restore();
        EXPECT_EQ(answer(), QStringLiteral("read drafts"));
    }
};

// What each form keeps and writes for the same updates.
TEST(ConversationDrafts, EachFormKeepsAndWritesItsOwnWay) {
    async::FakeClock clock;
    ScriptedStoreHistory history;
    const QString fullKey = localConversationDraftKey(environment, owner, c1);
    struct Case {
        const char* form;
        std::shared_ptr<ConversationDrafts> drafts;
        QString bare;  // what the bare id reads after writing under the full key
        QStringList writes;
    } cases[] = {
        {"memory", std::make_shared<ConversationDrafts>(), QString(), {}},
        {"durable",
         std::make_shared<ConversationDrafts>(
             conversationDraftPrefix(environment, owner), [&] { return history.readConversationDrafts(owner); },
             [&](QString id, QString text) { return history.writeConversationDraft(owner, id, text); }),
         QStringLiteral("olá"),
         {QStringLiteral("write c1=olá")}},
        {"locked", ConversationDrafts::locked(), QString(), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.form);
        history.made.clear();
        c.drafts->update(fullKey, QStringLiteral("olá"));
        EXPECT_EQ(c.drafts->textFor(c1), c.bare);
        EXPECT_EQ(history.made, c.writes);
        // The memory and locked forms have nothing to restore.
        EXPECT_EQ(c.drafts->restore().isCompleted(), !c.drafts->isDurable());
        while (!history.waiting.empty()) history.answer();
        clock.pump();
    }
}

// Updates made while a write runs fold into one write of the latest text; other conversations
// are written beside it.
TEST(ConversationDrafts, WritesOfOneConversationAreSerialisedAndOnlyTheLatestTextFollows) {
    DurableHarness h;
    h.restoreWith({});
    h.drafts->update(c1, QStringLiteral("a"));
    h.drafts->update(c1, QStringLiteral("ab"));
    h.drafts->update(c2, QStringLiteral("x"));
    h.drafts->update(c1, QStringLiteral("abc"));
    EXPECT_EQ(h.history.pendingCalls(), (QStringList{QStringLiteral("write c1=a"), QStringLiteral("write c2=x")}));
    h.answer();
    EXPECT_EQ(h.history.pendingCalls(), (QStringList{QStringLiteral("write c2=x"), QStringLiteral("write c1=abc")}));
    h.answer();
    h.answer();
    EXPECT_TRUE(h.history.waiting.empty());
    EXPECT_FALSE(h.drafts->hasPendingWrite(c1));
    EXPECT_EQ(h.drafts->textFor(c1), QStringLiteral("abc"));

    // The empty text is a deletion, written like any other.
    h.drafts->update(c1, QString());
    EXPECT_EQ(h.history.pendingCalls(), QStringList{QStringLiteral("write c1=")});
    EXPECT_EQ(h.drafts->textFor(c1), QString());
}

// A failed write stays pending: the next update of that conversation (even with the same text) or
// the next flush writes it again. A conversation the history holds as gone loses its draft.
TEST(ConversationDrafts, FailedWritesStayPendingAndAGoneConversationLosesItsDraft) {
    const struct Case {
        const char* what;
        QString code;
        bool keepsDraft;
        bool retried;
    } cases[] = {
        {"session changed", QStringLiteral("session_changed"), true, true},
        {"worker gone", QStringLiteral("worker_unavailable"), true, true},
        {"conversation unavailable", QStringLiteral("conversation_unavailable"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DurableHarness h;
        h.restoreWith({});
        h.drafts->update(c1, QStringLiteral("oi"));
        h.told.clear();
        h.answer(c.code);
        EXPECT_EQ(h.drafts->textFor(c1), c.keepsDraft ? QStringLiteral("oi") : QString());
        EXPECT_EQ(h.told, c.keepsDraft ? QStringList{} : QStringList{c1});
        EXPECT_EQ(h.drafts->hasPendingWrite(c1), c.retried);

        const async::Future<void> flushed = h.drafts->flush();
        EXPECT_EQ(h.history.pendingCalls(), c.retried ? QStringList{QStringLiteral("write c1=oi")} : QStringList{});
        if (c.retried) h.answer();
        h.clock.pump();
        EXPECT_TRUE(flushed.isCompleted());
        EXPECT_FALSE(h.drafts->hasPendingWrite(c1));
    }

    // An unchanged update retries too, and tells nobody.
    DurableHarness h;
    h.restoreWith({});
    h.drafts->update(c1, QStringLiteral("oi"));
    h.answer(QStringLiteral("session_changed"));
    h.told.clear();
    h.drafts->update(c1, QStringLiteral("oi"));
    EXPECT_EQ(h.history.pendingCalls(), QStringList{QStringLiteral("write c1=oi")});
    EXPECT_TRUE(h.told.isEmpty());
}

// Drafts typed before the restore win over what the history holds; the others come from it.
TEST(ConversationDrafts, ARestoreKeepsWhatTheUserTypedMeanwhile) {
    DurableHarness h;
    h.drafts->update(c1, QStringLiteral("digitado"));
    // Before the restore even an unchanged text is written: the history may hold another one.
    h.drafts->update(c2, QString());
    EXPECT_EQ(h.history.pendingCalls(), (QStringList{QStringLiteral("write c1=digitado"), QStringLiteral("write c2=")}));
    h.answer(QStringLiteral("session_changed"));
    h.answer(QStringLiteral("session_changed"));

    h.history.drafts = {{c1, QStringLiteral("guardado")}, {c2, QStringLiteral("antigo")},
                        {QStringLiteral("c3"), QStringLiteral("do disco")}, {QStringLiteral("c4"), QString()}};
    const async::Future<void> first = h.drafts->restore();
    const async::Future<void> joined = h.drafts->restore();
    // Typed while the read runs: still the user's.
    h.drafts->update(QStringLiteral("c3"), QStringLiteral("agora"));
    h.told.clear();
    EXPECT_EQ(h.answer(), QStringLiteral("read drafts"));
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(joined.isCompleted());
    EXPECT_EQ(h.history.made.count(QStringLiteral("read drafts")), 1);
    EXPECT_TRUE(h.drafts->isRestored());
    EXPECT_EQ(h.drafts->textFor(c1), QStringLiteral("digitado"));
    EXPECT_EQ(h.drafts->textFor(c2), QString());
    EXPECT_EQ(h.drafts->textFor(QStringLiteral("c3")), QStringLiteral("agora"));
    EXPECT_EQ(h.drafts->textFor(QStringLiteral("c4")), QString());
    EXPECT_TRUE(h.told.isEmpty());

    // The pending writes go out with the next flush; restoring again reads nothing.
    h.drafts->flush();
    QStringList writes = h.history.pendingCalls();
    writes.sort();
    EXPECT_EQ(writes,
              (QStringList{QStringLiteral("write c1=digitado"), QStringLiteral("write c2="), QStringLiteral("write c3=agora")}));
    EXPECT_TRUE(h.drafts->restore().isCompleted());
}

TEST(ConversationDrafts, AFailedReadLeavesTheStoreUnrestoredUntilTheNextTry) {
    DurableHarness h;
    h.drafts->update(c1, QStringLiteral("meu"));
    h.answer();  // the write of c1
    h.history.drafts = {{c1, QStringLiteral("guardado")}, {c2, QStringLiteral("outro")}};
    const async::Future<void> failed = h.drafts->restore();
    h.answer(QStringLiteral("worker_unavailable"));
    EXPECT_TRUE(failed.isCompleted());
    EXPECT_FALSE(failed.hasError());
    EXPECT_FALSE(h.drafts->isRestored());
    EXPECT_EQ(h.drafts->textFor(c2), QString());

    h.drafts->restore();
    h.answer();
    EXPECT_TRUE(h.drafts->isRestored());
    // c1 was typed before any restore succeeded: the history's text never replaces it.
    EXPECT_EQ(h.drafts->textFor(c1), QStringLiteral("meu"));
    EXPECT_EQ(h.drafts->textFor(c2), QStringLiteral("outro"));
    EXPECT_EQ(h.told, (QStringList{c1, c2}));
}

TEST(ConversationDrafts, AnEndedStoreRefusesEverythingAndItsWritesStop) {
    DurableHarness h;
    h.restoreWith({{c2, QStringLiteral("guardado")}});
    h.drafts->update(c1, QStringLiteral("a"));
    h.drafts->update(c1, QStringLiteral("ab"));
    const ConversationDrafts::Unwritten unwritten = h.drafts->dispose();
    EXPECT_EQ(unwritten.pending.value(c1), QStringLiteral("ab"));
    EXPECT_EQ(unwritten.drafts.value(c2), QStringLiteral("guardado"));
    EXPECT_EQ(h.drafts->textFor(c2), QString());
    EXPECT_TRUE(h.drafts->restore().isCompleted());
    h.drafts->update(c1, QStringLiteral("abc"));
    h.answer();
    // The write of "a" was the last one: the ended store writes nothing more.
    EXPECT_TRUE(h.history.waiting.empty());
}

// The text typed into a page's draft is not lost when the store is made again for the same owner
// in the same deployment (the session state moves often while a sign-in settles): its drafts and
// pending writes carry over, and a running write of a conversation finishes before the new store
// writes that conversation again. Another owner starts afresh.
TEST(ConversationDraftsProvider, AStoreMadeAgainForTheSameOwnerCarriesOnItsUnwrittenDrafts) {
    async::FakeClock clock;
    auto history = std::make_shared<ScriptedStoreHistory>();
    AuthState auth = AuthState::signedIn(owner.userId, owner.generation);
    state::ProviderContainer container{{
        state::overrideWith(auth::localHistoryEnabledProvider, [](state::Ref&) { return true; }),
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
        state::overrideWith(chatStoreHistoryProvider,
                            [&](state::Ref&) -> std::shared_ptr<ChatStoreHistory> { return history; }),
    }};
    const auto store = [&] { return container.read(conversationDraftsProvider); };

    // The owner's history is not open yet: the writes fail and stay pending.
    store()->update(c1, QStringLiteral("a"));
    history->answer(QStringLiteral("session_changed"));
    store()->update(c2, QStringLiteral("x"));
    history->answer(QStringLiteral("session_changed"));
    clock.pump();
    store()->update(c1, QStringLiteral("ab"));  // its write is running

    const std::shared_ptr<ConversationDrafts> before = store();
    container.invalidate(auth::sessionAuthStateProvider);
    const std::shared_ptr<ConversationDrafts> after = store();
    ASSERT_NE(after, before);
    EXPECT_FALSE(before->isActive());
    EXPECT_EQ(after->textFor(c1), QStringLiteral("ab"));
    EXPECT_EQ(after->textFor(c2), QStringLiteral("x"));

    // The owner's history opens: restore, then the carried writes, c1's after the old one ended.
    history->drafts = {{c1, QStringLiteral("velho")}, {QStringLiteral("c3"), QStringLiteral("do disco")}};
    history->show({owner, 1, std::nullopt});
    clock.pump();
    EXPECT_EQ(history->pendingCalls(),
              (QStringList{QStringLiteral("write c1=ab"), QStringLiteral("read drafts"), QStringLiteral("write c2=x")}));
    history->answer();  // the old store's write of c1
    clock.pump();
    EXPECT_EQ(history->pendingCalls().back(), QStringLiteral("write c1=ab"));
    while (!history->waiting.empty()) {
        history->answer();
        clock.pump();
    }
    EXPECT_EQ(after->textFor(c1), QStringLiteral("ab"));
    EXPECT_EQ(after->textFor(QStringLiteral("c3")), QStringLiteral("do disco"));
    EXPECT_FALSE(after->hasPendingWrite(c1));
    EXPECT_FALSE(after->hasPendingWrite(c2));

    // A later sign-in is another owner: nothing carries over.
    after->update(c1, QStringLiteral("abc"));
    auth = AuthState::signedIn(owner.userId, owner.generation + 1);
    container.invalidate(auth::sessionAuthStateProvider);
    EXPECT_EQ(store()->textFor(c1), QString());
    EXPECT_FALSE(store()->hasPendingWrite(c1));
}

// Without a local history the drafts live in memory, but each owner has a store of its own: a
// rebuild for the same owner keeps them, whoever signs in next starts empty.
TEST(ConversationDraftsProvider, InMemoryEachOwnerKeepsItsOwnDrafts) {
    AuthState auth = AuthState::signedIn(owner.userId, owner.generation);
    state::ProviderContainer container{{
        state::overrideWith(auth::localHistoryEnabledProvider, [](state::Ref&) { return false; }),
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
    }};
    const auto draft = [&] { return container.read(conversationDraftsProvider)->textFor(c1); };
    const auto become = [&](AuthState next) {
        auth = std::move(next);
        container.invalidate(auth::sessionAuthStateProvider);
    };
    container.read(conversationDraftsProvider)->update(c1, QStringLiteral("meu"));
    const struct Step {
        const char* what;
        AuthState auth;
        QString draft;
    } steps[] = {
        {"the same session again", AuthState::signedIn(owner.userId, owner.generation), QStringLiteral("meu")},
        {"someone else", AuthState::signedIn(QStringLiteral("user-b"), 1), QString()},
        {"signed out", AuthState::signedOut(), QString()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        become(step.auth);
        EXPECT_EQ(draft(), step.draft);
    }
}

// Only a new revision (above 0) of the owner's own history restores and flushes.
TEST(ConversationDraftsProvider, OnlyTheOwnersHistoryRestoresAndFlushes) {
    async::FakeClock clock;
    auto history = std::make_shared<ScriptedStoreHistory>();
    state::ProviderContainer container{{
        state::overrideWith(auth::localHistoryEnabledProvider, [](state::Ref&) { return true; }),
        state::overrideWith(auth::sessionAuthStateProvider,
                            [](state::Ref&) { return AuthState::signedIn(owner.userId, owner.generation); }),
        state::overrideWith(chatStoreHistoryProvider,
                            [&](state::Ref&) -> std::shared_ptr<ChatStoreHistory> { return history; }),
    }};
    const std::shared_ptr<ConversationDrafts> drafts = container.read(conversationDraftsProvider);
    const struct Step {
        const char* what;
        ChatStoreHistory::View view;
        QStringList calls;
    } steps[] = {
        {"nothing read yet", {owner, 0, std::nullopt}, {}},
        {"someone else's history", {StoredAuthenticatedSession{QStringLiteral("user-b"), 1}, 3, std::nullopt}, {}},
        {"the owner's, read", {owner, 1, std::nullopt}, {QStringLiteral("read drafts")}},
        {"the same again", {owner, 1, QStringLiteral("history_unavailable")}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        history->made.clear();
        history->show(step.view);
        clock.pump();
        EXPECT_EQ(history->made, step.calls);
    }
    history->answer();
    clock.pump();
    EXPECT_TRUE(drafts->isRestored());
}

// The page's draft scope: fixed when the page opens, current only while the same owner's history
// is shown under a session that may show it.
TEST(ChatDraftScope, IsCurrentOnlyForTheOwnersHistoryAndSession) {
    const QString id = QStringLiteral("c1");
    const ChatDraftScope scope = chatDraftScope(true, environment, AuthState::signedIn(owner.userId, owner.generation),
                                                std::nullopt, id);
    EXPECT_EQ(scope.owner, owner);
    EXPECT_EQ(scope.key, localConversationDraftKey(environment, owner, id));
    // Nobody signed in: the history's identity owns it. Without a history: the bare id, no owner.
    EXPECT_EQ(chatDraftScope(true, environment, AuthState::signedOut(), owner, id).owner, owner);
    const ChatDraftScope plain = chatDraftScope(false, environment, AuthState::signedIn(owner.userId, 2), owner, id);
    EXPECT_EQ(plain.owner, std::nullopt);
    EXPECT_EQ(plain.key, id);

    const struct Case {
        const char* what;
        AuthState auth;
        std::optional<StoredAuthenticatedSession> shown;
        config::AppEnvironment environment;
        bool current;
    } cases[] = {
        {"the owner signed in, its history shown", AuthState::signedIn(owner.userId, owner.generation), owner,
         environment, true},
        {"a sign-in restoring", AuthState::initial(), owner, environment, true},
        {"another history shown", AuthState::signedIn(owner.userId, owner.generation),
         StoredAuthenticatedSession{QStringLiteral("user-b"), 1}, environment, false},
        {"no history shown", AuthState::signedIn(owner.userId, owner.generation), std::nullopt, environment, false},
        {"a later sign-in", AuthState::signedIn(owner.userId, owner.generation + 1), owner, environment, false},
        {"signed out", AuthState::signedOut(), owner, environment, false},
        {"another deployment", AuthState::signedIn(owner.userId, owner.generation), owner, otherDeployment(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(draftScopeCurrent(true, scope, c.environment, c.auth, c.shown, id), c.current);
    }
    EXPECT_TRUE(draftScopeCurrent(false, plain, environment, AuthState::signedOut(), std::nullopt, id));
    EXPECT_FALSE(draftScopeCurrent(false, scope, environment, AuthState::signedOut(), std::nullopt, id));
}

}  // namespace
}  // namespace trivalo::conversations
