/*
 * Arranges containers as a tree of scopes and checks where each instance lives and when it goes. A
 * child is built on its parent, and a read in the child is answered by the container whose scope
 * kind matches the provider, unless the child overrides it. Closing a scope disposes its own
 * instances and closes its children first, while its parents keep theirs. A shared log of
 * creations and disposals shows both the place and the order.
 */
#include "core/state/provider_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::state {
namespace {

// A process-wide service, an identity-scoped session built on it, and a conversation-scoped
// draft built on the session. Every creation and disposal is logged.
struct Scoped {
    std::vector<std::string> log;
    // Each provider adds its own digit to the one below it: service is 1, session 11, draft 111
    // and notes 1111. A result therefore shows which sources were used. Without a scope option,
    // service is held by the process container.
    Provider<int> service{[this](Ref& ref) { return track(ref, "service"), 1; }, {"service"}};
    Provider<int> session{[this](Ref& ref) { return track(ref, "session"), ref.watch(service) + 10; },
                          {.name = "session", .scope = ScopeKind::Identity}};
    Provider<int> draft{[this](Ref& ref) { return track(ref, "draft"), ref.watch(session) + 100; },
                        {.name = "draft", .scope = ScopeKind::Conversation}};
    Provider<int> notes{[this](Ref& ref) { return track(ref, "notes"), ref.watch(draft) + 1000; },
                        {.name = "notes", .scope = ScopeKind::Conversation}};

    void track(Ref& ref, std::string name) {
        log.push_back("create " + name);
        // Written when the instance is disposed, so the log must outlive the containers. Each test
        // declares this struct first.
        ref.onDispose([this, name] { log.push_back("dispose " + name); });
    }
};

TEST(Scopes, EachProviderLivesInItsScopeAndClosesWithIt) {
    Scoped s;
    ProviderContainer process;
    ProviderContainer identity(process, ScopeKind::Identity);
    {
        ProviderContainer conversation(identity, ScopeKind::Conversation);
        // One read at the innermost scope creates the whole chain, each link in its own container:
        // 1000 + 100 + 10 + 1.
        EXPECT_EQ(conversation.read(s.notes), 1111);
        EXPECT_TRUE(process.holds(s.service));
        EXPECT_TRUE(identity.holds(s.session));
        EXPECT_FALSE(conversation.holds(s.session));
        EXPECT_TRUE(conversation.holds(s.draft));
        // Drops the creation entries, so what follows holds only what closing the conversation
        // writes.
        s.log.clear();
    }
    EXPECT_EQ(s.log, (std::vector<std::string>{"dispose notes", "dispose draft"}));
    EXPECT_TRUE(identity.holds(s.session));
    EXPECT_TRUE(process.holds(s.service));

    s.log.clear();
    ProviderContainer second(identity, ScopeKind::Conversation);
    EXPECT_EQ(second.read(s.draft), 111);
    EXPECT_EQ(s.log, (std::vector<std::string>{"create draft"}));  // a fresh draft, the same session
}

TEST(Scopes, TwoOpenConversationsHaveTheirOwnInstances) {
    Scoped s;
    ProviderContainer process;
    ProviderContainer identity(process, ScopeKind::Identity);
    ProviderContainer first(identity, ScopeKind::Conversation);
    ProviderContainer second(identity, ScopeKind::Conversation, {overrideWithValue(s.draft, 7)});
    EXPECT_EQ(first.read(s.notes), 1111);
    // The overridden draft is 7, so notes becomes 7 + 1000 = 1007 here while the first
    // conversation keeps 111 + 1000.
    EXPECT_EQ(second.read(s.notes), 1007);
}

TEST(Scopes, ClosingAParentClosesItsChildrenFirst) {
    Scoped s;
    ProviderContainer process;
    // Held by pointer so that it can be destroyed before the conversation. As plain locals they
    // would go in the opposite order.
    auto identity = std::make_unique<ProviderContainer>(process, ScopeKind::Identity);
    ProviderContainer conversation(*identity, ScopeKind::Conversation);
    conversation.read(s.notes);
    s.log.clear();

    identity.reset();  // sign-out while a conversation is still open
    EXPECT_EQ(s.log, (std::vector<std::string>{"dispose notes", "dispose draft", "dispose session"}));
    // The conversation object still exists but was closed by its parent, so it has to refuse reads
    // rather than reach for a container that is gone.
    EXPECT_TRUE(conversation.isDisposed());
    EXPECT_THROW(conversation.read(s.notes), StateError);
    EXPECT_TRUE(process.holds(s.service));
}

TEST(Scopes, AProviderOutsideAnOpenScopeIsAnError) {
    Scoped s;
    ProviderContainer process;
    ProviderContainer identity(process, ScopeKind::Identity);
    // Scopes are looked up from a container towards its parents, never towards its children. The
    // process container cannot see the open identity, and no conversation is open above the
    // identity.
    EXPECT_THROW(process.read(s.session), ScopeError);
    EXPECT_THROW(identity.read(s.draft), ScopeError);
    // A child cannot be opened with the process kind under a process container.
    EXPECT_THROW(ProviderContainer(process, ScopeKind::Process), StateError);
}

// reaches() answers, without reading, whether a read here would find the provider's scope.
TEST(Scopes, AScopeReachesWhatItCouldReadAndNothingOnceClosed) {
    Scoped s;
    ProviderContainer process;
    auto identity = std::make_unique<ProviderContainer>(process, ScopeKind::Identity);
    // This container has no identity above it, but the override gives it a session of its own,
    // which makes the provider readable here.
    ProviderContainer call(process, ScopeKind::Call, {overrideWithValue(s.session, 5)});
    const struct {
        const char* where;
        ProviderContainer* container;
        const Provider<int>* provider;
        bool reached;
    } cases[] = {
        {"process, its own", &process, &s.service, true},
        {"process, an identity provider", &process, &s.session, false},
        {"identity, its own", identity.get(), &s.session, true},
        {"identity, from its parent", identity.get(), &s.service, true},
        {"identity, a conversation provider", identity.get(), &s.draft, false},
        {"call, overridden", &call, &s.session, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.container->reaches(*c.provider), c.reached) << c.where;
        // Each answer is checked against a real read, so reaches cannot drift away from what read
        // does.
        if (c.reached) {
            EXPECT_NO_THROW(c.container->read(*c.provider)) << c.where;
        } else {
            EXPECT_THROW(c.container->read(*c.provider), ScopeError) << c.where;
        }
    }
    ProviderContainer* closed = identity.get();
    // Closes the scope without destroying the object, so it can still be asked. It no longer
    // reaches even the service, although the process container that holds it is open.
    closed->dispose();
    EXPECT_FALSE(closed->reaches(s.service));
    EXPECT_FALSE(closed->reaches(s.session));
}

TEST(Scopes, AChildOverrideIsCreatedInTheChild) {
    Scoped s;
    ProviderContainer process;
    ProviderContainer call(process, ScopeKind::Call, {overrideWithValue(s.service, 5)});
    EXPECT_EQ(call.read(s.service), 5);
    // The override belongs to the child alone, so the parent still creates its own value.
    EXPECT_EQ(process.read(s.service), 1);
    EXPECT_TRUE(call.holds(s.service));
}

TEST(Scopes, ChangesInTheParentReachDependantsInTheChild) {
    Scoped s;
    ProviderContainer process;
    ProviderContainer identity(process, ScopeKind::Identity);
    ProviderContainer conversation(identity, ScopeKind::Conversation);
    conversation.read(s.draft);
    s.log.clear();
    process.invalidate(s.service);
    // One invalidation in the process container crosses two scope borders. Dependants are disposed
    // before what they watch, so a disposal callback still finds its sources alive.
    EXPECT_EQ(s.log, (std::vector<std::string>{"dispose draft", "dispose session", "dispose service"}));
}

}  // namespace
}  // namespace trivalo::state
