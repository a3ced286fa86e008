/*
 * Builds the world a group details page runs in, so that a test decides when each group request
 * and member read is answered. The rig puts real details and members controllers over two held
 * sources and hands both to a fake host, through which the page model reaches them. A call on a
 * source is written down and then suspended on a completer, which the test completes or fails by
 * its index. The host records navigation and notices, and it keeps the callbacks it is given so
 * the test can invoke them. A test makes a request happen, lets the clock settle, answers it, and
 * settles again before it looks at the page.
 */
#pragma once

#include "features/conversations/presentation/groups/details/group_details_page_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/session/session_guard.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/application/group_members_controller.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"

#include <QObject>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

using Role = GroupConversationRole;

// `updatedAt` is the same fixed instant on every call. `showDetails` counts up from that same
// base, so what it stamps is later than a value built here.
inline GroupConversationDetails groupAs(Role role, std::int64_t members = 3, const char* description = "Fotos") {
    GroupConversationDetails value;
    value.id = QStringLiteral("g1");
    value.name = QStringLiteral("Família");
    value.description = QString::fromUtf8(description);
    value.memberCount = members;
    value.currentUserRole = role;
    value.updatedAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return value;
}

// Without a name the id doubles as the display name: memberAs("ana", role) shows as "ana".
inline GroupMember memberAs(const char* id, Role role, const char* name = nullptr) {
    GroupMember value;
    value.userId = QString::fromUtf8(id);
    value.displayName = QString::fromUtf8(name ? name : id);
    value.role = role;
    return value;
}

inline GroupMemberPage pageOf(QList<GroupMember> members, bool hasMore = false) {
    GroupMemberPage page;
    page.members = std::move(members);
    page.hasMore = hasMore;
    // The cursor is set only along with `hasMore`, so a last page carries none and a page with
    // more can be followed through "p2".
    if (hasMore) page.nextCursor = QStringLiteral("p2");
    return page;
}

// The conversation list's group operations: every request is written down and held until the
// test answers it.
class HeldGroupList final : public GroupDetailsSource {
public:
    std::vector<std::string> sent;
    std::map<QString, GroupConversationDetails> cache;
    bool listed = true;

    std::optional<GroupConversationDetails> cachedDetails(const QString& id) const override {
        const auto found = cache.find(id);
        if (found == cache.end()) return std::nullopt;
        return found->second;
    }
    // Kept apart from `cache`: emptying the cache does not make the group missing, and clearing
    // `listed` leaves cached details in place. `dropFromList` changes both.
    bool missingFromLoadedList(const QString&) const override { return !listed; }
    QCoro::Task<GroupConversationDetails> getGroupDetails(QString) override { return hold("GET"); }
    QCoro::Task<void> addGroupMembers(QString, AddGroupMembersRequest r) override {
        // The user ids go into the log entry joined by commas, so adding ana and rui reads "ADD
        // ana,rui".
        return holdVoid("ADD " + r.userIds.join(',').toStdString());
    }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString, UpdateGroupMetadataRequest r) override {
        return hold("PATCH " + r.name.toStdString());
    }
    QCoro::Task<void> updateGroupMemberRole(QString, QString userId, UpdateGroupMemberRoleRequest) override {
        return holdVoid("ROLE " + userId.toStdString());
    }
    QCoro::Task<void> removeGroupMember(QString, QString userId) override {
        return holdVoid("REMOVE " + userId.toStdString());
    }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString, TransferGroupOwnershipRequest r) override {
        return hold("TRANSFER " + r.newOwnerUserId.toStdString());
    }
    QCoro::Task<void> deleteEmptyGroup(QString) override { return holdVoid("DELETE"); }

    // Counts every request held so far, the answered ones too, because nothing is taken out of
    // `_held`. After two requests with the first one answered it still gives 2, and the next
    // request gets index 2.
    std::size_t waiting() const { return _held.size(); }
    // The index is the request's place in `sent`, counted from 0. `at` throws when that request
    // has not been made yet, so settle the page before answering. For a request without a result,
    // such as "ROLE ana", the value is dropped by `holdVoid`.
    void answer(std::size_t index, GroupConversationDetails value) { _held.at(index).complete(std::move(value)); }
    void fail(std::size_t index, std::exception_ptr error) { _held.at(index).completeError(std::move(error)); }
    // Completes what the test left open, so that no coroutine stays suspended on a completer.
    // Requests already answered are skipped, as a completer is completed once.
    void failUnanswered() {
        for (auto& held : _held) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    // A QCoro task runs at once up to its first suspension, so the request is in `sent` and has
    // its completer by the time the caller gets the task back. Both containers grow together,
    // which keeps their indexes the same.
    QCoro::Task<GroupConversationDetails> hold(std::string what) {
        sent.push_back(std::move(what));
        _held.emplace_back();
        const async::Future<GroupConversationDetails> answer = _held.back().future();
        co_return co_await answer;
    }
    // Goes through `hold`, so requests without a result share one index sequence with those that
    // return details. An error given to `fail` comes out of the `co_await` here and reaches the
    // caller.
    QCoro::Task<void> holdVoid(std::string what) {
        QCoro::Task<GroupConversationDetails> held = hold(std::move(what));
        co_await held;
    }

    // Adding at the end of a deque leaves the existing completers where they are, and none is
    // removed, so an index stays good for the life of the list.
    std::deque<async::Completer<GroupConversationDetails>> _held;
};

// The member pages: each read is held until the test answers it.
class HeldMemberPages final : public GroupMemberPages {
public:
    std::optional<GroupMemberPage> cached;
    // The cursor of every read, "-" for the first page.
    std::vector<std::string> asked;

    std::optional<GroupMemberPage> cachedPage(const QString&) const override { return cached; }
    QCoro::Task<std::optional<GroupMemberPage>> fetchPage(QString, std::optional<QString> cursor) override {
        asked.push_back(cursor.value_or(QStringLiteral("-")).toStdString());
        _held.emplace_back();
        const async::Future<std::optional<GroupMemberPage>> answer = _held.back().future();
        co_return co_await answer;
    }
    std::optional<QString> currentUserId() const override { return QStringLiteral("me"); }

    std::size_t waiting() const { return _held.size(); }
    void answer(std::size_t index, const GroupMemberPage& value) {
        // The cache is filled before the read completes, so code that resumes on the answer
        // already finds the page in `cachedPage`.
        cached = value;
        _held.at(index).complete(value);
    }
    // The cached page stays as it was, so a test can fail a later read while earlier members are
    // still known.
    void fail(std::size_t index) {
        _held.at(index).completeError(std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
    }
    void failUnanswered() {
        for (auto& held : _held) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    std::deque<async::Completer<std::optional<GroupMemberPage>>> _held;
};

// The page's world: real controllers over held lists, and what the page asked of its opener.
class FakeGroupDetailsHost final : public GroupDetailsPageHost {
public:
    // Both controllers are empty until the rig's constructor fills them. The host owns them and
    // gives the page plain pointers, so the page has to go before they do.
    std::unique_ptr<GroupDetailsController> detailsController;
    std::unique_ptr<GroupMembersController> membersController;
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
    bool clearAvailable = true;
    // Screens that claimed a removed conversation before this page.
    bool claimedElsewhere = false;
    GroupDetailsPageFollowers followers;
    std::vector<QString> notices;
    int toConversationList = 0;
    int poppedToFirst = 0;
    std::vector<bool> membersOpened;
    std::function<void(GroupMember)> memberActions;
    // Empty until the page asks for the confirmation. The test then completes it with true or
    // false in the user's place.
    std::optional<async::Completer<bool>> clearAnswer;
    std::optional<async::Completer<bool>> pickerClosed;
    std::function<QCoro::Task<bool>(QStringList)> pickerSubmit;

    GroupDetailsController* details() override { return detailsController.get(); }
    GroupMembersController* members() override { return membersController.get(); }
    // The context object stands for the subscription: both connections are tied to it, and when
    // the page drops the returned pointer Qt removes them. Both controllers must exist by now,
    // since the signals are connected on them directly.
    std::shared_ptr<void> follow(GroupDetailsPageFollowers f) override {
        followers = f;
        auto context = std::make_shared<QObject>();
        const auto changed = f.changed;
        QObject::connect(detailsController.get(), &state::ControllerBase::stateChanged, context.get(), changed);
        QObject::connect(membersController.get(), &state::ControllerBase::stateChanged, context.get(), changed);
        return context;
    }
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() override { return identity; }
    // Derived from `identity`, so a signed-out host has no current user and, through
    // `profileUserId`, no profile user either.
    std::optional<QString> currentUserId() override {
        return identity ? std::optional<QString>(identity->userId) : std::nullopt;
    }
    std::optional<QString> profileUserId() override { return currentUserId(); }
    int profileAvatarRevision() override { return 7; }
    bool clearHistoryAvailable() override { return clearAvailable; }
    QCoro::Task<bool> confirmClearHistory(QObject*, ClearGroupHistoryDialogModel*, Conversation) override {
        // A new completer for each question. It has to be in place before its future is taken, and
        // it stays in the host so the test can reach it after this call returns.
        clearAnswer.emplace();
        return awaitAnswer(clearAnswer->future());
    }
    bool claimRemoval(const QString&) override { return !claimedElsewhere; }
    void navigateToConversationList() override { ++toConversationList; }
    void popToFirstRoute() override { ++poppedToFirst; }
    void back() override {}
    void showNotice(const QString& text) override { notices.push_back(text); }
    void openChat(Conversation) override {}
    // Opens nothing: it notes whether the search was to be focused and keeps the callback, which a
    // test calls as the members page would when a member is tapped.
    void openMembers(bool focusSearch, std::function<void(GroupMember)> actions) override {
        membersOpened.push_back(focusSearch);
        memberActions = std::move(actions);
    }
    QCoro::Task<void> openParticipantPicker(std::function<QCoro::Task<bool>(QStringList)> submit) override {
        pickerSubmit = std::move(submit);
        // The value it is completed with is ignored by `awaitClosed`; completing it at all means
        // the picker has closed.
        pickerClosed.emplace();
        return awaitClosed(pickerClosed->future());
    }
    void openSharedContent() override {}
    void openStarredMessages(Conversation) override {}
    void openReport() override {}

    // The signed-in user changes: the page hears it as the app would tell it.
    void signIn(std::optional<auth::AuthenticatedSessionIdentity> next) {
        // The identity changes before the followers are told, so a callback that asks the host who
        // is signed in gets the new answer.
        identity = std::move(next);
        if (followers.authenticated) followers.authenticated(identity.has_value());
        if (followers.changed) followers.changed();
    }

private:
    // The future is taken by value because a coroutine keeps its parameters in its own frame,
    // where they outlast the call that started it.
    static QCoro::Task<bool> awaitAnswer(async::Future<bool> answer) { co_return co_await answer; }
    static QCoro::Task<void> awaitClosed(async::Future<bool> closed) { co_await closed; }
};

// One page over its own controllers, lists and host.
class GroupDetailsPageRig {
public:
    async::FakeClock& clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    std::shared_ptr<HeldGroupList> list = std::make_shared<HeldGroupList>();
    std::shared_ptr<HeldMemberPages> pages = std::make_shared<HeldMemberPages>();
    std::shared_ptr<FakeGroupDetailsHost> host = std::make_shared<FakeGroupDetailsHost>();
    std::unique_ptr<GroupDetailsPageModel> page;

    // `details` shown at once (none: nothing known yet); `members` as the list's cached page.
    GroupDetailsPageRig(async::FakeClock& c, std::optional<GroupConversationDetails> details,
                        std::optional<GroupMemberPage> members = std::nullopt, bool withPage = true)
        : clock(c) {
        // The order matters: `showDetails` synchronizes the details controller, so that must exist
        // first, and the cached members are set before the members controller is built over them.
        // The page comes last, as it reaches both controllers through the host.
        host->detailsController =
            std::make_unique<GroupDetailsController>(QStringLiteral("g1"), list, QStringLiteral("me"), life.guard());
        if (details) showDetails(*details);
        pages->cached = members;
        GroupMembersController::Collaborators collaborators;
        collaborators.pages = pages;
        collaborators.session = life.guard();
        host->membersController = std::make_unique<GroupMembersController>(QStringLiteral("g1"), std::move(collaborators));
        // Pass false for `withPage` when something else builds the page model over this host, as
        // the QML page does in the UI test.
        if (withPage) page = std::make_unique<GroupDetailsPageModel>(QStringLiteral("g1"), host);
    }
    // The page goes first, while its host and controllers still exist. Then whatever is still held
    // is completed and the clock is pumped, so that suspended coroutines run to their end before
    // the controllers they may use are destroyed.
    ~GroupDetailsPageRig() {
        page.reset();
        list->failUnanswered();
        pages->failUnanswered();
        if (host->clearAnswer && !host->clearAnswer->isCompleted()) host->clearAnswer->complete(false);
        if (host->pickerClosed && !host->pickerClosed->isCompleted()) host->pickerClosed->complete(false);
        clock.pump();
        host->detailsController.reset();
        host->membersController.reset();
    }

    // The list's cache now holds `details`, and the controller takes them up.
    void showDetails(GroupConversationDetails details) {
        // Later than what is shown, so the controller takes them.
        details.updatedAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000 + 1000 * ++_updates);
        list->cache[QStringLiteral("g1")] = details;
        host->detailsController->synchronize();
    }
    // The conversation list no longer holds the group (a realtime event removed it).
    void dropFromList() {
        // The list changes before the page hears of it, so the page finds the group gone when it
        // looks. A page must already have called `follow`, which supplies the callback used here.
        list->listed = false;
        list->cache.clear();
        host->followers.conversationListChanged();
    }
    // Pumped on both sides of the frame callbacks: the first pump lets pending work register its
    // callbacks, the second runs what those callbacks started.
    void settle() {
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
    }

private:
    int _updates = 0;
};

}  // namespace trivalo::conversations::testing
