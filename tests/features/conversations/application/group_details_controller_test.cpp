/*
 * Tests a group's details controller at two levels. Most tests build a Rig, which joins one
 * controller to a fake source that logs each request and holds it until the test completes or
 * fails it; the shared fake clock is then pumped so that waiting coroutines resume before the
 * state is read. The last group of tests reaches the controller through provider containers
 * instead, with a ConversationsController supplying the list. In both, the usual order is to start
 * an operation, pump, inspect the pending state, settle the held request, pump again and check the
 * outcome. The wait left at the end of a test is failed and pumped too, so that its coroutine can
 * finish.
 */
#include "features/conversations/application/group_details_controller.h"

#include "held_group_repository.h"

#include "core/async/completer.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/domain/conversation_summary.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSet>

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using Role = GroupConversationRole;
using Kind = GroupConversationErrorKind;

// The text expected when a failure is not a GroupConversationException, such as the runtime_error
// made by otherError(). Group failures are compared with defaultMessage(kind) or with the message
// they carry.
const QString kGeneric = QStringLiteral("Não foi possível concluir esta operação. Tente novamente.");

// Gives updatedAt values whose order is easy to read: at(5) is 1'700'000'005'000 ms, older than
// at(10) at 1'700'000'010'000 ms. The tests rely on which instant is later, not on the date
// itself.
formatting::Instant at(int seconds) {
    return formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000 + seconds * 1000);
}

// The defaults are part of several expectations. The name "Família" marks details that did not
// change, the description "Fotos" is what the metadata cases compare with, and updated = 10 is the
// age that cached entries are measured against.
GroupConversationDetails group(Role role, std::int64_t members = 4, int updated = 10,
                               const char* name = "Família") {
    GroupConversationDetails value;
    // The same id is used for the controller in Rig, for the fake's listed set and in every
    // expected request text, so it has to change in all of them together.
    value.id = QStringLiteral("g1");
    value.name = QString::fromUtf8(name);
    value.description = QStringLiteral("Fotos");
    value.memberCount = members;
    value.currentUserRole = role;
    value.updatedAt = at(updated);
    return value;
}

GroupMember member(const char* id, Role role) {
    GroupMember value;
    value.userId = QString::fromUtf8(id);
    value.displayName = value.userId;
    value.role = role;
    return value;
}

// Carries no message of its own, so tests that fail a request with it expect defaultMessage(kind)
// as the state's error.
std::exception_ptr groupError(Kind kind) { return std::make_exception_ptr(GroupConversationException(kind)); }
std::exception_ptr otherError() { return std::make_exception_ptr(std::runtime_error("socket closed")); }

// The conversation list as the controller reaches it: each request is written down and held
// until the test answers it; the cache and the list are whatever the test puts there.
class FakeGroupList final : public GroupDetailsSource {
public:
    // One line of text per request, in the order they were made. hold() adds a line here and a
    // completer to _held together, so sent[i] describes the request that answer(i, ...) or fail(i,
    // ...) settles.
    std::vector<std::string> sent;
    std::map<QString, GroupConversationDetails> cache;
    // Together with listed this drives missingFromLoadedList(): a group counts as missing when the
    // list is loaded and lacks the id. With loaded false the answer is false whatever listed
    // holds, because a list not yet loaded proves nothing about the group.
    bool loaded = true;
    QSet<QString> listed{QStringLiteral("g1")};

    std::optional<GroupConversationDetails> cachedDetails(const QString& id) const override {
        const auto found = cache.find(id);
        if (found == cache.end()) return std::nullopt;
        return found->second;
    }
    bool missingFromLoadedList(const QString& id) const override { return loaded && !listed.contains(id); }
    // This and the other request methods reduce a call to its verb, ids and JSON body, so a test
    // can compare the whole request as one string. Changing the spacing or the verb here breaks
    // the expected texts below.
    QCoro::Task<GroupConversationDetails> getGroupDetails(QString id) override {
        return hold("GET " + id.toStdString());
    }
    QCoro::Task<void> addGroupMembers(QString id, AddGroupMembersRequest r) override {
        return holdVoid("ADD " + id.toStdString() + " " + r.toJson().dump());
    }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString id, UpdateGroupMetadataRequest r) override {
        return hold("PATCH " + id.toStdString() + " " + r.toJson().dump());
    }
    QCoro::Task<void> updateGroupMemberRole(QString id, QString userId, UpdateGroupMemberRoleRequest r) override {
        return holdVoid("ROLE " + id.toStdString() + " " + userId.toStdString() + " " + r.toJson().dump());
    }
    QCoro::Task<void> removeGroupMember(QString id, QString userId) override {
        return holdVoid("REMOVE " + id.toStdString() + " " + userId.toStdString());
    }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString id, TransferGroupOwnershipRequest r) override {
        return hold("TRANSFER " + id.toStdString() + " " + r.toJson().dump());
    }
    QCoro::Task<void> deleteEmptyGroup(QString id) override { return holdVoid("DELETE " + id.toStdString()); }

    std::size_t waiting() const { return _held.size(); }
    // The index counts requests since the Rig was made, settled ones included, so the second
    // request is index 1 even after the first was answered. An index with no request throws
    // std::out_of_range from at(). Pump the clock afterwards, before reading the state.
    void answer(std::size_t index, GroupConversationDetails value) { _held.at(index).complete(std::move(value)); }
    void fail(std::size_t index, std::exception_ptr error) { _held.at(index).completeError(std::move(error)); }
    // Passes over the requests a test already settled and fails the rest, so each waiting
    // coroutine has something to resume on. ~Rig() calls it and then pumps.
    void failUnanswered() {
        for (auto& held : _held) {
            if (!held.isCompleted()) held.completeError(otherError());
        }
    }

private:
    // The future is taken into a local before the wait, so the suspended coroutine keeps its own
    // handle and does not go back to _held. Later requests may then add completers while this one
    // is still waiting.
    QCoro::Task<GroupConversationDetails> hold(std::string what) {
        sent.push_back(std::move(what));
        _held.emplace_back();
        const async::Future<GroupConversationDetails> answer = _held.back().future();
        co_return co_await answer;
    }
    // Requests without a result wait on the same queue of completers as the others, and the
    // details given as their answer are dropped. A test can therefore settle an add, a removal or
    // a deletion with answer(index, group(...)) exactly as it settles a rename.
    QCoro::Task<void> holdVoid(std::string what) {
        QCoro::Task<GroupConversationDetails> held = hold(std::move(what));
        co_await held;
    }

    // A deque, because adding at its end leaves references to the existing completers valid.
    // Settled ones stay in place, which keeps the indexes stable; waiting() thus counts all
    // requests made so far, not just the open ones.
    std::deque<async::Completer<GroupConversationDetails>> _held;
};

using Answer = std::shared_ptr<std::optional<bool>>;
using Change = std::function<QCoro::Task<bool>(GroupDetailsController&)>;

// Stores the result of a change where the test can look at it. The optional stays empty while the
// change is waiting, and also if the task throws, so a check for false tells a finished refusal
// from a change still under way. Both parameters are taken by value and live in the coroutine's
// frame.
QCoro::Task<void> keep(QCoro::Task<bool> task, Answer out) { *out = co_await task; }

// One controller over its own fake list and session, holding `held` as its details.
struct Rig {
    async::FakeClock& clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    // Declared before list, which binds to *fake, since members are initialised in the order of
    // declaration. The controller receives the same shared pointer as its source, so what a test
    // writes to list is what the controller reads.
    std::shared_ptr<FakeGroupList> fake = std::make_shared<FakeGroupList>();
    FakeGroupList& list = *fake;
    std::unique_ptr<GroupDetailsController> controller;
    int publications = 0;
    // Keeps the started tasks until the Rig goes away. The destructor body settles and pumps them
    // before this vector is destroyed.
    std::vector<QCoro::Task<void>> running;

    // Details get into the controller by the same way as in use: they are put in the cache and
    // synchronize() takes them up. The cache is emptied afterwards, so that a later read of it
    // finds just what the test placed there.
    explicit Rig(async::FakeClock& c, std::optional<GroupConversationDetails> held = std::nullopt,
                 std::optional<QString> me = QStringLiteral("me"))
        : clock(c) {
        controller = std::make_unique<GroupDetailsController>(QStringLiteral("g1"), fake, me, life.guard());
        if (held) {
            list.cache[QStringLiteral("g1")] = *held;
            controller->synchronize();
            list.cache.clear();
        }
        // Connected after the details were taken up, so publications starts at 0 for the test
        // itself. The sender is the controller, so the connection ends when a test destroys it
        // with controller.reset().
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, [this] { ++publications; });
    }
    // Runs while all members still exist: waiting requests fail first, then the pump lets their
    // coroutines resume with the list, and the controller unless the test reset it, still alive.
    ~Rig() {
        list.failUnanswered();
        clock.pump();
    }
    const GroupDetailsState& state() const { return controller->state(); }
    // Starts the change and pumps once, which takes it as far as it can go without an answer. A
    // refused change therefore has false in the returned Answer at once, while one that sent a
    // request leaves it empty until the test settles that request and pumps again.
    Answer run(const Change& change) {
        auto out = std::make_shared<std::optional<bool>>();
        running.push_back(keep(change(*controller), out));
        clock.pump();
        return out;
    }
    void load() {
        running.push_back(controller->load());
        clock.pump();
    }
};

class GroupDetailsTest : public ::testing::Test {
protected:
    async::FakeClock clock;
};

// ---- derived values and the member rule ----------------------------------------------------------

TEST_F(GroupDetailsTest, WhatTheRoleAndTheMemberCountAllow) {
    // No controller is needed here, as the four answers follow from the details in the state
    // alone. The pairs with 255 and 256 members pin the limit: at 255 an owner or admin may still
    // add, at 256 not. Without details, leaving is the one thing allowed.
    struct Case {
        std::optional<Role> role;
        std::int64_t members;
        bool canEdit, canManageRoles, canLeave, canAddMembers;
    };
    const Case cases[] = {
        {std::nullopt, 0, false, false, true, false},
        {Role::owner, 255, true, true, false, true},
        {Role::owner, 256, true, true, false, false},
        {Role::admin, 255, true, false, true, true},
        {Role::admin, 256, true, false, true, false},
        {Role::member, 3, false, false, true, false},
    };
    for (const Case& c : cases) {
        GroupDetailsState state;
        if (c.role) state.details = group(*c.role, c.members);
        SCOPED_TRACE(::testing::Message() << "role " << (c.role ? int(*c.role) : -1) << ", " << c.members
                                          << " members");
        EXPECT_EQ(state.canEdit(), c.canEdit);
        EXPECT_EQ(state.canManageRoles(), c.canManageRoles);
        EXPECT_EQ(state.canLeave(), c.canLeave);
        EXPECT_EQ(state.canAddMembers(), c.canAddMembers);
    }
}

TEST_F(GroupDetailsTest, NobodyManagesTheOwnerOrThemselvesAndAnAdminOnlyPlainMembers) {
    // The last target is oneself as a plain member, a role that an owner or admin may manage. The
    // false in that column thus comes from the matching user id and not from the role. The order
    // must match the manages array, which is read with the same index.
    const GroupMember targets[] = {member("ana", Role::owner), member("bia", Role::admin),
                                   member("caio", Role::member), member("me", Role::member)};
    struct Case {
        std::optional<Role> role;
        bool manages[4];  // owner, admin, member, oneself
    };
    const Case cases[] = {
        {Role::owner, {false, true, true, false}},
        {Role::admin, {false, false, true, false}},
        {Role::member, {false, false, false, false}},
        {std::nullopt, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        Rig rig(clock, c.role ? std::optional(group(*c.role)) : std::nullopt);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rig.controller->canManageMember(targets[i]), c.manages[i])
                << "role " << (c.role ? int(*c.role) : -1) << " on " << targets[i].userId.toStdString();
        }
    }
}

// ---- changes: guard × outcome × disposal ---------------------------------------------------------

TEST_F(GroupDetailsTest, ARefusedChangeSendsNothingAndPublishesNothing) {
    struct Case {
        const char* name;
        std::optional<Role> role;
        std::int64_t members;
        bool busy;
        Change change;
        // These three defaults describe the ordinary situation, a known user with a live
        // controller and session, so just the rows about a missing user, disposal or an ended
        // session spell them out.
        std::optional<QString> me = QStringLiteral("me");
        bool disposed = false;
        bool sessionEnded = false;
    };
    // Changes shared by several rows. Each is acceptable under a suitable role, so in the rows
    // that use them the refusal comes from the role, member count, missing details, pending
    // change, disposal or session given in the row.
    const Change addBia = [](GroupDetailsController& c) { return c.addMembers({QStringLiteral("bia")}); };
    const Change rename = [](GroupDetailsController& c) { return c.updateMetadata(QStringLiteral("Nova"), {}); };
    const Change removeCaio = [](GroupDetailsController& c) { return c.removeMember(member("caio", Role::member)); };
    const Change leave = [](GroupDetailsController& c) { return c.leave(); };
    const Change remove = [](GroupDetailsController& c) { return c.deleteEmptyGroup(); };
    // Each row breaks one condition where it can. For example "demote oneself" passes "me" with
    // the role admin, which an owner could demote in somebody else, so the user id is the reason
    // for the refusal. "rename to spaces" gives a new description as well, showing that a blank
    // name stops the whole change.
    const Case cases[] = {
        {"add an empty list", Role::owner, 4, false, [](GroupDetailsController& c) { return c.addMembers({}); }},
        {"add at 256 members", Role::owner, 256, false, addBia},
        {"add as a member", Role::member, 4, false, addBia},
        {"add without details", std::nullopt, 0, false, addBia},
        {"add while busy", Role::owner, 4, true, addBia},
        {"rename to spaces", Role::owner, 4, false,
         [](GroupDetailsController& c) { return c.updateMetadata(QStringLiteral("   "), QStringLiteral("x")); }},
        {"rename as a member", Role::member, 4, false, rename},
        {"rename while busy", Role::admin, 4, true, rename},
        {"promote as an admin", Role::admin, 4, false,
         [](GroupDetailsController& c) { return c.setRole(member("caio", Role::member), AssignableGroupRole::admin); }},
        {"demote the owner", Role::owner, 4, false,
         [](GroupDetailsController& c) { return c.setRole(member("ana", Role::owner), AssignableGroupRole::member); }},
        {"demote oneself", Role::owner, 4, false,
         [](GroupDetailsController& c) { return c.setRole(member("me", Role::admin), AssignableGroupRole::member); }},
        {"promote while busy", Role::owner, 4, true,
         [](GroupDetailsController& c) { return c.setRole(member("caio", Role::member), AssignableGroupRole::admin); }},
        {"remove the owner", Role::admin, 4, false,
         [](GroupDetailsController& c) { return c.removeMember(member("ana", Role::owner)); }},
        {"remove an admin as an admin", Role::admin, 4, false,
         [](GroupDetailsController& c) { return c.removeMember(member("bia", Role::admin)); }},
        {"remove oneself", Role::owner, 4, false,
         [](GroupDetailsController& c) { return c.removeMember(member("me", Role::admin)); }},
        {"remove as a member", Role::member, 4, false, removeCaio},
        {"remove while busy", Role::owner, 4, true, removeCaio},
        {"hand over to oneself", Role::owner, 4, false,
         [](GroupDetailsController& c) { return c.transferOwnership(member("me", Role::owner)); }},
        {"hand over as an admin", Role::admin, 4, false,
         [](GroupDetailsController& c) { return c.transferOwnership(member("caio", Role::member)); }},
        {"leave as the owner", Role::owner, 4, false, leave},
        {"leave without knowing the user", Role::admin, 4, false, leave, std::nullopt},
        {"leave while busy", Role::admin, 4, true, leave},
        {"delete without details", std::nullopt, 0, false, remove},
        {"delete as an admin", Role::admin, 4, false, remove},
        {"delete while busy", Role::owner, 4, true, remove},
        {"remove after disposal", Role::owner, 4, false, removeCaio, QStringLiteral("me"), true},
        {"remove after the session ended", Role::owner, 4, false, removeCaio, QStringLiteral("me"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(clock, c.role ? std::optional(group(*c.role, c.members)) : std::nullopt, c.me);
        // Makes the controller busy with a rename that stays unanswered. This needs details whose
        // role may edit, so the busy rows use owner or admin; with a plain member the rename would
        // itself be refused and the controller would stay idle.
        if (c.busy) rig.run(rename);
        if (c.disposed) rig.controller->dispose();
        if (c.sessionEnded) rig.life.end();
        // The snapshots are taken after the setup, because a busy rig has already sent one PATCH
        // and published its busy state. What is compared is thus the effect of the refused change
        // alone.
        const std::vector<std::string> before = rig.list.sent;
        const GroupDetailsState state = rig.state();
        const int publications = rig.publications;
        const Answer answer = rig.run(c.change);
        // Checked with no request answered: false has to be there after the single pump in run(),
        // so a change that went on to wait would show up as an empty optional.
        EXPECT_EQ(*answer, std::optional(false));
        EXPECT_EQ(rig.list.sent, before);
        EXPECT_EQ(rig.publications, publications);
        EXPECT_EQ(rig.state(), state);
    }
}

TEST_F(GroupDetailsTest, EachChangeSendsOneRequestAndPublishesItsOutcome) {
    // Where the details shown after a success come from: the list's cache for changes whose
    // request returns nothing, the request's own answer for those returning details, or what was
    // held before, as for a deletion. The distinct names "cached", "answered" and "Família" tell
    // them apart.
    enum class Takes { cache, answer, held };
    struct Case {
        const char* name;
        Role role;
        Change change;
        std::string request;
        Takes takes;
        // Expected values of the state's removed and deleted after a success. Leaving sets the
        // first alone, deleting sets both.
        bool removes = false;
        bool deletes = false;
    };
    const Case cases[] = {
        {"add with repeats", Role::owner,
         [](GroupDetailsController& c) {
             // Repeats are dropped and the first occurrence keeps its place: bia, caio, bia, dani,
             // caio becomes bia, caio, dani in the request.
             return c.addMembers({QStringLiteral("bia"), QStringLiteral("caio"), QStringLiteral("bia"),
                                  QStringLiteral("dani"), QStringLiteral("caio")});
         },
         R"(ADD g1 {"userIds":["bia","caio","dani"]})", Takes::cache},
        {"rename, same description", Role::admin,
         [](GroupDetailsController& c) {
             // Both texts are trimmed before use. " Fotos " becomes "Fotos", equal to the held
             // description, so the PATCH leaves that key out. The next two rows show the other
             // forms: a description of spaces is sent as null, and a different one is sent
             // trimmed.
             return c.updateMetadata(QStringLiteral("  Família Souza "), QStringLiteral(" Fotos "));
         },
         R"(PATCH g1 {"name":"Família Souza"})", Takes::answer},
        {"rename, description emptied", Role::admin,
         [](GroupDetailsController& c) { return c.updateMetadata(QStringLiteral("Família"), QStringLiteral("  ")); },
         R"(PATCH g1 {"name":"Família","description":null})", Takes::answer},
        {"rename, description changed", Role::owner,
         [](GroupDetailsController& c) {
             return c.updateMetadata(QStringLiteral("Família"), QStringLiteral(" Praia "));
         },
         R"(PATCH g1 {"name":"Família","description":"Praia"})", Takes::answer},
        {"promote", Role::owner,
         [](GroupDetailsController& c) { return c.setRole(member("bia", Role::member), AssignableGroupRole::admin); },
         R"(ROLE g1 bia {"role":"admin"})", Takes::cache},
        {"remove a member as an admin", Role::admin,
         [](GroupDetailsController& c) { return c.removeMember(member("bia", Role::member)); }, "REMOVE g1 bia",
         Takes::cache},
        {"hand over", Role::owner,
         [](GroupDetailsController& c) { return c.transferOwnership(member("bia", Role::admin)); },
         R"(TRANSFER g1 {"newOwnerUserId":"bia"})", Takes::answer},
        {"leave", Role::member, [](GroupDetailsController& c) { return c.leave(); }, "REMOVE g1 me", Takes::cache,
         true},
        {"delete", Role::owner, [](GroupDetailsController& c) { return c.deleteEmptyGroup(); }, "DELETE g1",
         Takes::held, true, true},
    };
    // Every change is run against every ending, each with a new Rig. The first three settle the
    // request under a live controller; the other three end the controller or its session while the
    // request is still open and then let it succeed.
    enum class Outcome { success, groupFailure, otherFailure, disposed, sessionEnded, destroyed };
    const Outcome outcomes[] = {Outcome::success,  Outcome::groupFailure, Outcome::otherFailure,
                                Outcome::disposed, Outcome::sessionEnded, Outcome::destroyed};
    for (const Case& c : cases) {
        const bool deleting = c.deletes;
        for (const Outcome outcome : outcomes) {
            SCOPED_TRACE(::testing::Message() << c.name << ", outcome " << int(outcome));
            Rig rig(clock, group(c.role));
            const Answer answer = rig.run(c.change);
            ASSERT_EQ(rig.list.sent, std::vector<std::string>{c.request});
            EXPECT_TRUE(rig.state().busy);
            EXPECT_FALSE(answer->has_value());
            // What the list holds once it has done its part.
            rig.list.cache[QStringLiteral("g1")] = group(c.role, 9, 20, "cached");
            switch (outcome) {
            case Outcome::success:
                // The answer differs from the held details and from the cache in name and member
                // count, so the name in the state shows which of the three was taken. For requests
                // without a result this value is dropped by holdVoid().
                rig.list.answer(0, group(Role::admin, 7, 20, "answered"));
                break;
            case Outcome::groupFailure:
                rig.list.fail(0, groupError(Kind::conflict));
                break;
            case Outcome::otherFailure:
                rig.list.fail(0, otherError());
                break;
            case Outcome::disposed:
            case Outcome::sessionEnded:
            case Outcome::destroyed: {
                if (outcome == Outcome::disposed) rig.controller->dispose();
                if (outcome == Outcome::sessionEnded) rig.life.end();
                // Read after disposal or the session's end, so that anything those steps publish
                // themselves is not counted, but before reset(), since state() goes through the
                // controller pointer.
                const GroupDetailsState before = rig.state();
                const int publications = rig.publications;
                if (outcome == Outcome::destroyed) rig.controller.reset();
                rig.list.answer(0, group(Role::admin, 7, 20, "answered"));
                clock.pump();
                // The request itself succeeded, yet the change reports false because its
                // controller or session ended in the meantime. For the destroyed case this is the
                // one thing left to check, as there is no state to read.
                EXPECT_EQ(*answer, std::optional(false));
                if (rig.controller) {
                    EXPECT_EQ(rig.publications, publications);
                    EXPECT_EQ(rig.state(), before);
                }
                // Goes on to the next outcome in the loop, not just out of the switch: the checks
                // below expect a live controller that published a result.
                continue;
            }
            }
            clock.pump();
            const GroupDetailsState& state = rig.state();
            EXPECT_FALSE(state.busy);
            EXPECT_EQ(rig.list.sent.size(), 1u) << "the list refreshes its cache itself";
            if (outcome == Outcome::success) {
                EXPECT_EQ(*answer, std::optional(true));
                EXPECT_EQ(state.error, std::nullopt);
                const char* expected = c.takes == Takes::cache    ? "cached"
                                       : c.takes == Takes::answer ? "answered"
                                                                  : "Família";
                ASSERT_TRUE(state.details);
                EXPECT_EQ(state.details->name, QString::fromUtf8(expected));
                EXPECT_EQ(state.removed, c.removes);
                EXPECT_EQ(state.deleted, c.deletes);
                EXPECT_EQ(state.deleteErrorKind, std::nullopt);
            } else {
                EXPECT_EQ(*answer, std::optional(false));
                EXPECT_EQ(state.error, outcome == Outcome::groupFailure ? defaultMessage(Kind::conflict) : kGeneric);
                ASSERT_TRUE(state.details);
                EXPECT_EQ(state.details->name, QStringLiteral("Família")) << "a failure keeps what was shown";
                EXPECT_FALSE(state.removed);
                EXPECT_FALSE(state.deleted);
                // The kind is recorded for deletions alone. A conflict stays conflict, an error
                // that is not a group error becomes unexpected, and after any other failed change
                // the field stays empty.
                const std::optional<Kind> kind =
                    deleting ? std::optional(outcome == Outcome::groupFailure ? Kind::conflict : Kind::unexpected)
                             : std::nullopt;
                EXPECT_EQ(state.deleteErrorKind, kind);
            }
        }
    }
}

TEST_F(GroupDetailsTest, DeletingAGroupAlreadyGoneCountsAsRemovedButNotDeleted) {
    Rig rig(clock, group(Role::owner));
    const Change remove = [](GroupDetailsController& c) { return c.deleteEmptyGroup(); };
    const Answer refused = rig.run(remove);
    // This failure leaves the group in place: the answer is false and nothing is marked as
    // removed, so the same controller can try again below.
    rig.list.fail(0, groupError(Kind::soleMemberRequired));
    clock.pump();
    EXPECT_EQ(*refused, std::optional(false));
    EXPECT_EQ(rig.state().deleteErrorKind, Kind::soleMemberRequired);
    EXPECT_FALSE(rig.state().removed);

    const Answer gone = rig.run(remove);
    EXPECT_EQ(rig.state().deleteErrorKind, std::nullopt) << "a new attempt forgets the last one's kind";
    EXPECT_EQ(rig.state().error, std::nullopt);
    // Index 1 is the second DELETE. The group being gone is what the user wanted, so the answer is
    // true and removed is set, but deleted stays false because this request did not delete it. The
    // error and its kind are still published along with that.
    rig.list.fail(1, groupError(Kind::groupNotFound));
    clock.pump();
    EXPECT_EQ(*gone, std::optional(true));
    EXPECT_TRUE(rig.state().removed);
    EXPECT_FALSE(rig.state().deleted);
    EXPECT_FALSE(rig.state().busy);
    EXPECT_EQ(rig.state().deleteErrorKind, Kind::groupNotFound);
    EXPECT_EQ(rig.state().error, QStringLiteral("Este grupo já não está disponível."));
}

// ---- loads ----------------------------------------------------------------------------------------

TEST_F(GroupDetailsTest, OnlyAFirstLoadShowsLoadingAndAFailedRefreshKeepsTheDetails) {
    // Starts with no details, which is what makes the first load show loading. The second load
    // below has details to keep on screen and so leaves the flag false, both while it runs and
    // when it fails.
    Rig rig(clock);
    rig.load();
    EXPECT_TRUE(rig.state().loading);
    EXPECT_EQ(rig.list.sent, std::vector<std::string>{"GET g1"});
    rig.list.answer(0, group(Role::member));
    clock.pump();
    EXPECT_FALSE(rig.state().loading);
    ASSERT_TRUE(rig.state().details);

    rig.load();
    EXPECT_FALSE(rig.state().loading) << "a refresh does not hide the details";
    rig.list.fail(1, otherError());
    clock.pump();
    EXPECT_FALSE(rig.state().loading);
    EXPECT_EQ(rig.state().details, group(Role::member));
    EXPECT_EQ(rig.state().error, kGeneric);
    EXPECT_FALSE(rig.state().unavailable);
}

TEST_F(GroupDetailsTest, OfTwoLoadsOnlyTheSecondPublishes) {
    struct Case {
        const char* name;
        bool firstAnsweredFirst;
        bool firstFails;
        bool secondFails;
    };
    // The order of the answers and their results vary, but the second load decides in each row. In
    // the last row it fails and the first then succeeds, and the state still ends with the network
    // error and no details.
    const Case cases[] = {
        {"first answered first", true, false, false},
        {"first answered last", false, false, false},
        {"first fails last", false, true, false},
        {"second fails, first succeeds last", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(clock);
        rig.load();
        rig.load();
        ASSERT_EQ(rig.list.waiting(), 2u);
        // Settles one load and gives each a recognisable result. The first fails with unavailable
        // and the second with network, so if the overtaken failure got through, it would show in
        // the unavailable flag as well as in the error.
        auto settle = [&](std::size_t index) {
            const bool fails = index == 0 ? c.firstFails : c.secondFails;
            if (fails) {
                rig.list.fail(index, groupError(index == 0 ? Kind::unavailable : Kind::network));
            } else {
                rig.list.answer(index, group(Role::admin, 4, 10, index == 0 ? "first" : "second"));
            }
            clock.pump();
        };
        // Taken once both loads are waiting, so it already includes the loading flag. When the
        // first load is answered before the second, the state must remain exactly this, still
        // loading.
        const GroupDetailsState started = rig.state();
        if (c.firstAnsweredFirst) {
            settle(0);
            EXPECT_EQ(rig.state(), started) << "the overtaken load publishes nothing";
            settle(1);
        } else {
            settle(1);
            const GroupDetailsState settled = rig.state();
            settle(0);
            EXPECT_EQ(rig.state(), settled) << "the overtaken load publishes nothing";
        }
        EXPECT_FALSE(rig.state().loading);
        EXPECT_FALSE(rig.state().unavailable);
        if (c.secondFails) {
            EXPECT_EQ(rig.state().details, std::nullopt);
            EXPECT_EQ(rig.state().error, defaultMessage(Kind::network));
        } else {
            ASSERT_TRUE(rig.state().details);
            EXPECT_EQ(rig.state().details->name, QStringLiteral("second"));
            EXPECT_EQ(rig.state().error, std::nullopt);
        }
    }
}

TEST_F(GroupDetailsTest, ALoadEndedByDisposalOrTheSessionPublishesNothing) {
    for (const char* ending : {"disposed", "session ended", "destroyed"}) {
        SCOPED_TRACE(ending);
        Rig rig(clock);
        rig.load();
        const std::string end = ending;
        if (end == "disposed") rig.controller->dispose();
        if (end == "session ended") rig.life.end();
        if (end == "destroyed") rig.controller.reset();
        // Counted after the ending, so publications caused by the ending itself do not matter,
        // only those caused by the late answer.
        const int publications = rig.publications;
        rig.list.answer(0, group(Role::member));
        clock.pump();
        EXPECT_EQ(rig.publications, publications);
        if (rig.controller) {
            EXPECT_EQ(rig.state().details, std::nullopt);
        }
    }
}

TEST_F(GroupDetailsTest, UnavailableIsSetByThatKindAndClearedByTheNextLoadOrACachedEntry) {
    Rig rig(clock, group(Role::member));
    rig.load();
    // This exception brings its own text, and the state is expected to show that text, where
    // groupError() below leads to the kind's default message.
    rig.list.fail(0, std::make_exception_ptr(
                         GroupConversationException(Kind::unavailable, group_texts::kGroupNotShown)));
    clock.pump();
    EXPECT_TRUE(rig.state().unavailable);
    EXPECT_EQ(rig.state().error, group_texts::kGroupNotShown);

    rig.load();
    EXPECT_FALSE(rig.state().unavailable) << "cleared as the next load starts";
    EXPECT_EQ(rig.state().error, std::nullopt);
    rig.list.fail(1, groupError(Kind::unavailable));
    clock.pump();
    EXPECT_TRUE(rig.state().unavailable);

    // Updated at 30 against the held 10, so synchronize() accepts the entry. Taking it up clears
    // the flag without a load, since details in the cache show that the group can be read again.
    rig.list.cache[QStringLiteral("g1")] = group(Role::member, 5, 30);
    rig.controller->synchronize();
    EXPECT_FALSE(rig.state().unavailable);
    EXPECT_EQ(rig.state().details->memberCount, 5);

    rig.load();
    rig.list.fail(2, groupError(Kind::timeout));
    clock.pump();
    EXPECT_FALSE(rig.state().unavailable) << "only the unavailable kind";
    EXPECT_EQ(rig.state().error, defaultMessage(Kind::timeout));
}

// ---- synchronize ----------------------------------------------------------------------------------

TEST_F(GroupDetailsTest, SynchronizeTakesNewerCacheAndMarksRemovedOnlyForAHeldGroupTheListLacks) {
    struct Case {
        const char* name;
        bool held;
        // The age of the cached entry, empty for no entry, compared with held details dated 10: 5
        // is older and ignored, 10 and 20 are taken. Equal ages count in favour of the cache.
        std::optional<int> cachedAt;
        bool loaded;
        bool listed;
        const char* nameAfter;  // nullptr: no details
        bool removed;
    };
    // removed needs three things at once: details held, a loaded list without the group, and no
    // cache entry recent enough to take. Each row from "newer entry wins" on takes one of them
    // away or has them all; an entry from 5 does not save a group held at 10, while one from 20
    // does.
    const Case cases[] = {
        {"nothing held takes any entry", false, 5, true, true, "cached", false},
        {"older entry is ignored", true, 5, true, true, "held", false},
        {"same age is taken", true, 10, true, true, "cached", false},
        {"newer entry is taken", true, 20, true, true, "cached", false},
        {"newer entry wins over a missing list entry", true, 20, true, false, "cached", false},
        {"gone from the list, no entry", true, std::nullopt, true, false, "held", true},
        {"gone from the list, older entry", true, 5, true, false, "held", true},
        {"list not loaded yet", true, std::nullopt, false, false, "held", false},
        {"nothing held, gone from the list", false, std::nullopt, true, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(clock, c.held ? std::optional(group(Role::admin, 4, 10, "held")) : std::nullopt);
        if (c.cachedAt) rig.list.cache[QStringLiteral("g1")] = group(Role::admin, 6, *c.cachedAt, "cached");
        rig.list.loaded = c.loaded;
        if (!c.listed) rig.list.listed.clear();
        rig.controller->synchronize();
        if (c.nameAfter) {
            ASSERT_TRUE(rig.state().details);
            EXPECT_EQ(rig.state().details->name, QString::fromUtf8(c.nameAfter));
        } else {
            EXPECT_EQ(rig.state().details, std::nullopt);
        }
        EXPECT_EQ(rig.state().removed, c.removed);

        rig.controller->dispose();
        // Dated 99, later than any details the rows can hold, so age cannot be why it is ignored;
        // only the disposal can.
        rig.list.cache[QStringLiteral("g1")] = group(Role::admin, 6, 99, "after disposal");
        const GroupDetailsState before = rig.state();
        rig.controller->synchronize();
        EXPECT_EQ(rig.state(), before) << "a disposed controller takes up nothing";
    }
}

TEST_F(GroupDetailsTest, RemovedNeverTurnsBack) {
    Rig rig(clock, group(Role::owner));
    // With no cache entry and the id gone from a loaded list, the held group is marked as removed.
    // The rest tries three ways back: a newer cache entry with the id listed again, a successful
    // load and a refused deletion. The first two still update the details.
    rig.list.listed.clear();
    rig.controller->synchronize();
    ASSERT_TRUE(rig.state().removed);

    rig.list.listed.insert(QStringLiteral("g1"));
    rig.list.cache[QStringLiteral("g1")] = group(Role::owner, 5, 30);
    rig.controller->synchronize();
    EXPECT_EQ(rig.state().details->memberCount, 5);
    EXPECT_TRUE(rig.state().removed);
    rig.load();
    rig.list.answer(0, group(Role::owner, 6, 40));
    clock.pump();
    EXPECT_TRUE(rig.state().removed);
    const Answer deleted = rig.run([](GroupDetailsController& c) { return c.deleteEmptyGroup(); });
    // Index 1, as the load above was request 0. That the deletion was sent at all shows that a
    // removed group does not block further changes.
    rig.list.fail(1, groupError(Kind::soleMemberRequired));
    clock.pump();
    EXPECT_EQ(*deleted, std::optional(false));
    EXPECT_TRUE(rig.state().removed) << "a refused deletion does not bring the group back";
}

// ---- through the provider, over the conversation list ----------------------------------------------

// Group requests the test answers one by one.
class HeldGroups final : public testing::IdleGroups {
public:
    std::vector<std::string> asked;
    std::deque<async::Completer<GroupConversationDetails>> details;

    QCoro::Task<GroupConversationDetails> getGroupDetails(QString id) override {
        asked.push_back("GET " + id.toStdString());
        details.emplace_back();
        const async::Future<GroupConversationDetails> answer = details.back().future();
        co_return co_await answer;
    }
    // Unlike the reads, a removal is not held: it is logged and finishes at once, so the test need
    // not answer it. The co_return is what makes this body a coroutine.
    QCoro::Task<void> removeGroupMember(QString id, QString userId) override {
        asked.push_back("REMOVE " + id.toStdString() + " " + userId.toStdString());
        co_return;
    }
};

class GroupDetailsProviderTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    // Read through this by the override below each time the provider is built. Changing the field
    // has no effect until the test invalidates the provider.
    auth::AuthState authState = auth::AuthState::signedIn(QStringLiteral("me"), 1);
    std::shared_ptr<HeldGroups> groups = std::make_shared<HeldGroups>();
    // Open answers to ask(), which the list controller is given as its question about a group. The
    // tests use false to confirm that the group is gone, and TearDown settles the rest with
    // nullopt.
    std::deque<async::Completer<std::optional<bool>>> availability;
    state::ProviderContainer process{std::vector<state::Override>{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; })}};
    // A child of process, so it must go first. It is held by a pointer so that TearDown can
    // destroy it, with the controllers inside, at a chosen moment.
    std::unique_ptr<state::ProviderContainer> session = std::make_unique<state::ProviderContainer>(
        process, state::ScopeKind::Identity,
        std::vector<state::Override>{
            state::overrideWithValue(auth::sessionGuardProvider, life.guard()),
            state::overrideWith(conversationsProvider, [this](state::Ref&) {
                return testing::groupListController(groups, [this](QString) { return ask(); });
            })});
    std::vector<QCoro::Task<void>> running;

    // The containers' controllers go first, then the open waits are settled, then the pump lets
    // their coroutines finish while groups, availability and the clock still exist. Coroutines
    // that resume here meet controllers already gone.
    void TearDown() override {
        session.reset();
        for (auto& held : groups->details) {
            if (!held.isCompleted()) held.completeError(otherError());
        }
        for (auto& answer : availability) {
            if (!answer.isCompleted()) answer.complete(std::nullopt);
        }
        clock.pump();
    }
    QCoro::Task<std::optional<bool>> ask() {
        availability.emplace_back();
        const async::Future<std::optional<bool>> answer = availability.back().future();
        co_return co_await answer;
    }
    ConversationsController& list() { return session->read(conversationsProvider.controller); }
    // Reads the provider anew on each call, so after an invalidation it returns the replacement. A
    // reference kept from an earlier call may then point to a destroyed controller.
    GroupDetailsController& controller() {
        return session->read(groupDetailsControllerProvider(QStringLiteral("g1")).controller);
    }
    // Replaces the list's contents as if local history had changed. The identity matches the
    // signed-in user and session number 1, and a test passes a higher revision for each later
    // view, as in 1 and then 2.
    void showInHistory(bool withGroup, std::int64_t revision) {
        LocalHistoryViewState view;
        view.identity = auth::StoredAuthenticatedSession{QStringLiteral("me"), 1};
        if (withGroup) {
            ConversationSummary::Fields fields;
            fields.id = QStringLiteral("g1");
            fields.title = QStringLiteral("Família");
            fields.type = ConversationType::group;
            view.conversations = {ConversationSummary(fields)};
        }
        view.localRevision = revision;
        list().replaceFromHistory(view);
        clock.pump();
    }
};

TEST_F(GroupDetailsProviderTest, TheControllerFollowsTheListAndActsAsTheSignedInUser) {
    showInHistory(true, 1);
    const state::Subscription watching =
        session->listen(groupDetailsControllerProvider(QStringLiteral("g1")), [](const auto&, const auto&) {});
    running.push_back(controller().load());
    clock.pump();
    ASSERT_EQ(groups->asked, std::vector<std::string>{"GET g1"});
    groups->details.front().complete(group(Role::member, 4, 10));
    clock.pump();
    ASSERT_TRUE(controller().state().details);
    EXPECT_EQ(list().groupDetailsById().value(QStringLiteral("g1")).memberCount, 4) << "the read went through the list";

    showInHistory(false, 2);
    // The history confirms the group is gone; the list drops it from its caches and publishes.
    for (auto& answer : availability) {
        // There may be several open questions or ones already answered, so the loop settles
        // whichever are waiting.
        if (!answer.isCompleted()) answer.complete(false);
    }
    clock.pump();
    EXPECT_TRUE(controller().state().removed) << "the list's publication reaches the controller";

    auto left = std::make_shared<std::optional<bool>>();
    running.push_back(keep(controller().leave(), left));
    clock.pump();
    EXPECT_EQ(groups->asked.back(), "REMOVE g1 me") << "the user comes from the session's auth state";
}

TEST_F(GroupDetailsProviderTest, AChangeOfTheSessionStateOrOfTheListReplacesTheController) {
    const state::Subscription watching =
        session->listen(groupDetailsControllerProvider(QStringLiteral("g1")), [](const auto&, const auto&) {});
    for (const char* change : {"auth state", "list controller"}) {
        SCOPED_TRACE(change);
        // A QPointer becomes null when its QObject is destroyed, so it can show that the old
        // controller is gone without touching it.
        QPointer<GroupDetailsController> first(&controller());
        running.push_back(first->load());
        clock.pump();
        // Ensures the old controller differs from a new one. Otherwise the comparison with an
        // empty GroupDetailsState below would hold even if nothing had been replaced.
        ASSERT_TRUE(first->state().loading);
        if (std::string(change) == "auth state") {
            // Same user, but the second argument goes from 1 to 2, so a change in the session
            // state replaces the controller even when the user id stays equal. The new value
            // remains for the second round, where the list controller alone is replaced.
            authState = auth::AuthState::signedIn(QStringLiteral("me"), 2);
            process.invalidate(auth::sessionAuthStateProvider);
        } else {
            session->invalidate(conversationsProvider);
        }
        clock.pump();
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(controller().state(), GroupDetailsState{}) << "a fresh controller starts from nothing";
    }
}

TEST_F(GroupDetailsProviderTest, WithoutGroupSupportALoadSaysSoAndMarksUnavailable) {
    std::unique_ptr<state::ProviderContainer> plain = std::make_unique<state::ProviderContainer>(
        process, state::ScopeKind::Identity,
        std::vector<state::Override>{state::overrideWithValue(auth::sessionGuardProvider, life.guard()),
                                     state::overrideWith(conversationsProvider, [](state::Ref&) {
                                         // Only the signed-in flag is set, and no collaborator for
                                         // groups is supplied. The load then has no request to
                                         // wait for, so a single pump is enough for it to end with
                                         // the error and the unavailable flag.
                                         ConversationsController::Collaborators c;
                                         c.authenticated = true;
                                         return std::make_unique<ConversationsController>(std::move(c));
                                     })});
    const state::Subscription watching =
        plain->listen(groupDetailsControllerProvider(QStringLiteral("g1")), [](const auto&, const auto&) {});
    GroupDetailsController& details = plain->read(groupDetailsControllerProvider(QStringLiteral("g1")).controller);
    running.push_back(details.load());
    clock.pump();
    EXPECT_TRUE(details.state().unavailable);
    EXPECT_EQ(details.state().error, group_texts::kGroupsUnavailable);
    EXPECT_FALSE(details.state().loading);
}

}  // namespace
}  // namespace trivalo::conversations
