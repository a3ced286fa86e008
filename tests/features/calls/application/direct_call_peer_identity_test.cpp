/*
 * Checks how the other person in a direct call gets a name and avatar, from the bare identity
 * value up to the resolver that picks between sources. The lookup functions run as coroutines over
 * scripted conversations and a fake clock, so nothing settles until a test pumps the clock. The
 * provider tests wrap the same script in two nested containers, where a changed field is seen
 * again after its provider is invalidated. The resolver tests need no clock: they hand in plain
 * values and callbacks and watch what the resolver keeps between calls.
 */
#include "features/calls/application/direct_call_peer_identity.h"

#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::calls {
namespace {

using conversations::Contact;
using conversations::Conversation;
using conversations::ConversationListScope;
using conversations::ConversationSummary;
using conversations::ConversationType;

// These globals are initialized in the order written, and `session` copies `me`, so `me` has to
// stay above it.
const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString peer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString stranger = QStringLiteral("cccccccccccccccccccccccc");
// The number is the sign-in generation. Tests vary it on its own, for example {me, 4}, to get the
// same user under another sign-in.
const auth::AuthenticatedSessionIdentity session{me, 3};

Contact contact(const QString& id, const QString& name, std::optional<QString> avatar = std::nullopt) {
    Contact c;
    c.id = id;
    c.name = name;
    c.avatarUrl = std::move(avatar);
    return c;
}

// The title is just the id, so a title can't be mistaken for a contact's name in an expectation.
// `archived` only sets the flag on the summary; which scripted scope lists it is a separate choice
// of the test.
ConversationSummary summary(const QString& id, QList<Contact> members, ConversationType type = ConversationType::direct,
                            bool archived = false) {
    ConversationSummary::Fields f;
    f.id = id;
    f.title = id;
    f.members = std::move(members);
    f.type = type;
    f.isArchived = archived;
    return ConversationSummary(std::move(f));
}

Conversation conversation(const QString& id, QList<Contact> members, ConversationType type = ConversationType::direct) {
    Conversation c;
    c.id = id;
    c.title = id;
    c.members = std::move(members);
    c.type = type;
    return c;
}

// Without an argument this is the request of a lookup by listing. With a call id the provider may
// first use a match in the local history.
DirectCallPeerIdentityRequest request(std::optional<QString> callId = std::nullopt) {
    return {session, peer, std::move(callId)};
}

// Runs a lookup to its end on the fake clock.
template <class T>
T settle(async::FakeClock& clock, QCoro::Task<T> task) {
    // The first pump runs the task to completion. The check is an EXPECT because gtest's ASSERT
    // macros need a function returning void, and this one returns the value.
    async::Future<T> future = async::toFuture(std::move(task));
    clock.pump();
    EXPECT_TRUE(future.isCompleted());
    std::optional<T> value;
    // The callback writes to a local by reference, so the second pump has to give it its turn
    // before `value` is read and goes out of scope.
    future.then([&value](const T& v) { value = v; });
    clock.pump();
    return *value;
}

// The repository as the lookups see it: what each scope lists (none: the listing fails) and what
// each find is asked.
struct ScriptedConversations {
    // The outer optional separates two outcomes: an empty list is a listing that succeeds with
    // nothing, while no list is one that fails. Both scopes start out empty and working.
    std::optional<QList<ConversationSummary>> active = QList<ConversationSummary>{};
    std::optional<QList<ConversationSummary>> archived = QList<ConversationSummary>{};
    // Calls are recorded in order and pile up until a test clears them, so a size check counts
    // everything since the last clear.
    std::vector<ConversationListScope> listed;
    std::vector<std::pair<QString, ConversationListScope>> found;

    // The summaries come in by value because a coroutine keeps its own copies of its parameters,
    // so the task doesn't depend on the caller's lists. The `co_return` makes the whole function a
    // coroutine, so the exception ends up in the task and reaches whoever awaits it instead of
    // escaping from the call.
    static QCoro::Task<QList<ConversationSummary>> listing(std::optional<QList<ConversationSummary>> summaries) {
        if (!summaries) throw std::runtime_error("offline");
        co_return *summaries;
    }
    static QCoro::Task<std::optional<ConversationSummary>> finding(std::optional<ConversationSummary> found) {
        co_return found;
    }

    // The returned function holds `this`, so the script has to outlive it. It reads the lists at
    // each call, which lets a test change them between lookups, and it records the scope before
    // the listing can fail.
    DirectCallPeerConversationList list() {
        return [this](ConversationListScope scope) {
            listed.push_back(scope);
            return listing(scope == ConversationListScope::active ? active : archived);
        };
    }
    // Looks only in the scope it is asked for, so a lookup that passes the wrong scope finds
    // nothing. Unlike a listing, a find in a scope without a list doesn't fail; it answers with no
    // match.
    DirectCallPeerConversationFind find() {
        return [this](QString id, ConversationListScope scope) {
            found.emplace_back(id, scope);
            const std::optional<QList<ConversationSummary>>& in =
                scope == ConversationListScope::active ? active : archived;
            std::optional<ConversationSummary> match;
            for (const ConversationSummary& s : in.value_or(QList<ConversationSummary>{})) {
                if (s.id() == id) match = s;
            }
            return finding(match);
        };
    }
};

// A name of whitespace alone counts as no name at all, while inner spaces stay: "  Ana Luz \t\n"
// becomes "Ana Luz". `hasName` is what tells a real name from the placeholder, since `displayName`
// is filled in both cases.
TEST(DirectCallPeerIdentity, TrimsTheNameAndShowsContactoWithoutOne) {
    struct Case {
        QString name;
        QString displayName;
        bool hasName;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Ana"), QStringLiteral("Ana"), true},
        {QStringLiteral("  Ana Luz \t\n"), QStringLiteral("Ana Luz"), true},
        {QStringLiteral("   "), QStringLiteral("Contacto"), false},
        {QStringLiteral("\t\n"), QStringLiteral("Contacto"), false},
        {QString(), QStringLiteral("Contacto"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const DirectCallPeerIdentity identity(c.name, peer);
        EXPECT_EQ(identity.displayName(), c.displayName);
        EXPECT_EQ(identity.hasName(), c.hasName);
        EXPECT_EQ(identity.userId(), peer);
    }
    // The fallback still carries the user id when there is one, so callers can tell whose
    // placeholder it is.
    const DirectCallPeerIdentity fallback = DirectCallPeerIdentity::fallback(peer);
    EXPECT_FALSE(fallback.hasName());
    EXPECT_EQ(fallback.displayName(), QStringLiteral("Contacto"));
    EXPECT_EQ(fallback.avatarUrl(), std::nullopt);
    EXPECT_EQ(DirectCallPeerIdentity::fallback().userId(), QString());
}

// Each inequality changes one part alone: the avatar's presence, its path, the id, then the name.
TEST(DirectCallPeerIdentity, IsEqualOnlyWithTheSameNameIdAndAvatar) {
    const DirectCallPeerIdentity plain(QStringLiteral("Ana"), peer);
    const DirectCallPeerIdentity pictured(QStringLiteral("Ana"), peer, QStringLiteral("/avatars/1.png"));
    // The contact's name has spaces around it, so this also shows that trimming happens before the
    // comparison.
    EXPECT_EQ(DirectCallPeerIdentity::fromContact(contact(peer, QStringLiteral(" Ana "), QStringLiteral("/avatars/1.png"))),
              pictured);
    EXPECT_NE(plain, pictured);
    EXPECT_NE(pictured, DirectCallPeerIdentity(QStringLiteral("Ana"), peer, QStringLiteral("/avatars/2.png")));
    EXPECT_NE(plain, DirectCallPeerIdentity(QStringLiteral("Ana"), stranger));
    EXPECT_NE(plain, DirectCallPeerIdentity(QStringLiteral("Bia"), peer));
    // Only equal values are compared by hash. Different identities may share a hash, so that is
    // not checked.
    EXPECT_EQ(qHash(pictured), qHash(DirectCallPeerIdentity(QStringLiteral("Ana"), peer, QStringLiteral("/avatars/1.png"))));
}

TEST(DirectCallPeerIdentity, ThePeerIsTheOtherParticipantAndAForeignCallFails) {
    DirectCallSession call;
    call.callId = QStringLiteral("dddddddddddddddddddddddd");
    call.callerUserId = me;
    call.calleeUserId = peer;
    // The function is asked from both ends, so it can't simply return the callee.
    EXPECT_EQ(directCallPeerUserId(call, me), peer);
    EXPECT_EQ(directCallPeerUserId(call, peer), me);
    try {
        // Written as try and catch, not as EXPECT_THROW, because the message is checked too. The
        // failure line is reached only if the call returns normally.
        directCallPeerUserId(call, stranger);
        ADD_FAILURE() << "a stranger's call has no peer for them";
    } catch (const DirectCallFormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Call does not belong to this session."));
    }
}

TEST(DirectCallPeerIdentity, AKnownConversationGivesThePeerOnlyWhenItIsTheUsersDirectConversation) {
    const Contact mine = contact(me, QStringLiteral("Eu"));
    const Contact theirs = contact(peer, QStringLiteral("Ana"), QStringLiteral("/a.png"));
    struct Case {
        const char* name;
        std::optional<ConversationSummary> stored;
        std::optional<DirectCallPeerIdentity> expected;
    };
    const QString id = QStringLiteral("c1");
    // Beyond the plain match and the missing conversation, each case breaks one condition: the
    // type, the user's membership or the peer's membership.
    const std::vector<Case> cases{
        {"found", summary(id, {mine, theirs}), DirectCallPeerIdentity::fromContact(theirs)},
        {"missing", std::nullopt, std::nullopt},
        {"a group", summary(id, {mine, theirs}, ConversationType::group), std::nullopt},
        {"without the user", summary(id, {contact(stranger, QStringLiteral("X")), theirs}), std::nullopt},
        {"without the peer", summary(id, {mine, contact(stranger, QStringLiteral("X"))}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        async::FakeClock clock;
        ScriptedConversations repository;
        // The conversation is placed in the archived scope alone and asked for there. A lookup
        // that ignored its scope argument and went to the active one would miss the "found" case.
        repository.archived = c.stored ? QList<ConversationSummary>{*c.stored} : QList<ConversationSummary>{};
        EXPECT_EQ(settle(clock, resolveKnownCallPeerIdentity(request(), id, ConversationListScope::archived,
                                                             repository.find())),
                  c.expected);
        // One find in the given scope is all that happens, whatever the answer. The lookup doesn't
        // retry in the other scope.
        ASSERT_EQ(repository.found.size(), 1u);
        EXPECT_EQ(repository.found[0], std::make_pair(id, ConversationListScope::archived));
    }

    // A find that answers with another conversation than the one asked for is not believed.
    async::FakeClock clock;
    // "c2" is a direct conversation with both members and would pass every other condition, so the
    // id "c1" that was asked for is the sole ground for refusing it.
    const DirectCallPeerConversationFind wrong = [&](QString, ConversationListScope) {
        return ScriptedConversations::finding(summary(QStringLiteral("c2"), {mine, theirs}));
    };
    EXPECT_EQ(settle(clock, resolveKnownCallPeerIdentity(request(), id, ConversationListScope::active, wrong)),
              std::nullopt);
}

TEST(DirectCallPeerIdentity, TheListingLookupTakesTheFirstDirectConversationOfTheUserWithThePeerActiveThenArchived) {
    const Contact mine = contact(me, QStringLiteral("Eu"));
    const Contact theirs = contact(peer, QStringLiteral("Ana"));
    const Contact other = contact(stranger, QStringLiteral("Caio"));
    async::FakeClock clock;
    {
        SCOPED_TRACE("groups and conversations without the user are skipped; one without the peer goes on");
        ScriptedConversations repository;
        // Each entry before "d" fails for its own reason: "g" is a group, "x" lacks the user and
        // "y" lacks the peer. The peer has another name in "g" and "x", so picking the wrong entry
        // shows up in the result.
        repository.active = QList<ConversationSummary>{
            summary(QStringLiteral("g"), {mine, contact(peer, QStringLiteral("Ana no grupo"))}, ConversationType::group),
            summary(QStringLiteral("x"), {other, contact(peer, QStringLiteral("Ana de outro"))}),
            summary(QStringLiteral("y"), {mine, other}),
            summary(QStringLiteral("d"), {mine, theirs}),
        };
        EXPECT_EQ(settle(clock, resolveDirectCallPeerIdentity(request(), repository.list())),
                  DirectCallPeerIdentity::fromContact(theirs));
        // A match among the active conversations ends the lookup, so the archived scope is never
        // listed.
        EXPECT_EQ(repository.listed, std::vector{ConversationListScope::active});
    }
    {
        SCOPED_TRACE("a failing active listing goes on with the archived one");
        ScriptedConversations repository;
        // Without a list the active listing throws inside its task. The lookup has to absorb that
        // and still reach the archived scope.
        repository.active.reset();
        repository.archived = QList<ConversationSummary>{
            summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana arquivada"))}, ConversationType::direct, true)};
        EXPECT_EQ(settle(clock, resolveDirectCallPeerIdentity(request(), repository.list())),
                  DirectCallPeerIdentity(QStringLiteral("Ana arquivada"), peer));
        // The extra parentheses keep the comma between the braces from being read as a separator
        // of macro arguments.
        EXPECT_EQ(repository.listed, (std::vector{ConversationListScope::active, ConversationListScope::archived}));
    }
    {
        SCOPED_TRACE("nothing matches, or both listings fail");
        ScriptedConversations repository;
        // The listed conversation has the peer but not the user, so it must not supply a name even
        // when nothing else can.
        repository.active = QList<ConversationSummary>{summary(QStringLiteral("x"), {other, theirs})};
        EXPECT_EQ(settle(clock, resolveDirectCallPeerIdentity(request(), repository.list())), std::nullopt);
        repository.active.reset();
        repository.archived.reset();
        // With both listings failing the task still completes with no identity, so the failure
        // doesn't travel on to the caller.
        EXPECT_EQ(settle(clock, resolveDirectCallPeerIdentity(request(), repository.list())), std::nullopt);
    }
}

// The provider over a session scope whose repository and local history the test scripts.
class DirectCallPeerIdentityProviderTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    // The field may share its name with the namespace because a name in front of `::` is looked up
    // among namespaces and types only. Generation 3 is the one in `session`, so requests belong to
    // the current sign-in unless a test changes it.
    auth::AuthState auth = auth::AuthState::signedIn(me, 3);
    conversations::LocalHistoryViewState history;
    ScriptedConversations repository;
    // The overrides capture `this` and copy the fields when they run. Changing a field is
    // therefore not enough: the provider has to be invalidated as well. The containers are
    // declared after those fields, so they are built later and destroyed sooner.
    state::ProviderContainer process{std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWith(directCallPeerHistoryViewProvider, [this](state::Ref&) { return history; }),
    }};
    // Nested in `process`, which has to be declared first as its parent. The source's functions
    // point at `repository`, so later changes to the script are seen without invalidating this
    // provider.
    state::ProviderContainer scope{
        process, state::ScopeKind::Identity,
        std::vector{state::overrideWith(directCallPeerConversationSourceProvider, [this](state::Ref&) {
            return DirectCallPeerConversationSource{repository.find(), repository.list()};
        })}};

    const Contact mine = contact(me, QStringLiteral("Eu"));

    // Listens to the lookup for `r` until the settled state, which it returns.
    DirectCallPeerIdentityLookupState settled(const DirectCallPeerIdentityRequest& r) {
        // The subscription is held through the pump and the final read. The state is returned by
        // value, so it is already copied when the subscription goes away.
        const state::Subscription listening = scope.listen(
            directCallPeerIdentityProvider(r),
            [](const std::optional<DirectCallPeerIdentityLookupState>&, const DirectCallPeerIdentityLookupState&) {});
        clock.pump();
        return scope.read(directCallPeerIdentityProvider(r));
    }
    // The default owner matches both the signed-in user and `session`; pass another to make the
    // history belong to a different sign-in. The fields are set before the invalidation so that
    // the provider rebuilds from the new values.
    void openHistory(QList<ConversationSummary> conversations, auth::StoredAuthenticatedSession owner = {me, 3}) {
        history.identity = owner;
        history.conversations = std::move(conversations);
        process.invalidate(directCallPeerHistoryViewProvider);
    }
};

TEST_F(DirectCallPeerIdentityProviderTest, WithoutACallIdItLoadsThenSettlesFromTheListing) {
    repository.active = QList<ConversationSummary>{summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))})};
    const state::Subscription listening = scope.listen(
        directCallPeerIdentityProvider(request()),
        [](const std::optional<DirectCallPeerIdentityLookupState>&, const DirectCallPeerIdentityLookupState&) {});
    // Read before the first pump, the state is the default one, which stands for loading. It
    // becomes settled only once the clock has run the listing.
    EXPECT_EQ(scope.read(directCallPeerIdentityProvider(request())), DirectCallPeerIdentityLookupState{});
    clock.pump();
    EXPECT_EQ(scope.read(directCallPeerIdentityProvider(request())),
              (DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Ana"), peer)}));
    EXPECT_TRUE(repository.found.empty());
}

TEST_F(DirectCallPeerIdentityProviderTest, AnArchivedMatchInTheLocalHistoryIsFoundInTheArchivedScope) {
    const QString callId = QStringLiteral("dddddddddddddddddddddddd");
    // The first two entries each lack one of the two people and must be passed over. The third is
    // flagged as archived, and that flag decides the scope of the find.
    openHistory({
        summary(QStringLiteral("without-peer"), {mine, contact(stranger, QStringLiteral("Caio"))}),
        summary(QStringLiteral("without-me"), {contact(stranger, QStringLiteral("Caio")), contact(peer, QStringLiteral("Ana?"))}),
        summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))}, ConversationType::direct, true),
    });
    repository.archived = QList<ConversationSummary>{
        summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana Arquivada"))}, ConversationType::direct, true)};
    // The history calls the peer "Ana" and the repository "Ana Arquivada". The result has the
    // second name, so the history only points to the conversation and the repository supplies the
    // identity.
    EXPECT_EQ(settled(request(callId)),
              (DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Ana Arquivada"), peer)}));
    ASSERT_EQ(repository.found.size(), 1u);
    EXPECT_EQ(repository.found[0], std::make_pair(QStringLiteral("d"), ConversationListScope::archived));
    EXPECT_TRUE(repository.listed.empty()) << "a match in the local history is not looked up again by listing";

    // The match's own find decides, even when it finds nothing: no listing then either.
    repository.archived = QList<ConversationSummary>{};
    // Cleared so that the next size check counts the second lookup alone. `listed` is left as it
    // is, so its last check covers both lookups.
    repository.found.clear();
    // This entry isn't flagged as archived, so the find goes to the active scope, which is empty
    // here, and the lookup settles with nothing.
    openHistory({summary(QStringLiteral("e"), {mine, contact(peer, QStringLiteral("Ana"))})});
    EXPECT_EQ(settled(request(callId)), (DirectCallPeerIdentityLookupState{false, std::nullopt}));
    ASSERT_EQ(repository.found.size(), 1u);
    EXPECT_EQ(repository.found[0], std::make_pair(QStringLiteral("e"), ConversationListScope::active));
    EXPECT_TRUE(repository.listed.empty());
}

TEST_F(DirectCallPeerIdentityProviderTest, AHistoryOfAnotherSignInOrWithoutAMatchFallsBackToTheListing) {
    const QString callId = QStringLiteral("dddddddddddddddddddddddd");
    repository.active = QList<ConversationSummary>{summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))})};
    // The first owner is the same user under an older generation, the second another user with the
    // same generation. Both parts have to agree before a history is used.
    for (const auth::StoredAuthenticatedSession& owner :
         {auth::StoredAuthenticatedSession{me, 2}, auth::StoredAuthenticatedSession{stranger, 3}}) {
        SCOPED_TRACE(owner.generation);
        repository.listed.clear();
        // The history does hold a fitting conversation, under the name "Ana local". Only its owner
        // rules it out, and the plain "Ana" in the result shows that the listing answered.
        openHistory({summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana local"))})}, owner);
        EXPECT_EQ(settled(request(callId)),
                  (DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Ana"), peer)}));
        EXPECT_TRUE(repository.found.empty());
        EXPECT_EQ(repository.listed, std::vector{ConversationListScope::active});
    }
}

TEST_F(DirectCallPeerIdentityProviderTest, ALookupIsMadeAgainWhenTheHistorysMatchChangesAndOnlyThen) {
    const QString callId = QStringLiteral("dddddddddddddddddddddddd");
    repository.active = QList<ConversationSummary>{summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))})};
    const state::Subscription listening = scope.listen(
        directCallPeerIdentityProvider(request(callId)),
        [](const std::optional<DirectCallPeerIdentityLookupState>&, const DirectCallPeerIdentityLookupState&) {});
    clock.pump();
    ASSERT_EQ(repository.listed.size(), 1u) << "no history yet: the listing";
    // The controller's address serves as the identity of the lookup: the same address later means
    // the same object was kept, not an equal one built anew.
    const DirectCallPeerIdentityLookup* first = &scope.read(directCallPeerIdentityProvider(request(callId)).controller);

    // A history change that leaves the match as it was (none) keeps the lookup.
    openHistory({summary(QStringLiteral("x"), {mine, contact(stranger, QStringLiteral("Caio"))})});
    clock.pump();
    EXPECT_EQ(&scope.read(directCallPeerIdentityProvider(request(callId)).controller), first);
    EXPECT_EQ(repository.listed.size(), 1u);

    // Now the match goes from none to "d". That is a change the lookup depends on, so it runs
    // again, this time by a find instead of a listing.
    openHistory({summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))})});
    clock.pump();
    ASSERT_EQ(repository.found.size(), 1u) << "the new match is looked up";
    EXPECT_EQ(repository.found[0], std::make_pair(QStringLiteral("d"), ConversationListScope::active));
    EXPECT_EQ(scope.read(directCallPeerIdentityProvider(request(callId))),
              (DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Ana"), peer)}));
}

TEST_F(DirectCallPeerIdentityProviderTest, ARequestOfASessionThatIsNoLongerSignedInSettlesWithNothing) {
    const QString callId = QStringLiteral("dddddddddddddddddddddddd");
    // The request is for generation 3, so moving the sign-in to 4 makes it stale. The invalidation
    // that follows is what lets the container see the new value.
    auth = auth::AuthState::signedIn(me, 4);
    process.invalidate(auth::sessionAuthStateProvider);
    // The history still belongs to generation 3, as the request does, and the listing would match
    // too. With both sources able to answer, the empty result can come only from the sign-in
    // check, which stops the lookup before it asks the repository.
    openHistory({summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))})});
    repository.active = QList<ConversationSummary>{summary(QStringLiteral("d"), {mine, contact(peer, QStringLiteral("Ana"))})};
    EXPECT_EQ(settled(request(callId)), (DirectCallPeerIdentityLookupState{false, std::nullopt}));
    EXPECT_TRUE(repository.found.empty());
    EXPECT_TRUE(repository.listed.empty());
}

// The page's order of sources, over values the test hands in.
class DirectCallPeerIdentityResolverTest : public ::testing::Test {
protected:
    // Keeps the last identity it found between calls, so the order of `resolve` calls within a
    // test matters. Each test gets a fresh fixture and so starts with nothing kept.
    DirectCallPeerIdentityResolver resolver;
    std::optional<Contact> unlisted;
    // While unset, the lookup answers with the default state, which means still loading.
    std::optional<DirectCallPeerIdentityLookupState> lookupState;
    std::vector<DirectCallPeerIdentityRequest> asked;

    // The callbacks read the fixture's fields when they are called, so a `Sources` built earlier
    // follows later changes to `unlisted` and `lookupState`. The session, the peer and the open
    // conversations are fixed when it is built.
    DirectCallPeerIdentityResolver::Sources sources(QList<Conversation> open = {}) {
        DirectCallPeerIdentityResolver::Sources s;
        s.session = session;
        s.peerUserId = peer;
        s.openConversations = std::move(open);
        // Answers only for the contact's own id, so asking about another peer finds nothing even
        // while `unlisted` is set.
        s.unlistedDirectPeer = [this](const QString& id) -> std::optional<Contact> {
            return unlisted && unlisted->id == id ? unlisted : std::nullopt;
        };
        s.lookup = [this](const DirectCallPeerIdentityRequest& r) {
            asked.push_back(r);
            return lookupState.value_or(DirectCallPeerIdentityLookupState{});
        };
        return s;
    }
};

TEST_F(DirectCallPeerIdentityResolverTest, TakesTheOpenListThenTheUnlistedPeerThenTheLookupThenTheCache) {
    const Contact inList = contact(peer, QStringLiteral("Ana da lista"));
    // The group comes first and contains the peer under another name, so the resolver has to skip
    // it to reach the direct conversation.
    const QList<Conversation> open{
        conversation(QStringLiteral("g"), {contact(peer, QStringLiteral("Ana do grupo"))}, ConversationType::group),
        conversation(QStringLiteral("d"), {contact(me, QStringLiteral("Eu")), inList}),
    };
    unlisted = contact(peer, QStringLiteral("Ana fora da lista"));
    lookupState = DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Ana do servidor"), peer)};

    EXPECT_EQ(resolver.resolve(sources(open)), DirectCallPeerIdentity::fromContact(inList));
    EXPECT_TRUE(asked.empty()) << "no lookup while the open list knows the peer";
    // The identity from the open list is already kept by now, yet the unlisted peer wins: a source
    // that can answer goes ahead of the kept identity.
    EXPECT_EQ(resolver.resolve(sources()).displayName(), QStringLiteral("Ana fora da lista"));
    unlisted.reset();
    EXPECT_EQ(resolver.resolve(sources()).displayName(), QStringLiteral("Ana do servidor"));
    // One request after three calls: the first two were answered by earlier sources without
    // starting a lookup.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], request()) << "the lookup without call id";

    // The lookup for someone else, or nothing at all: the last identity found is kept.
    lookupState = DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Caio"), stranger)};
    EXPECT_EQ(resolver.resolve(sources()).displayName(), QStringLiteral("Ana do servidor"));
    lookupState.reset();
    EXPECT_EQ(resolver.resolve(sources()).displayName(), QStringLiteral("Ana do servidor"));
}

TEST_F(DirectCallPeerIdentityResolverTest, TheCacheIsDroppedWhenThePeerOrTheSessionChanges) {
    unlisted = contact(peer, QStringLiteral("Ana"));
    // Fills the cache. With the source removed afterwards, a name in a later result could come
    // only from there.
    ASSERT_TRUE(resolver.resolve(sources()).hasName());
    unlisted.reset();

    DirectCallPeerIdentityResolver::Sources otherPeer = sources();
    otherPeer.peerUserId = stranger;
    EXPECT_EQ(resolver.resolve(otherPeer), DirectCallPeerIdentity::fallback(stranger));
    // Asking for the first peer again gives the placeholder, because the change of peer discarded
    // the identity instead of setting it aside.
    EXPECT_EQ(resolver.resolve(sources()), DirectCallPeerIdentity::fallback(peer)) << "and not brought back";

    // The cache has to be filled again, since the change of peer emptied it.
    unlisted = contact(peer, QStringLiteral("Ana"));
    ASSERT_TRUE(resolver.resolve(sources()).hasName());
    unlisted.reset();
    DirectCallPeerIdentityResolver::Sources otherSession = sources();
    // The user is the same and only the generation differs, which is enough to discard the kept
    // identity. The peer hasn't changed, so the fallback has the same id as before.
    otherSession.session = auth::AuthenticatedSessionIdentity{me, 4};
    EXPECT_EQ(resolver.resolve(otherSession), DirectCallPeerIdentity::fallback(peer));
}

TEST_F(DirectCallPeerIdentityResolverTest, WithALookupCallIdOnlyTheSettledLookupForThePeerCountsAndNothingIsCached) {
    const QString callId = QStringLiteral("dddddddddddddddddddddddd");
    unlisted = contact(peer, QStringLiteral("Ana fora da lista"));
    // Both the open list and the unlisted peer could name the peer here. A call id puts them out
    // of play, so the result stays the fallback until the lookup has settled.
    DirectCallPeerIdentityResolver::Sources callee = sources(
        {conversation(QStringLiteral("d"), {contact(me, QStringLiteral("Eu")), contact(peer, QStringLiteral("Ana"))})});
    callee.lookupCallId = callId;

    EXPECT_EQ(resolver.resolve(callee), DirectCallPeerIdentity::fallback(peer)) << "still loading";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], request(callId));
    lookupState = DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Caio"), stranger)};
    EXPECT_EQ(resolver.resolve(callee), DirectCallPeerIdentity::fallback(peer)) << "an answer about someone else";
    // The identity is the right one, but the leading `true` marks the state as loading, and that
    // alone keeps it from being used.
    lookupState = DirectCallPeerIdentityLookupState{true, DirectCallPeerIdentity(QStringLiteral("Ana"), peer)};
    EXPECT_EQ(resolver.resolve(callee), DirectCallPeerIdentity::fallback(peer)) << "not settled yet";
    lookupState = DirectCallPeerIdentityLookupState{false, DirectCallPeerIdentity(QStringLiteral("Ana"), peer)};
    EXPECT_EQ(resolver.resolve(callee).displayName(), QStringLiteral("Ana"));

    // Without the call id and with no source left, nothing of the callee's lookup was kept.
    unlisted.reset();
    lookupState.reset();
    // The callee's lookup gave "Ana" just before. Getting the fallback here shows that this answer
    // was used without being stored.
    EXPECT_EQ(resolver.resolve(sources()), DirectCallPeerIdentity::fallback(peer));
}

TEST_F(DirectCallPeerIdentityResolverTest, WithoutAPeerOrASignedInUserItIsTheFallback) {
    // A usable source is in place throughout, so each fallback below comes from the missing
    // session or peer and not from a lack of data.
    unlisted = contact(peer, QStringLiteral("Ana"));
    DirectCallPeerIdentityResolver::Sources noSession = sources();
    noSession.session.reset();
    // Without a session the peer's id is still known, and the fallback keeps it.
    EXPECT_EQ(resolver.resolve(noSession), DirectCallPeerIdentity::fallback(peer));
    DirectCallPeerIdentityResolver::Sources noPeer = sources();
    noPeer.peerUserId.reset();
    EXPECT_EQ(resolver.resolve(noPeer), DirectCallPeerIdentity::fallback());
    // An empty id is treated like a missing one: the result is the fallback without an id, and no
    // lookup is started for it.
    noPeer.peerUserId = QString();
    EXPECT_EQ(resolver.resolve(noPeer), DirectCallPeerIdentity::fallback());
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace trivalo::calls
