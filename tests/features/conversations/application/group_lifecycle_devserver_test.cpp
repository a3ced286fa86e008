// Three people's apps against the development backend, each with its own process scope, history
// and signed-in session, as the app holds them: a group made by one of them is followed by every
// open group screen of all three, as each of its changes arrives once; clearing the group's
// history and deleting direct conversations act after the dialog's yes.

#include "api_mode_session_fixture.h"
#include "core/async/clock.h"
#include "core/navigation/messenger.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/group_creation_controller.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "features/conversations/presentation/conversation_confirmations.h"
#include "root/conversation_lifecycle_wiring.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// Every state a controller publishes, from the one it held when the recording began.
template <class C>
struct Publications {
    using State = std::decay_t<decltype(std::declval<C&>().state())>;

    // Index 0 is the state found at the start, not a publication, so count() leaves it out and
    // turns() compares from index 1.
    explicit Publications(C& controller) : states{controller.state()} {
        // The guard is the connection's context: it is declared after states and so destroyed
        // first, which ends the recording before the vector goes. The lambda holds this, so the
        // object has to stay where it was built.
        QObject::connect(&controller, &state::ControllerBase::stateChanged, &guard,
                         [this, &controller] { states.push_back(controller.state()); });
    }

    // How many publications turned `holds` from false to true: a change taken up once turns it
    // exactly once.
    int turns(const std::function<bool(const State&)>& holds) const {
        // For example, false, true, true, false, true gives 2: the steps into index 1 and index 4.
        // A condition that already held at index 0 adds nothing until it has been false once.
        int count = 0;
        for (std::size_t i = 1; i < states.size(); ++i) count += holds(states[i]) && !holds(states[i - 1]) ? 1 : 0;
        return count;
    }
    std::size_t count() const { return states.size() - 1; }

    std::vector<State> states;
    QObject guard;
};

// One person's app, signed in: the process's container in API mode over the person's token (the
// realtime connection, the history in a folder of its own) and the session scope, with the
// conversation list watched as the home screen watches it.
class GroupClient {
public:
    GroupClient(DevServer& server, SeededUser who) : user(std::move(who)) {
        // Reads user, folder and appFolders, which are initialised before this body runs; who has
        // been moved from by now.
        std::vector<state::Override> overrides =
            testing::apiModeAppOverrides(server, user.accessToken, folder, appFolders);
        // Reads the auth member each time the provider is evaluated, so a new value is seen only
        // after the provider is invalidated.
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        // The stored session comes first because its generation goes into both the auth state and
        // the identity the scope follows; the two must agree.
        const auth::StoredAuthenticatedSession stored =
            waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(user.id));
        auth = auth::AuthState::signedIn(user.id, stored.generation);
        // Drops the signed-out value the provider may already have computed, before the scope
        // follows the new identity.
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{user.id, stored.generation});
        // session() dereferences the scope's container, so it is used only from here on, after
        // follow().
        held.push_back(session().listen(conversationsProvider, [](const auto&, const auto&) {}));
        // What the root starts in every signed-in session: the direct conversations' lifecycle
        // and the history's passes on realtime events.
        lifecycle = root::startConversationLifecycle(session());
    }

    // Takes things down in the reverse of how they were built: the lifecycle and the watches use
    // the session's container, which goes with the scope, and the scope came from the process's
    // container. After this, header and members must not be used.
    ~GroupClient() {
        lifecycle.reset();
        held.clear();
        if (scope) scope->close();
        container.reset();
    }

    // The reference is good only while the scope is open.
    state::ProviderContainer& session() { return *scope->container(); }
    ConversationsController& list() { return session().read(conversationsProvider.controller); }

    // Returns a copy, so the caller's conversation survives later changes of the list. An id the
    // list doesn't hold gives nullopt, which the tests also use to see that a conversation is
    // gone.
    std::optional<Conversation> listed(const QString& id) {
        for (const Conversation& c : list().state().conversations) {
            if (c.id == id) return c;
        }
        return std::nullopt;
    }

    // False, not an error, while the conversation or its last message is still missing, so it can
    // be polled before anything has arrived.
    bool lastMessageIs(const QString& id, const QString& content) {
        const std::optional<Conversation> conversation = listed(id);
        return conversation && conversation->lastMessage && conversation->lastMessage->content() == content;
    }

    // Asks the process's container, where the connection lives, not the session's.
    bool connected() { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }

    // Opens the group's chat as its screen does: the header and the members, kept watched.
    void openGroup(const Conversation& group) {
        // The watches are taken before the controller pointers and kept in held, so the
        // controllers stay in use for as long as the pointers are. Listening and reading must name
        // the same group, or the pointer would belong to a controller nobody watches.
        held.push_back(session().listen(groupChatHeaderControllerProvider(group), [](const auto&, const auto&) {}));
        held.push_back(session().listen(groupMembersControllerProvider(group.id), [](const auto&, const auto&) {}));
        header = &session().read(groupChatHeaderControllerProvider(group).controller);
        members = &session().read(groupMembersControllerProvider(group.id).controller);
        // Recording starts at the end of opening, so a change has to come after openGroup() to be
        // counted. Opening again replaces both recordings.
        headerPublications = std::make_unique<Publications<GroupChatHeaderController>>(*header);
        memberPublications = std::make_unique<Publications<GroupMembersController>>(*members);
    }

    // A screen of this person's app asking through its own dialogs, which answer yes.
    ConversationScreenContext screenAnsweringYes() {
        // openChanged also fires when the dialog closes; the open() check keeps the answer and the
        // count to the openings. Call this once per client, as a second call would connect the
        // handlers again.
        QObject::connect(&deleteDialog, &DeleteDirectConversationsDialogModel::openChanged, &deleteDialog, [this] {
            if (deleteDialog.open()) {
                ++dialogsShown;
                deleteDialog.answer(true);
            }
        });
        QObject::connect(&clearDialog, &ClearGroupHistoryDialogModel::openChanged, &clearDialog, [this] {
            if (clearDialog.open()) {
                ++dialogsShown;
                clearDialog.answer(true);
            }
        });
        // Holds plain pointers into this client, so the context must not outlive it.
        return ConversationScreenContext{container.get(), &screen, &messenger, &deleteDialog, &clearDialog};
    }

    SeededUser user;
    // The folders and the auth state are declared before the container built over them, so they
    // also outlive it when members are destroyed.
    testing::KeyringHistoryFolder folder;
    QTemporaryDir appFolders;
    auth::AuthState auth = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    // Keeps the watches of the list, of the opened group and of whatever a test adds; dropping one
    // here stops that watching.
    std::vector<state::Subscription> held;
    auth::GateServiceLease lifecycle;

    // Null until openGroup(); memberOf() and the waits on open screens dereference these without a
    // check.
    GroupChatHeaderController* header = nullptr;
    GroupMembersController* members = nullptr;
    std::unique_ptr<Publications<GroupChatHeaderController>> headerPublications;
    std::unique_ptr<Publications<GroupMembersController>> memberPublications;

    QObject screen;
    navigation::Messenger messenger{async::systemClock()};
    DeleteDirectConversationsDialogModel deleteDialog;
    ClearGroupHistoryDialogModel clearDialog;
    // Counts openings of both dialogs together.
    int dialogsShown = 0;
};

class GroupLifecycleDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = std::make_unique<GroupClient>(server, server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana Lima"}}));
        bia = std::make_unique<GroupClient>(server, server.seedUser(QStringLiteral("bia"), {{"displayName", "Bia Reis"}}));
        caio = std::make_unique<GroupClient>(server, server.seedUser(QStringLiteral("caio"), {{"displayName", "Caio Souza"}}));
        // The tests count events as they arrive, so nothing begins until all three are connected;
        // on a timeout the server's last output explains the failure.
        ASSERT_TRUE(waitUntil([&] { return ana->connected() && bia->connected() && caio->connected(); }))
            << server.stderrTail().toStdString();
    }

    // The apps close while the server is still up, as the server is a member and is destroyed only
    // after TearDown.
    void TearDown() override {
        caio.reset();
        bia.reset();
        ana.reset();
    }

    // Looks in the member list that this client's screen has loaded, not on the server. Callers
    // dereference the result at once, so the list must already hold that person.
    static std::optional<GroupMember> memberOf(const GroupClient& client, const QString& userId) {
        const QList<GroupMember>& items = client.members->state().items;
        const auto it = std::find_if(items.begin(), items.end(), [&](const GroupMember& m) { return m.userId == userId; });
        return it == items.end() ? std::nullopt : std::optional<GroupMember>(*it);
    }

    // The clientId is made from the content: "vamos?" goes out as "vamos?-client". Sending the
    // same text twice would therefore repeat the clientId. A refused message fails the test
    // without stopping it and gives an empty id.
    QString send(const GroupClient& from, const QString& conversationId, const QString& content) {
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversationId.toStdString()},
                                              {"clientId", (content + QStringLiteral("-client")).toStdString()},
                                              {"content", content.toStdString()}},
                                         from.user.accessToken);
        EXPECT_EQ(sent.status, 201) << sent.body.dump();
        return sent.status == 201 ? QString::fromStdString(sent.body.at("id").get<std::string>()) : QString();
    }

    // What the server answers `client` for a path of the API.
    Json serverRead(const GroupClient& client, const QString& path) {
        // A status other than 200 is recorded as a failure but the body is still returned, so a
        // caller's at() may then throw on a missing key.
        const auto read = server.control("GET", QStringLiteral("/api/v1") + path, nullptr, client.user.accessToken);
        EXPECT_EQ(read.status, 200) << read.body.dump();
        return read.body;
    }

    // Asks the server afresh instead of the app's list, so a test can tell a deletion on the
    // server from one that only the app shows. It reads a single response and follows no cursor.
    QStringList serverListIds(const GroupClient& client) {
        QStringList ids;
        const Json listed = serverRead(client, QStringLiteral("/conversations"));
        for (const auto& item : listed.at("items")) {
            ids << QString::fromStdString(item.at("id").get<std::string>());
        }
        return ids;
    }

    QString directWith(const GroupClient& from, const GroupClient& to) {
        const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                           Json{{"recipientId", to.user.id.toStdString()}}, from.user.accessToken);
        // Accepts any status below 300, so the caller does not depend on whether the conversation
        // was made by this call.
        EXPECT_LT(direct.status, 300) << direct.body.dump();
        return QString::fromStdString(direct.body.at("id").get<std::string>());
    }

    std::string diagnostics() const { return server.stderrTail().toStdString(); }

    // Declared before the clients so that it is destroyed after them.
    DevServer server;
    std::unique_ptr<GroupClient> ana, bia, caio;
};

TEST_F(GroupLifecycleDevServerTest, AGroupFromCreationToClearingItsHistoryFollowedByEveryOpenScreen) {
    // Ana chooses Bia and Caio from the directory, names the group and lands in its chat.
    ana->held.push_back(ana->session().listen(groupCreationControllerProvider, [](const auto&, const auto&) {}));
    GroupCreationController& creation = ana->session().read(groupCreationControllerProvider.controller);
    // Each contact is picked from the results of a finished search; the id is compared because a
    // search may return others too.
    for (const GroupClient* other : {bia.get(), caio.get()}) {
        waitForTask(creation.search(other->user.username));
        const QList<Contact>& results = creation.state().results;
        const auto found = std::find_if(results.begin(), results.end(), [&](const Contact& c) { return c.id == other->user.id; });
        ASSERT_NE(found, results.end()) << other->user.username.toStdString() << diagnostics();
        creation.toggle(*found);
    }
    creation.setName(QStringLiteral("Viagem"));
    ASSERT_TRUE(creation.state().canSubmit());
    const std::optional<GroupConversationDetails> created = waitForTask(creation.submit());
    ASSERT_TRUE(created.has_value()) << creation.state().error.value_or(QString()).toStdString() << diagnostics();
    // Ana and the two she chose.
    EXPECT_EQ(created->memberCount, 3);
    EXPECT_EQ(created->currentUserRole, GroupConversationRole::owner);
    const QString groupId = created->id;
    EXPECT_EQ(ana->list().groupDetailsById().value(groupId), *created) << "the chat opens on the list's own group";
    // Serves as a marker: once this text is the last message in a person's list, the group is
    // listed there and can be dereferenced and opened.
    send(*bia, groupId, QStringLiteral("vamos?"));
    for (GroupClient* client : {ana.get(), bia.get(), caio.get()}) {
        ASSERT_TRUE(waitUntil([&] { return client->lastMessageIs(groupId, QStringLiteral("vamos?")); }))
            << client->user.username.toStdString() << diagnostics();
        // All three screens open before the first change, so each recording starts with Bia not
        // yet an admin and Caio still a member.
        client->openGroup(*client->listed(groupId));
        waitForTask(client->members->load(true));
        ASSERT_TRUE(waitUntil([&] { return client->members->state().items.size() == 3; })) << diagnostics();
    }

    // Ana makes Bia an admin and removes Caio from the group's details; every open screen of the
    // three follows each change once.
    ana->held.push_back(ana->session().listen(groupDetailsControllerProvider(groupId), [](const auto&, const auto&) {}));
    GroupDetailsController& details = ana->session().read(groupDetailsControllerProvider(groupId).controller);
    waitForTask(details.load());
    // The details must be loaded first; setRole() and removeMember() below go through this
    // controller.
    ASSERT_TRUE(details.state().canManageRoles()) << details.state().error.value_or(QString()).toStdString();
    ASSERT_TRUE(waitForTask(details.setRole(*memberOf(*ana, bia->user.id), AssignableGroupRole::admin)))
        << details.state().error.value_or(QString()).toStdString();
    // The same condition is used for waiting now and for counting turns later, so both speak of
    // one change.
    const auto biaIsAdmin = [&](const GroupMembersState& state) {
        return std::any_of(state.items.begin(), state.items.end(), [&](const GroupMember& m) {
            return m.userId == bia->user.id && m.role == GroupConversationRole::admin;
        });
    };
    for (GroupClient* client : {ana.get(), bia.get(), caio.get()}) {
        ASSERT_TRUE(waitUntil([&] { return biaIsAdmin(client->members->state()); }))
            << client->user.username.toStdString() << diagnostics();
    }
    // Bia's own role is held in her list's group details, apart from the member list checked
    // above, and has to follow too.
    EXPECT_EQ(bia->list().groupDetailsById().value(groupId).currentUserRole, GroupConversationRole::admin);

    ASSERT_TRUE(waitForTask(details.removeMember(*memberOf(*ana, caio->user.id))))
        << details.state().error.value_or(QString()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return caio->header->state().removed; })) << diagnostics();
    // An empty list would satisfy none_of, so a list being emptied and read again would pass as
    // "Caio left" and add a false turn.
    const auto withoutCaio = [&](const GroupMembersState& state) {
        return !state.items.isEmpty() && std::none_of(state.items.begin(), state.items.end(), [&](const GroupMember& m) {
            return m.userId == caio->user.id;
        });
    };
    for (GroupClient* client : {ana.get(), bia.get()}) {
        // The member list and the header are separate controllers, so the wait asks for both: no
        // Caio among the members, and a count gone from 3 to 2.
        ASSERT_TRUE(waitUntil([&] {
            return withoutCaio(client->members->state()) && client->header->state().conversation.memberCount == 2;
        })) << client->user.username.toStdString() << diagnostics();
        EXPECT_FALSE(client->header->state().removed);
    }
    EXPECT_EQ(details.state().details->memberCount, 2);
    // A later change reaches both screens after everything sent before it: then count.
    ASSERT_TRUE(waitForTask(details.updateMetadata(QStringLiteral("Viagem de verão"), QString())))
        << details.state().error.value_or(QString()).toStdString();
    for (GroupClient* client : {ana.get(), bia.get()}) {
        ASSERT_TRUE(waitUntil([&] { return client->header->state().conversation.title == QStringLiteral("Viagem de verão"); }))
            << client->user.username.toStdString() << diagnostics();
    }
    // Caio is included because he was still in the group when Bia's role changed. Only his header
    // may turn to removed.
    for (GroupClient* client : {ana.get(), bia.get(), caio.get()}) {
        SCOPED_TRACE(client->user.username.toStdString());
        EXPECT_EQ(client->memberPublications->turns(biaIsAdmin), 1);
        EXPECT_EQ(client->headerPublications->turns([](const GroupChatHeaderState& s) { return s.removed; }),
                  client == caio.get() ? 1 : 0);
    }
    // Caio is left out, as these are the screens of those who stayed. Counts of 3, 2, 2 make one
    // turn; 3, 2, 3, 2 would make two and fail.
    for (GroupClient* client : {ana.get(), bia.get()}) {
        SCOPED_TRACE(client->user.username.toStdString());
        EXPECT_EQ(client->memberPublications->turns(withoutCaio), 1);
        EXPECT_EQ(client->headerPublications->turns(
                      [](const GroupChatHeaderState& s) { return s.conversation.memberCount == 2; }),
                  1);
    }

    // A delivery that comes again is passed over, even where taking it again would change what
    // Bia sees: Zé joins, leaves, and the news of his joining arrives a second time.
    const QString ze = QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0");
    // Starts from the group as the server gives it to Bia, so the events made by hand carry its
    // real fields.
    Json snapshot = serverRead(*bia, QStringLiteral("/conversations/%1/group").arg(groupId));
    // Changes the shared snapshot and then copies it into the event. Each event so keeps its own
    // count and time: joined still says 3 after left has set the snapshot to 2.
    const auto event = [&](const char* eventId, std::int64_t memberCount, Json data) {
        const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        snapshot["memberCount"] = memberCount;
        snapshot["updatedAt"] = now;
        data["group"] = snapshot;
        return Json{{"eventId", eventId},
                    {"conversationId", groupId.toStdString()},
                    {"actorUserId", ana->user.id.toStdString()},
                    {"occurredAt", now},
                    {"data", data}};
    };
    const auto shows = [&](const GroupMembersState& state) {
        return std::any_of(state.items.begin(), state.items.end(), [&](const GroupMember& m) { return m.userId == ze; });
    };
    // Kept whole so the very same event, with its id and time, can be sent twice. The joinedAt
    // value is read before event() runs, so it is the snapshot's earlier updatedAt, not the time
    // of the event.
    const Json joined = event("e0e0e0e0e0e0e0e0e0e0e0e0", 3,
                              {{"members", Json::array({{{"userId", ze.toStdString()},
                                                          {"displayName", "Zé"},
                                                          {"avatarUrl", nullptr},
                                                          {"role", "member"},
                                                          {"joinedAt", snapshot.at("updatedAt")}}})}});
    // Zé is never added on the server, so his showing up on Bia's screen can come only from this
    // event.
    ASSERT_EQ(server.emitTo(bia->user.id, QStringLiteral("group:members_added"), joined), 1);
    ASSERT_TRUE(waitUntil([&] { return shows(bia->members->state()); })) << diagnostics();
    const Json left = event("e1e1e1e1e1e1e1e1e1e1e1e1", 2,
                            {{"removed", false}, {"voluntary", true}, {"memberCount", 2}, {"removedUserId", ze.toStdString()}});
    ASSERT_EQ(server.emitTo(bia->user.id, QStringLiteral("group:member_removed"), left), 1);
    ASSERT_TRUE(waitUntil([&] { return !shows(bia->members->state()); })) << diagnostics();
    // Lets publications still on their way arrive before the counts are taken; a late one would
    // otherwise be blamed on the repeat.
    trivalo::testing::pumpTurns(50);
    const std::size_t membersSeen = bia->memberPublications->count();
    const std::size_t headerSeen = bia->headerPublications->count();
    // Taken up again, this would bring Zé back and raise the count to 3, although he has left.
    ASSERT_EQ(server.emitTo(bia->user.id, QStringLiteral("group:members_added"), joined), 1);
    // Events arrive in order: once the next one shows, the repeat has been passed over.
    Json renamed = event("e2e2e2e2e2e2e2e2e2e2e2e2", 2, Json::object());
    // Only the name differs from what the header shows, and the event carries no members, so it
    // should publish once in the header and not at all in the member list.
    renamed["data"]["group"]["name"] = "Viagem 2030";
    ASSERT_EQ(server.emitTo(bia->user.id, QStringLiteral("group:updated"), renamed), 1);
    ASSERT_TRUE(waitUntil([&] { return bia->header->state().conversation.title == QStringLiteral("Viagem 2030"); }))
        << diagnostics();
    trivalo::testing::pumpTurns(50);
    EXPECT_FALSE(shows(bia->members->state()));
    EXPECT_EQ(bia->memberPublications->count(), membersSeen);
    // The one extra publication is the new name. A header that had also taken the repeat would
    // have published more.
    EXPECT_EQ(bia->headerPublications->count(), headerSeen + 1);
    EXPECT_EQ(bia->list().groupDetailsById().value(groupId).memberCount, 2);

    // Ana clears the group's history for herself, after saying yes, and stays in it.
    const ConversationScreenContext screen = ana->screenAnsweringYes();
    const Conversation group = *ana->listed(groupId);
    EXPECT_TRUE(waitForTask(confirmClearGroupHistory(screen, group)));
    // One question for one clearing.
    EXPECT_EQ(ana->dialogsShown, 1);
    // The clearing is Ana's alone: her messages are empty on the server while Bia still gets the
    // one message sent, "vamos?".
    EXPECT_TRUE(serverRead(*ana, QStringLiteral("/conversations/%1/messages").arg(groupId)).at("items").empty());
    EXPECT_EQ(serverRead(*bia, QStringLiteral("/conversations/%1/messages").arg(groupId)).at("items").size(), 1u);
    // The checks below expect that nothing happened, so a removal still on its way is given time
    // to show first.
    trivalo::testing::pumpTurns(50);
    EXPECT_TRUE(ana->listed(groupId).has_value());
    EXPECT_FALSE(ana->list().isGroupRemoved(groupId));
    EXPECT_FALSE(ana->header->state().removed);
}

TEST_F(GroupLifecycleDevServerTest, TwoDirectConversationsDeletedAfterTheDialogsYes) {
    const QString withBia = directWith(*ana, *bia);
    const QString withCaio = directWith(*ana, *caio);
    // The other person writes in each conversation, so Ana's app has news of both to take up.
    send(*bia, withBia, QStringLiteral("oi Ana"));
    send(*caio, withCaio, QStringLiteral("olá Ana"));
    // Both must be listed first; otherwise the later wait for them to be gone would be met before
    // anything was deleted.
    ASSERT_TRUE(waitUntil([&] { return ana->listed(withBia) && ana->listed(withCaio); })) << diagnostics();

    // Both ids go in one call, and the result names those that were deleted, so the equality would
    // show one left out.
    const QSet<QString> removed =
        waitForTask(confirmDeleteDirectConversations(ana->screenAnsweringYes(), {withBia, withCaio}));
    EXPECT_EQ(removed, (QSet<QString>{withBia, withCaio}));
    EXPECT_EQ(ana->dialogsShown, 1);
    // Checked without waiting, since the finished task has already reported the deletion; Ana's
    // own list may follow later and is polled below.
    EXPECT_FALSE(serverListIds(*ana).contains(withBia));
    EXPECT_FALSE(serverListIds(*ana).contains(withCaio));
    EXPECT_TRUE(waitUntil([&] { return !ana->listed(withBia) && !ana->listed(withCaio); })) << diagnostics();
    // Only Ana's lists lost them.
    EXPECT_TRUE(serverListIds(*bia).contains(withBia));
    EXPECT_TRUE(serverListIds(*caio).contains(withCaio));
}

// A server that answers the members page after a cursor with that same cursor again: the members
// fail with the generic text instead of reading that page for ever.
TEST_F(GroupLifecycleDevServerTest, AMembersCursorTheServerRepeatsEndsTheLoadWithTheGenericText) {
    // Twice the page size plus five leaves more to read after the first page, so there is a cursor
    // to repeat.
    const auto seeded = server.control("POST", QStringLiteral("/__dev/groups"),
                                       Json{{"ownerId", ana->user.id.toStdString()},
                                            {"memberIds", Json::array({bia->user.id.toStdString()})},
                                            {"memberCount", 2 * ConversationsController::memberPageSize + 5}});
    ASSERT_EQ(seeded.status, 201) << seeded.body.dump();
    const QString groupId = QString::fromStdString(seeded.body.at("groupId").get<std::string>());
    // Uses the app's own page size, so that this cursor is the one Bia's app receives after its
    // first page.
    const Json firstPage = serverRead(
        *bia, QStringLiteral("/conversations/%1/group/members?limit=%2").arg(groupId).arg(ConversationsController::memberPageSize));
    // Throws if there is no next page, where nextCursor is not a string.
    const std::string cursor = firstPage.at("nextCursor").get<std::string>();
    // Armed after the cursor is known and before Bia's app asks for members, so the app's first
    // page is normal and the one after it repeats.
    const auto armed = server.control("POST", QStringLiteral("/__dev/groups"),
                                      Json{{"repeatCursor", {{"groupId", groupId.toStdString()}, {"after", cursor}}}});
    ASSERT_EQ(armed.status, 200) << armed.body.dump();

    ASSERT_TRUE(waitUntil([&] { return bia->listed(groupId).has_value(); })) << diagnostics();
    bia->openGroup(*bia->listed(groupId));
    waitForTask(bia->members->load(true));
    // Exactly one page: the first load has not run into the repeated cursor yet.
    ASSERT_EQ(bia->members->state().items.size(), ConversationsController::memberPageSize);
    // Stops at the error, at the end of the members or after four loads, so the test itself ends
    // even if the controller would keep asking.
    for (int attempt = 0; attempt < 4 && !bia->members->state().error && bia->members->state().hasMore; ++attempt) {
        waitForTask(bia->members->load());
    }
    // An empty error doesn't equal the text, so leaving the loop for either of the other two
    // reasons fails here.
    EXPECT_EQ(bia->members->state().error, QStringLiteral("Não foi possível concluir esta operação. Tente novamente."));
}

}  // namespace
}  // namespace trivalo::conversations
