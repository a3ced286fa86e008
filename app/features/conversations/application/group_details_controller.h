#pragma once

#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider_family.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_exception.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace trivalo::conversations {

// One group as its screens see it: the details, what is running, and what went wrong last.
struct GroupDetailsState {
    std::optional<GroupConversationDetails> details;
    // A first load runs (only while no details are held).
    bool loading = false;
    // A change runs; every change refuses while it does.
    bool busy = false;
    // The last load was refused with the "unavailable" kind.
    bool unavailable = false;
    // The user is no longer in the group, or the group is gone. Never turns back.
    bool removed = false;
    // The user deleted the group here. Never turns back.
    bool deleted = false;
    // The kind of the last failed deletion; the details page picks its follow-up by it.
    std::optional<GroupConversationErrorKind> deleteErrorKind;
    // The Portuguese text of the last failure.
    std::optional<QString> error;

    bool canEdit() const;
    bool canManageRoles() const;
    // True while no details are held: only an owner has to hand the group over first.
    bool canLeave() const;
    bool canAddMembers() const;

    friend bool operator==(const GroupDetailsState&, const GroupDetailsState&) = default;
};

// Holds one group for the group screens and makes every change a member can make to it. It never
// reaches the server itself: every read and change goes through the conversation list's group
// operations, which keep the list's group cache current. Nothing is thrown to a caller: a failure
// becomes the state's `error`, and every change answers whether it was made.
class GroupDetailsController final : public state::Controller<GroupDetailsState> {
    Q_OBJECT
public:
    // A group holds at most this many members.
    static constexpr std::int64_t memberLimit = 256;

    // The conversation list's group operations and caches this controller works through.
    struct Sources {
        // The list's cached details of a group, if any.
        std::function<std::optional<GroupConversationDetails>(const QString& groupId)> cachedDetails;
        // The list has loaded and holds no conversation with this id.
        std::function<bool(const QString& groupId)> missingFromLoadedList;
        std::function<QCoro::Task<GroupConversationDetails>(QString groupId)> getDetails;
        std::function<QCoro::Task<void>(QString groupId, AddGroupMembersRequest request)> addMembers;
        std::function<QCoro::Task<GroupConversationDetails>(QString groupId, UpdateGroupMetadataRequest request)>
            updateMetadata;
        std::function<QCoro::Task<void>(QString groupId, QString userId, UpdateGroupMemberRoleRequest request)>
            updateMemberRole;
        std::function<QCoro::Task<void>(QString groupId, QString userId)> removeMember;
        std::function<QCoro::Task<GroupConversationDetails>(QString groupId, TransferGroupOwnershipRequest request)>
            transferOwnership;
        std::function<QCoro::Task<void>(QString groupId)> deleteEmptyGroup;
        // The signed-in user, when known.
        std::optional<QString> currentUserId;
        auth::SessionGuard session;
    };

    GroupDetailsController(QString groupId, Sources sources);
    ~GroupDetailsController() override;

    const QString& groupId() const { return _groupId; }

    // Reads the details again; only the newest of overlapping loads publishes.
    QCoro::Task<void> load();
    // Takes up what the list's group cache and list hold now.
    void synchronize();

    QCoro::Task<bool> addMembers(QStringList userIds);
    QCoro::Task<bool> updateMetadata(QString name, QString description);
    QCoro::Task<bool> setRole(GroupMember member, AssignableGroupRole role);
    QCoro::Task<bool> removeMember(GroupMember member);
    QCoro::Task<bool> transferOwnership(GroupMember member);
    QCoro::Task<bool> leave();
    // True also when the group no longer exists on the server (then `removed` but not `deleted`).
    QCoro::Task<bool> deleteEmptyGroup();

    // Nobody manages the owner or themselves; an admin manages plain members only.
    bool canManageMember(const GroupMember& member) const;

    // No result of a running request is published from here on and changes answer false.
    void dispose();

private:
    using Request = std::function<QCoro::Task<void>()>;
    using DetailsRequest = std::function<QCoro::Task<GroupConversationDetails>()>;

    bool current() const;
    std::optional<GroupConversationRole> role() const;
    // Publishes `next`, keeping `removed` and `deleted` once they are true.
    void apply(GroupDetailsState next);
    void startChange(bool clearDeleteError = false);
    void failChange(const std::exception_ptr& failure);
    std::optional<GroupConversationDetails> cached() const;

    QCoro::Task<bool> runVoid(Request request);
    QCoro::Task<bool> runReturningDetails(DetailsRequest request);

    QString _groupId;
    Sources _sources;
    std::int64_t _generation = 0;
    bool _disposed = false;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// One controller per group conversation id, over the session's conversation list. Any change of
// the list controller or of the session replaces it; released when nobody watches it.
extern const state::ControllerFamily<GroupDetailsController, QString> groupDetailsControllerProvider;

}  // namespace trivalo::conversations
