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

}  // namespace

// ---- state ----------------------------------------------------------------------------------------

bool GroupDetailsState::canEdit() const {
    return details && (details->currentUserRole == GroupConversationRole::owner ||
                       details->currentUserRole == GroupConversationRole::admin);
}

bool GroupDetailsState::canManageRoles() const {
    return details && details->currentUserRole == GroupConversationRole::owner;
}

bool GroupDetailsState::canLeave() const {
    return !details || details->currentUserRole != GroupConversationRole::owner;
}

bool GroupDetailsState::canAddMembers() const {
    return canEdit() && details->memberCount < GroupDetailsController::memberLimit;
}

// ---- controller -----------------------------------------------------------------------------------

GroupDetailsController::GroupDetailsController(QString groupId, Sources sources)
    : _groupId(std::move(groupId)), _sources(std::move(sources)) {}

GroupDetailsController::~GroupDetailsController() = default;

bool GroupDetailsController::current() const { return !_disposed && _sources.session.isCurrent(); }

std::optional<GroupConversationRole> GroupDetailsController::role() const {
    if (!state().details) return std::nullopt;
    return state().details->currentUserRole;
}

void GroupDetailsController::apply(GroupDetailsState next) {
    next.removed = next.removed || state().removed;
    next.deleted = next.deleted || state().deleted;
    setState(std::move(next));
}

std::optional<GroupConversationDetails> GroupDetailsController::cached() const {
    if (!_sources.cachedDetails) return std::nullopt;
    return _sources.cachedDetails(_groupId);
}

void GroupDetailsController::startChange(bool clearDeleteError) {
    GroupDetailsState next = state();
    next.busy = true;
    next.error.reset();
    if (clearDeleteError) next.deleteErrorKind.reset();
    apply(std::move(next));
}

void GroupDetailsController::failChange(const std::exception_ptr& failure) {
    GroupDetailsState next = state();
    next.busy = false;
    next.error = failureText(failure);
    apply(std::move(next));
}

QCoro::Task<void> GroupDetailsController::load() {
    if (!current()) co_return;
    QPointer<GroupDetailsController> self(this);
    const std::int64_t generation = ++_generation;
    GroupDetailsState start = state();
    start.loading = !start.details;
    start.unavailable = false;
    start.error.reset();
    apply(std::move(start));

    std::optional<GroupConversationDetails> loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<GroupConversationDetails> read = _sources.getDetails(_groupId);
        loaded = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current() || self->_generation != generation) co_return;
    GroupDetailsState next = state();
    next.loading = false;
    if (loaded) {
        next.details = std::move(loaded);
    } else {
        // The details held stay: a failed refresh does not blank the page.
        const std::optional<GroupConversationException> group = groupFailure(failure);
        next.unavailable = group && group->kind() == GroupConversationErrorKind::unavailable;
        next.error = failureText(failure);
    }
    apply(std::move(next));
}

void GroupDetailsController::synchronize() {
    if (!current()) return;
    const std::optional<GroupConversationDetails>& held = state().details;
    if (std::optional<GroupConversationDetails> entry = cached(); entry && (!held || entry->updatedAt >= held->updatedAt)) {
        GroupDetailsState next = state();
        next.details = std::move(entry);
        next.unavailable = false;
        apply(std::move(next));
        return;
    }
    // Without details the page never showed the group, so a list without it proves nothing yet.
    if (held && _sources.missingFromLoadedList && _sources.missingFromLoadedList(_groupId)) {
        GroupDetailsState next = state();
        next.removed = true;
        apply(std::move(next));
    }
}

QCoro::Task<bool> GroupDetailsController::runVoid(Request request) {
    QPointer<GroupDetailsController> self(this);
    startChange();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> call = request();
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current()) co_return false;
    if (failure) {
        failChange(failure);
        co_return false;
    }
    GroupDetailsState next = state();
    if (std::optional<GroupConversationDetails> entry = cached()) next.details = std::move(entry);
    next.busy = false;
    apply(std::move(next));
    co_return true;
}

QCoro::Task<bool> GroupDetailsController::runReturningDetails(DetailsRequest request) {
    QPointer<GroupDetailsController> self(this);
    startChange();
    std::optional<GroupConversationDetails> answered;
    std::exception_ptr failure;
    try {
        QCoro::Task<GroupConversationDetails> call = request();
        answered = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current()) co_return false;
    if (failure) {
        failChange(failure);
        co_return false;
    }
    GroupDetailsState next = state();
    next.details = std::move(answered);
    next.busy = false;
    apply(std::move(next));
    co_return true;
}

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
    QCoro::Task<bool> run = runVoid([this, request] { return _sources.addMembers(_groupId, request); });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::updateMetadata(QString name, QString description) {
    if (!current() || !state().canEdit() || state().busy) co_return false;
    const QString trimmedName = formatting::trimText(name);
    if (trimmedName.isEmpty()) co_return false;
    UpdateGroupMetadataRequest request{trimmedName,
                                       GroupDescriptionUpdate::fromEdit(state().details->description, description)};
    QCoro::Task<bool> run =
        runReturningDetails([this, request] { return _sources.updateMetadata(_groupId, request); });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::setRole(GroupMember member, AssignableGroupRole role) {
    if (!current() || !state().canManageRoles() || !canManageMember(member) || state().busy) co_return false;
    UpdateGroupMemberRoleRequest request{role};
    QCoro::Task<bool> run = runVoid(
        [this, userId = member.userId, request] { return _sources.updateMemberRole(_groupId, userId, request); });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::removeMember(GroupMember member) {
    if (!current() || !canManageMember(member) || state().busy) co_return false;
    QCoro::Task<bool> run =
        runVoid([this, userId = member.userId] { return _sources.removeMember(_groupId, userId); });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::transferOwnership(GroupMember member) {
    if (!current() || !state().canManageRoles() || state().busy) co_return false;
    if (_sources.currentUserId && member.userId == *_sources.currentUserId) co_return false;
    TransferGroupOwnershipRequest request{member.userId};
    QCoro::Task<bool> run =
        runReturningDetails([this, request] { return _sources.transferOwnership(_groupId, request); });
    co_return co_await run;
}

QCoro::Task<bool> GroupDetailsController::leave() {
    if (!current() || !state().canLeave() || !_sources.currentUserId || state().busy) co_return false;
    QPointer<GroupDetailsController> self(this);
    QCoro::Task<bool> run =
        runVoid([this, userId = *_sources.currentUserId] { return _sources.removeMember(_groupId, userId); });
    const bool left = co_await run;
    if (!left || !self || !self->current()) co_return false;
    GroupDetailsState next = state();
    next.removed = true;
    apply(std::move(next));
    co_return true;
}

QCoro::Task<bool> GroupDetailsController::deleteEmptyGroup() {
    if (!current() || !state().canManageRoles() || state().busy) co_return false;
    QPointer<GroupDetailsController> self(this);
    startChange(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> call = _sources.deleteEmptyGroup(_groupId);
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current()) co_return false;
    GroupDetailsState next = state();
    next.busy = false;
    if (!failure) {
        next.removed = true;
        next.deleted = true;
        apply(std::move(next));
        co_return true;
    }
    const std::optional<GroupConversationException> group = groupFailure(failure);
    const GroupConversationErrorKind kind = group ? group->kind() : GroupConversationErrorKind::unexpected;
    // A group already gone is what the user wanted, but it was not this call that deleted it.
    const bool gone = kind == GroupConversationErrorKind::groupNotFound;
    next.removed = gone;
    next.deleteErrorKind = kind;
    next.error = failureText(failure);
    apply(std::move(next));
    co_return gone;
}

bool GroupDetailsController::canManageMember(const GroupMember& member) const {
    if (_sources.currentUserId && member.userId == *_sources.currentUserId) return false;
    const std::optional<GroupConversationRole> own = role();
    if (!own || member.role == GroupConversationRole::owner) return false;
    return *own == GroupConversationRole::owner ||
           (*own == GroupConversationRole::admin && member.role == GroupConversationRole::member);
}

void GroupDetailsController::dispose() {
    _disposed = true;
    ++_generation;
}

// ---- provider -------------------------------------------------------------------------------------

namespace {

using List = QPointer<ConversationsController>;

ConversationsController& reach(const List& list) {
    if (!list) throw GroupConversationException(GroupConversationErrorKind::unavailable, group_texts::kGroupsUnavailable);
    return *list;
}

QCoro::Task<GroupConversationDetails> readDetails(List list, QString groupId) {
    QCoro::Task<GroupConversationDetails> call = reach(list).getGroupDetails(std::move(groupId));
    co_return co_await call;
}

QCoro::Task<void> addThrough(List list, QString groupId, AddGroupMembersRequest request) {
    QCoro::Task<AddGroupMembersResult> call = reach(list).addGroupMembers(std::move(groupId), std::move(request));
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

}  // namespace

const state::ControllerFamily<GroupDetailsController, QString> groupDetailsControllerProvider{
    [](state::Ref& ref, const QString& groupId) {
        ConversationsController& list = ref.watch(conversationsProvider.controller);
        const auth::AuthState auth = ref.watch(auth::sessionAuthStateProvider);
        const List weak(&list);
        GroupDetailsController::Sources sources;
        sources.cachedDetails = [weak](const QString& id) -> std::optional<GroupConversationDetails> {
            if (!weak) return std::nullopt;
            const auto found = weak->groupDetailsById().constFind(id);
            if (found == weak->groupDetailsById().cend()) return std::nullopt;
            return *found;
        };
        sources.missingFromLoadedList = [weak](const QString& id) {
            if (!weak || !weak->state().hasData()) return false;
            for (const Conversation& conversation : weak->state().conversations) {
                if (conversation.id == id) return false;
            }
            return true;
        };
        sources.getDetails = [weak](QString id) { return readDetails(weak, std::move(id)); };
        sources.addMembers = [weak](QString id, AddGroupMembersRequest request) {
            return addThrough(weak, std::move(id), std::move(request));
        };
        sources.updateMetadata = [weak](QString id, UpdateGroupMetadataRequest request) {
            return updateThrough(weak, std::move(id), std::move(request));
        };
        sources.updateMemberRole = [weak](QString id, QString userId, UpdateGroupMemberRoleRequest request) {
            return setRoleThrough(weak, std::move(id), std::move(userId), std::move(request));
        };
        sources.removeMember = [weak](QString id, QString userId) {
            return removeThrough(weak, std::move(id), std::move(userId));
        };
        sources.transferOwnership = [weak](QString id, TransferGroupOwnershipRequest request) {
            return transferThrough(weak, std::move(id), std::move(request));
        };
        sources.deleteEmptyGroup = [weak](QString id) { return deleteThrough(weak, std::move(id)); };
        sources.currentUserId = auth.userId();
        sources.session = ref.watch(auth::sessionGuardProvider);
        auto controller = std::make_unique<GroupDetailsController>(groupId, std::move(sources));
        // The group screens take up every publication of the list (realtime group changes, removals).
        QObject::connect(&list, &state::ControllerBase::stateChanged, controller.get(),
                         &GroupDetailsController::synchronize);
        return controller;
    },
    {.name = QStringLiteral("groupDetailsController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
