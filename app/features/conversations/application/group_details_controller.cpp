/*
 * Holds the details of one group for its screens and runs the changes a member may make, each
 * limited by the user's role. Changes go through a GroupDetailsSource, here an adapter over the
 * session's conversation list, and their outcome comes from the answer or from the list's cache.
 * Every publication of the list also calls synchronize(), which takes newer details or notices
 * that the group is gone. `busy` lets one change run at a time, and after each wait the controller
 * and session are checked before the state is touched. State changes pass through apply(), so
 * `removed` and `deleted` stay set once they are true.
 */
#include "features/conversations/application/group_details_controller.h"

#include "base/json_reading.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/application/conversations_providers.h"

#include <QPointer>
#include <QSet>

namespace trivalo::conversations {

namespace {

const QString kGenericFailure = QStringLiteral("Não foi possível concluir esta operação. Tente novamente.");

// Gives none both for a null pointer and for an exception of another type, so callers can treat
// the two alike.
std::optional<GroupConversationException> groupFailure(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const GroupConversationException& group) {
        return group;
    } catch (...) {
    }
    return std::nullopt;
}

QString failureText(const std::exception_ptr& failure) {
    const std::optional<GroupConversationException> group = groupFailure(failure);
    return group ? group->message() : kGenericFailure;
}

// A change whose outcome the controller reads back from the list's cache.
QCoro::Task<std::optional<GroupConversationDetails>> fromCache(QCoro::Task<void> call) {
    // The empty answer tells runChange to look in the cache. An exception from the call passes
    // through unchanged.
    co_await call;
    co_return std::nullopt;
}

// A change whose answer is the group's new details.
QCoro::Task<std::optional<GroupConversationDetails>> answered(QCoro::Task<GroupConversationDetails> call) {
    co_return co_await call;
}

}  // namespace

// ---- state ----------------------------------------------------------------------------------------

bool GroupDetailsState::canEdit() const {
    // Without details the role is unknown, so editing is refused.
    return details && (details->currentUserRole == GroupConversationRole::owner ||
                       details->currentUserRole == GroupConversationRole::admin);
}

bool GroupDetailsState::canManageRoles() const {
    return details && details->currentUserRole == GroupConversationRole::owner;
}

bool GroupDetailsState::canLeave() const {
    // Unlike the other rights this one is granted while the details are missing; only a known
    // owner is held back, who has to transfer the ownership first.
    return !details || details->currentUserRole != GroupConversationRole::owner;
}

bool GroupDetailsState::canAddMembers() const {
    // canEdit() is true only with details present, which is what allows the member count to be
    // read after it.
    return canEdit() && details->memberCount < GroupDetailsController::memberLimit;
}

// ---- controller -----------------------------------------------------------------------------------

GroupDetailsController::GroupDetailsController(QString groupId, std::shared_ptr<GroupDetailsSource> source,
                                               std::optional<QString> currentUserId, auth::SessionGuard session)
    : _groupId(std::move(groupId)),
      _source(std::move(source)),
      _currentUserId(std::move(currentUserId)),
      _session(std::move(session)) {}

GroupDetailsController::~GroupDetailsController() = default;

// Disposal and the end of the session count alike: either stops new requests and silences the
// answers of old ones.
bool GroupDetailsController::current() const { return !_disposed && _session.isCurrent(); }

bool GroupDetailsController::stillCurrent(const QPointer<GroupDetailsController>& self) {
    // Used after a wait, when the object itself may be gone; the pointer must be tested before
    // current() is called through it.
    return self && self->current();
}

std::optional<GroupConversationRole> GroupDetailsController::role() const {
    if (!state().details) return std::nullopt;
    return state().details->currentUserRole;
}

void GroupDetailsController::apply(GroupDetailsState next) {
    // Callers build `next` from an earlier copy or set the flags afresh, so both are merged with
    // the current state. If `removed` is already true and `next` says false, the result is still
    // true.
    next.removed = next.removed || state().removed;
    next.deleted = next.deleted || state().deleted;
    setState(std::move(next));
}

std::optional<GroupConversationDetails> GroupDetailsController::cached() const {
    return _source->cachedDetails(_groupId);
}

void GroupDetailsController::startChange(bool clearDeleteError) {
    GroupDetailsState next = state();
    // Every change method refuses to start while this is set, so each path that ends a change on a
    // live controller has to clear it again.
    next.busy = true;
    next.error.reset();
    // Only a new attempt to delete clears the reason of the last one; other changes leave it in
    // place.
    if (clearDeleteError) next.deleteErrorKind.reset();
    apply(std::move(next));
}

void GroupDetailsController::failChange(const std::exception_ptr& failure) {
    GroupDetailsState next = state();
    next.busy = false;
    // Details are left as they were, since a failed change gives no new ones.
    next.error = failureText(failure);
    apply(std::move(next));
}

QCoro::Task<void> GroupDetailsController::load() {
    if (!current()) co_return;
    QPointer<GroupDetailsController> self(this);
    // Held here so a request outliving the controller still has its source.
    const std::shared_ptr<GroupDetailsSource> source = _source;
    // Lets overlapping loads settle on the newest: if a second load starts while the first waits,
    // the number goes from 1 to 2 and the first answer is dropped below.
    const std::int64_t generation = ++_generation;
    GroupDetailsState start = state();
    // Loading is shown only while there is nothing to display; a refresh over held details runs
    // unseen.
    start.loading = !start.details;
    start.unavailable = false;
    start.error.reset();
    apply(std::move(start));

    std::optional<GroupConversationDetails> loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<GroupConversationDetails> read = source->getGroupDetails(_groupId);
        loaded = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    // The guarded pointer is tested before any member, because the coroutine frame can outlive the
    // controller. An outdated load leaves the state alone, as the newer one will finish it.
    if (!stillCurrent(self) || _generation != generation) co_return;
    GroupDetailsState next = state();
    next.loading = false;
    if (loaded) {
        next.details = std::move(loaded);
    } else {
        // The details held stay: a failed refresh does not blank the page.
        const std::optional<GroupConversationException> group = groupFailure(failure);
        // Other failures, including exceptions that are not about groups, set only the error text.
        next.unavailable = group && group->kind() == GroupConversationErrorKind::unavailable;
        next.error = failureText(failure);
    }
    apply(std::move(next));
}

// Runs on every publication of the list, so it must be cheap and must cope with nothing having
// changed.
void GroupDetailsController::synchronize() {
    if (!current()) return;
    // A reference into the current state, so it must not be read after apply() has replaced that
    // state. The branch below that applies returns straight away.
    const std::optional<GroupConversationDetails>& held = state().details;
    std::optional<GroupConversationDetails> entry = cached();
    // Equal times are accepted, so an entry changed within the same clock step still gets through.
    // An older entry is passed over and the held details stay.
    if (entry && (!held || entry->updatedAt >= held->updatedAt)) {
        GroupDetailsState next = state();
        next.details = std::move(entry);
        next.unavailable = false;
        apply(std::move(next));
        return;
    }
    // Without details the page never showed the group, so a list without it proves nothing yet.
    if (held && _source->missingFromLoadedList(_groupId)) {
        // The last details are kept and only the flag is set, so a screen can still show the
        // group's name while it closes.
        GroupDetailsState next = state();
        next.removed = true;
        apply(std::move(next));
    }
}

// The shared course of a change: mark busy, call the source, then publish the details or the
// failure. Callers check the rights, the session and `busy` beforehand, since nothing here does.
// The result is true only if the change succeeded and the controller is still current.
QCoro::Task<bool> GroupDetailsController::runChange(Request request) {
    QPointer<GroupDetailsController> self(this);
    // A copy of the shared pointer keeps the source alive for the whole request, even if the
    // controller is destroyed meanwhile.
    const std::shared_ptr<GroupDetailsSource> source = _source;
    startChange();
    // Within this method the local hides the free function of the same name.
    std::optional<GroupConversationDetails> answered;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<GroupConversationDetails>> call = request(*source);
        answered = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    // False here says only that nobody is left to tell; the server may have carried out the
    // change.
    if (!stillCurrent(self)) co_return false;
    if (failure) {
        failChange(failure);
        co_return false;
    }
    // Read again after the wait, because synchronize() may have published newer values in the
    // meantime.
    GroupDetailsState next = state();
    // A change that answers no details leaves them to the list, which has updated its cache by now.
    if (!answered) answered = cached();
    // If the cache has no entry either, the details held before stay on screen and the change
    // still counts as done.
    if (answered) next.details = std::move(answered);
    next.busy = false;
    apply(std::move(next));
    co_return true;
}

// The ids are sent in their first order without repeats: [a, b, a] becomes [a, b]. An empty list
// is refused before any request.
QCoro::Task<bool> GroupDetailsController::addMembers(QStringList userIds) {
    if (!current() || !state().canAddMembers() || state().busy || userIds.isEmpty()) co_return false;
    AddGroupMembersRequest request;
    QSet<QString> seen;
    for (const QString& id : userIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            request.userIds.append(id);
        }
    }
    // The lambda captures the id and request by value, so the call does not depend on this
    // controller's members.
    QCoro::Task<bool> run = runChange(
        [id = _groupId, request](GroupDetailsSource& s) { return fromCache(s.addGroupMembers(id, request)); });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::updateMetadata(QString name, QString description) {
    if (!current() || !state().canEdit() || state().busy) co_return false;
    const QString trimmedName = formatting::trimText(name);
    // Refused without an error text, so the page has to explain an empty name itself.
    if (trimmedName.isEmpty()) co_return false;
    // Reading the details needs no further check: canEdit() above requires them and nothing is
    // awaited in between. The held description is passed with the edited one, so the update can be
    // worked out from both.
    UpdateGroupMetadataRequest request{trimmedName,
                                       GroupDescriptionUpdate::fromEdit(state().details->description, description)};
    QCoro::Task<bool> run =
        runChange([id = _groupId, request](GroupDetailsSource& s) {
            return answered(s.updateGroupMetadata(id, request));
        });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::setRole(GroupMember member, AssignableGroupRole role) {
    // canManageRoles() limits this to the owner, and canManageMember() then excludes the owner's
    // own entry.
    if (!current() || !state().canManageRoles() || !canManageMember(member) || state().busy) co_return false;
    UpdateGroupMemberRoleRequest request{role};
    QCoro::Task<bool> run = runChange([id = _groupId, userId = member.userId, request](GroupDetailsSource& s) {
        return fromCache(s.updateGroupMemberRole(id, userId, request));
    });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::removeMember(GroupMember member) {
    // No owner check here: an admin may remove plain members, and canManageMember() decides who is
    // within reach.
    if (!current() || !canManageMember(member) || state().busy) co_return false;
    QCoro::Task<bool> run =
        runChange([id = _groupId, userId = member.userId](GroupDetailsSource& s) {
            return fromCache(s.removeGroupMember(id, userId));
        });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::transferOwnership(GroupMember member) {
    if (!current() || !state().canManageRoles() || state().busy) co_return false;
    // Handing the group to oneself would change nothing, so no request is sent.
    if (_currentUserId && member.userId == *_currentUserId) co_return false;
    TransferGroupOwnershipRequest request{member.userId};
    QCoro::Task<bool> run =
        runChange([id = _groupId, request](GroupDetailsSource& s) {
            // The answer carries the user's new role, so the rights computed from the details
            // change as soon as it is published.
            return answered(s.transferGroupOwnership(id, request));
        });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::leave() {
    // Leaving is sent as the removal of one's own membership, so it cannot work without a known
    // user id.
    if (!current() || !state().canLeave() || !_currentUserId || state().busy) co_return false;
    QPointer<GroupDetailsController> self(this);
    QCoro::Task<bool> run =
        runChange([id = _groupId, userId = *_currentUserId](GroupDetailsSource& s) {
            return fromCache(s.removeGroupMember(id, userId));
        });
    const bool left = co_await run;
    // Checked again although runChange has done so: it has published a state since, and a listener
    // may have closed the page in response.
    if (!left || !stillCurrent(self)) co_return false;
    GroupDetailsState next = state();
    // Set at once, without waiting for the list to drop the group and synchronize() to notice it.
    next.removed = true;
    apply(std::move(next));
    co_return true;
}

// Does not use runChange because it ends differently: success sets two flags, and a failure has to
// keep its kind for the page.
QCoro::Task<bool> GroupDetailsController::deleteEmptyGroup() {
    if (!current() || !state().canManageRoles() || state().busy) co_return false;
    QPointer<GroupDetailsController> self(this);
    const std::shared_ptr<GroupDetailsSource> source = _source;
    startChange(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> call = source->deleteEmptyGroup(_groupId);
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillCurrent(self)) co_return false;
    GroupDetailsState next = state();
    next.busy = false;
    if (!failure) {
        next.removed = true;
        next.deleted = true;
        apply(std::move(next));
        co_return true;
    }
    const std::optional<GroupConversationException> group = groupFailure(failure);
    // An exception that is not about groups is reported as unexpected, so `deleteErrorKind` is set
    // after every failure.
    const GroupConversationErrorKind kind = group ? group->kind() : GroupConversationErrorKind::unexpected;
    // A group already gone is what the user wanted, but it was not this call that deleted it.
    const bool gone = kind == GroupConversationErrorKind::groupNotFound;
    // Writing false cannot undo an earlier removal, since apply() merges the flag. For a group
    // that was not found the outcome is `removed` true, `deleted` unchanged, the error kept and
    // true returned.
    next.removed = gone;
    next.deleteErrorKind = kind;
    next.error = failureText(failure);
    apply(std::move(next));
    co_return gone;
}

// Nobody manages their own entry or the owner's. Beyond that the owner reaches admins and members,
// an admin only plain members, and a member nobody. While the details are missing the role is
// unknown and the answer is no.
bool GroupDetailsController::canManageMember(const GroupMember& member) const {
    if (_currentUserId && member.userId == *_currentUserId) return false;
    const std::optional<GroupConversationRole> own = role();
    if (!own || member.role == GroupConversationRole::owner) return false;
    return *own == GroupConversationRole::owner ||
           (*own == GroupConversationRole::admin && member.role == GroupConversationRole::member);
}

void GroupDetailsController::dispose() {
    _disposed = true;
    // Requests already sent are not cancelled; the flag and the new generation only make their
    // answers be ignored.
    ++_generation;
}

// ---- provider -------------------------------------------------------------------------------------

namespace {

using List = QPointer<ConversationsController>;

// Turns a list that no longer exists into an ordinary group failure. It is called inside the
// coroutines below, so the exception arrives through the awaited task and is handled like one from
// the server.
ConversationsController& reach(const List& list) {
    if (!list) {
        throw GroupConversationException(GroupConversationErrorKind::unavailable, group_texts::kGroupsUnavailable);
    }
    return *list;
}

QCoro::Task<GroupConversationDetails> readDetails(List list, QString groupId) {
    // The list is reached once, to start the call; after the wait only the task's own result is
    // used.
    QCoro::Task<GroupConversationDetails> call = reach(list).getGroupDetails(std::move(groupId));
    co_return co_await call;
}

QCoro::Task<void> addThrough(List list, QString groupId, AddGroupMembersRequest request) {
    QCoro::Task<AddGroupMembersResult> call = reach(list).addGroupMembers(std::move(groupId), std::move(request));
    // The result is dropped on purpose: the source's interface answers nothing here, and the
    // controller reads the new details from the cache.
    co_await call;
}

QCoro::Task<GroupConversationDetails> updateThrough(List list, QString groupId, UpdateGroupMetadataRequest request) {
    QCoro::Task<GroupConversationDetails> call =
        reach(list).updateGroupMetadata(std::move(groupId), std::move(request));
    co_return co_await call;
}

QCoro::Task<void> setRoleThrough(List list, QString groupId, QString userId, UpdateGroupMemberRoleRequest request) {
    QCoro::Task<GroupMember> call =
        reach(list).updateGroupMemberRole(std::move(groupId), std::move(userId), std::move(request));
    // The changed member is not passed on, for the same reason as when adding members.
    co_await call;
}

QCoro::Task<void> removeThrough(List list, QString groupId, QString userId) {
    QCoro::Task<void> call = reach(list).removeGroupMember(std::move(groupId), std::move(userId));
    co_await call;
}

QCoro::Task<GroupConversationDetails> transferThrough(List list, QString groupId,
                                                      TransferGroupOwnershipRequest request) {
    QCoro::Task<GroupConversationDetails> call =
        reach(list).transferGroupOwnership(std::move(groupId), std::move(request));
    co_return co_await call;
}

QCoro::Task<void> deleteThrough(List list, QString groupId) {
    QCoro::Task<void> call = reach(list).deleteEmptyGroup(std::move(groupId));
    co_await call;
}

// The session's conversation list as the controller's source. The reads go through free
// functions so a request never refers to this adapter once it waits.
class ListGroupSource final : public GroupDetailsSource {
public:
    // Stored as a guarded pointer, so the adapter can outlive the list and then has no details to
    // offer.
    explicit ListGroupSource(ConversationsController* list) : _list(list) {}

    std::optional<GroupConversationDetails> cachedDetails(const QString& groupId) const override {
        if (!_list) return std::nullopt;
        const auto found = _list->groupDetailsById().constFind(groupId);
        if (found == _list->groupDetailsById().cend()) return std::nullopt;
        return *found;
    }
    bool missingFromLoadedList(const QString& groupId) const override {
        // A list that is gone or has not loaded cannot show that a group is missing. Answering
        // true here would close the page of a group that still exists.
        if (!_list || !_list->state().hasData()) return false;
        for (const Conversation& conversation : _list->state().conversations) {
            if (conversation.id == groupId) return false;
        }
        return true;
    }
    QCoro::Task<GroupConversationDetails> getGroupDetails(QString groupId) override {
        return readDetails(_list, std::move(groupId));
    }
    QCoro::Task<void> addGroupMembers(QString groupId, AddGroupMembersRequest request) override {
        return addThrough(_list, std::move(groupId), std::move(request));
    }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString groupId,
                                                              UpdateGroupMetadataRequest request) override {
        return updateThrough(_list, std::move(groupId), std::move(request));
    }
    QCoro::Task<void> updateGroupMemberRole(QString groupId, QString userId,
                                            UpdateGroupMemberRoleRequest request) override {
        return setRoleThrough(_list, std::move(groupId), std::move(userId), std::move(request));
    }
    QCoro::Task<void> removeGroupMember(QString groupId, QString userId) override {
        return removeThrough(_list, std::move(groupId), std::move(userId));
    }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString groupId,
                                                                 TransferGroupOwnershipRequest request) override {
        return transferThrough(_list, std::move(groupId), std::move(request));
    }
    QCoro::Task<void> deleteEmptyGroup(QString groupId) override { return deleteThrough(_list, std::move(groupId)); }

private:
    List _list;
};

}  // namespace

const state::ControllerFamily<GroupDetailsController, QString> groupDetailsControllerProvider{
    [](state::Ref& ref, const QString& groupId) {
        // Watching the list, the authentication state and the session guard means a change in any
        // of them builds a new controller, so one instance keeps the same user id throughout.
        ConversationsController& list = ref.watch(conversationsProvider.controller);
        const auth::AuthState auth = ref.watch(auth::sessionAuthStateProvider);
        // The adapter is shared, since a waiting request holds it as well. With the controller as
        // receiver, Qt drops the connection below when either object is destroyed.
        auto controller = std::make_unique<GroupDetailsController>(
            groupId, std::make_shared<ListGroupSource>(&list), auth.userId(), ref.watch(auth::sessionGuardProvider));
        // The group screens take up every publication of the list (realtime group changes, removals).
        QObject::connect(&list, &state::ControllerBase::stateChanged, controller.get(),
                         &GroupDetailsController::synchronize);
        return controller;
    },
    {.name = QStringLiteral("groupDetailsController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
