/*
 * Checks the group header and member controllers as their providers build them, with the
 * repository, the conversation list, the sign-in state and the user's own profile put in by
 * overrides. The process container holds the profile, and the identity-scoped session container on
 * top of it holds the rest. Each test keeps a subscription, starts loads, answers the held
 * repository reads and compares what the controller shows with what the list has kept. One test
 * renames the user after the pages are in; the other has the list count the group as removed while
 * its header is open.
 */
#include "features/conversations/application/group_chat_providers.h"

#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/group_conversation_providers.h"
#include "features/profile/application/current_profile_controller.h"

#include "core/async/completer.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"

#include "held_group_repository.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using testing::groupConversation;
using testing::HeldGroups;

GroupConversationDetails details(const QString& id, const QString& name, std::int64_t members) {
    GroupConversationDetails value;
    value.id = id;
    value.name = name;
    value.memberCount = members;
    return value;
}

// The display name is the id, so a different name in the controller's state must have come from
// somewhere else, here the own profile.
GroupMember member(const QString& id) {
    GroupMember value;
    value.userId = id;
    value.displayName = id;
    return value;
}

// The own profile as the test shows it.
class ShownProfile final : public profile::CurrentProfileController {
public:
    // The callback given to the base answers nullopt for any user, so a test sees a profile once
    // it has called show().
    ShownProfile() : CurrentProfileController([](const QString&, int64_t) { return std::nullopt; }) {}
    // The state's user and the profile's id are set from one value, so they agree, and both are
    // published in a single setState().
    void show(const QString& userId, const QString& name) {
        profile::CurrentProfileState next;
        next.userId = userId;
        profile::Profile own;
        own.id = userId;
        own.displayName = name;
        next.profile = own;
        setState(std::move(next));
    }
};

// Members keep the order of the ids, which the test relies on when it looks at items[1].
GroupMemberPage page(QStringList ids, std::optional<QString> next, bool hasMore) {
    GroupMemberPage value;
    for (const QString& id : ids) value.members.append(member(id));
    value.nextCursor = std::move(next);
    value.hasMore = hasMore;
    return value;
}

// ---- through the providers, over the conversation list -------------------------------------------

class GroupChatProvidersTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    std::shared_ptr<HeldGroups> groups = std::make_shared<HeldGroups>();
    // The history's answers to "is this conversation still available?", one per question.
    std::deque<async::Completer<std::optional<bool>>> availability;
    // Not owned. It is null until the process container builds the override below, which happens
    // when the provider is first read.
    ShownProfile* profile = nullptr;
    state::ProviderContainer process{std::vector<state::Override>{
        state::overrideWith(profile::currentProfileControllerProvider, [this](state::Ref&) {
            auto shown = std::make_unique<ShownProfile>();
            // Noted before ownership passes to the container; the pointer is good only as long as
            // the container keeps this instance.
            profile = shown.get();
            return shown;
        })}};
    // Built on process and declared below it, so it is destroyed first even without the reset in
    // TearDown.
    std::unique_ptr<state::ProviderContainer> session = std::make_unique<state::ProviderContainer>(
        process, state::ScopeKind::Identity,
        std::vector<state::Override>{
            state::overrideWithValue(auth::sessionGuardProvider, life.guard()),
            state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(QStringLiteral("me"), 1)),
            state::overrideWithValue(groupConversationRepositoryProvider,
                                     std::shared_ptr<GroupConversationRepository>(groups)),
            state::overrideWith(conversationsProvider, [this](state::Ref&) {
                // The list works on the same groups object as the overridden repository provider,
                // so reads from either side land in the same queues.
                return testing::groupListController(groups, [this](QString) { return ask(); });
            })});
    const Conversation family = groupConversation("g1", "Família");

    // With the session gone first, no list is there to act on the nullopt answers; they only let
    // the suspended ask() coroutines end.
    void TearDown() override {
        session.reset();
        while (!availability.empty()) {
            availability.front().complete(std::nullopt);
            availability.pop_front();
        }
        clock.pump();
    }
    QCoro::Task<std::optional<bool>> ask() {
        availability.emplace_back();
        // The future stays with the coroutine, so the queue entry can be popped as soon as it has
        // been answered.
        const async::Future<std::optional<bool>> answer = availability.back().future();
        co_return co_await answer;
    }
    ConversationsController& list() { return session->read(conversationsProvider.controller); }
    // Makes the family group known to the list through a history view of the same user as the
    // session guard.
    void showInHistory(std::int64_t revision) {
        ConversationSummary::Fields fields;
        fields.id = family.id;
        fields.title = family.title;
        fields.type = ConversationType::group;
        fields.members = family.members;
        LocalHistoryViewState view;
        view.identity = auth::StoredAuthenticatedSession{QStringLiteral("me"), 1};
        view.conversations = {ConversationSummary(fields)};
        view.localRevision = revision;
        list().replaceFromHistory(view);
        clock.pump();
    }
};

TEST_F(GroupChatProvidersTest, MembersArePagedThroughTheListWithTheOwnProfile) {
    (void)process.read(profile::currentProfileControllerProvider);
    // Relies on the read above, which built the override and so set the pointer.
    profile->show(QStringLiteral("me"), QStringLiteral("Eu"));
    const state::Subscription watching =
        session->listen(groupMembersControllerProvider(family.id), [](const auto&, const auto&) {});
    GroupMembersController& members = session->read(groupMembersControllerProvider(family.id).controller);
    QCoro::Task<void> first = members.load();
    clock.pump();
    // The repository names this member "me", so the "Eu" expected at index 1 can only come from
    // the profile.
    groups->members.answer(0, page({"ana", "me"}, QStringLiteral("p2"), true));
    clock.pump();
    QCoro::Task<void> second = members.load();
    clock.pump();
    groups->members.answer(1, page({"caio"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(groups->members.asked, (std::vector<std::string>{"g1 after -", "g1 after p2"}));
    // An assertion that stops the test, because items[1] is read next.
    ASSERT_EQ(members.state().items.size(), 3);
    EXPECT_EQ(members.state().items[1].displayName, QStringLiteral("Eu"));

    // Neither a load nor a pump follows, so the new name has to reach the members already shown
    // through the profile's own change.
    profile->show(QStringLiteral("me"), QStringLiteral("Eu mesmo"));
    EXPECT_EQ(members.state().items[1].displayName, QStringLiteral("Eu mesmo")) << "without a reload";
    // The controller has gathered ana, me and caio, while the list holds only the page with caio.
    EXPECT_EQ(list().memberPagesByGroupId().value("g1").members.size(), 1) << "the list keeps its last page";
}

TEST_F(GroupChatProvidersTest, TheHeaderReadsTheRepositoryWithoutTouchingTheList) {
    showInHistory(1);
    const state::Subscription watching =
        session->listen(groupChatHeaderControllerProvider(family), [](const auto&, const auto&) {});
    GroupChatHeaderController& header = session->read(groupChatHeaderControllerProvider(family).controller);
    // Nothing has been loaded yet, so this is the title of the conversation the provider was
    // given.
    EXPECT_EQ(header.state().conversation.title, QStringLiteral("Família"));
    QCoro::Task<void> load = header.load();
    clock.pump();
    ASSERT_EQ(groups->details.waiting(), 1u);
    groups->details.answer(0, details("g1", "Família Souza", 6));
    clock.pump();
    EXPECT_EQ(header.state().conversation.title, QStringLiteral("Família Souza"));
    EXPECT_EQ(header.state().conversation.memberCount, 6);
    // The header has taken the loaded title and count, yet the list's own details still lack the
    // group.
    EXPECT_FALSE(list().groupDetailsById().contains("g1"));

    ASSERT_FALSE(availability.empty());
    // Sets the two against each other: after this the list counts the group as removed, while the
    // header must not.
    availability.front().complete(false);
    availability.pop_front();
    clock.pump();
    EXPECT_TRUE(list().isGroupRemoved("g1"));
    EXPECT_FALSE(header.state().removed) << "only the realtime removal of the user counts";
}

}  // namespace
}  // namespace trivalo::conversations
