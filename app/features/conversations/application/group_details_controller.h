#pragma once

#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider_family.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_exception.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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

// The conversation list's group operations and caches, as the details controller uses them: the
// provider hands in the session's list, tests a fake one.
class GroupDetailsSource {
public:
    virtual ~GroupDetailsSource() = default;

    virtual std::optional<GroupConversationDetails> cachedDetails(const QString& groupId) const = 0;
    // The list has loaded and holds no conversation with this id.
    virtual bool missingFromLoadedList(const QString& groupId) const = 0;
    virtual QCoro::Task<GroupConversationDetails> getGroupDetails(QString groupId) = 0;
    virtual QCoro::Task<void> addGroupMembers(QString groupId, AddGroupMembersRequest request) = 0;
    virtual QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString groupId,
                                                                      UpdateGroupMetadataRequest request) = 0;
    virtual QCoro::Task<void> updateGroupMemberRole(QString groupId, QString userId,
                                                    UpdateGroupMemberRoleRequest request) = 0;
    virtual QCoro::Task<void> removeGroupMember(QString groupId, QString userId) = 0;
    virtual QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString groupId,
                                                                         TransferGroupOwnershipRequest request) = 0;
    virtual QCoro::Task<void> deleteEmptyGroup(QString groupId) = 0;
};

// Holds one group for the group screens and makes every change a member can make to it. It never
// reaches the server itself: every read and change goes through the conversation list's group
// operations (its GroupDetailsSource), which keep the list's group cache current. Nothing is
// thrown to a caller: a failure becomes the state's `error`, and every change answers whether it
// was made.
class GroupDetailsController final : public state::Controller<GroupDetailsState> {
    Q_OBJECT
public:
    // A group holds at most this many members.
    static constexpr std::int64_t memberLimit = 256;

    GroupDetailsController(QString groupId, std::shared_ptr<GroupDetailsSource> source,
                           std::optional<QString> currentUserId, auth::SessionGuard session);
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
    // A change's request; no details in the answer means "read them from the list's cache".
    using Request = std::function<QCoro::Task<std::optional<GroupConversationDetails>>(GroupDetailsSource&)>;

    bool current() const;
    // The one check after every wait: the controller still exists, is not disposed and its session
    // is still open.
    static bool stillCurrent(const QPointer<GroupDetailsController>& self);
    std::optional<GroupConversationRole> role() const;
    // Publishes `next`, keeping `removed` and `deleted` once they are true.
    void apply(GroupDetailsState next);
    void startChange(bool clearDeleteError = false);
    void failChange(const std::exception_ptr& failure);
    std::optional<GroupConversationDetails> cached() const;

    // Runs one change: busy while it runs, then its details or its failure's text.
    QCoro::Task<bool> runChange(Request request);

    QString _groupId;
    std::shared_ptr<GroupDetailsSource> _source;
    std::optional<QString> _currentUserId;
    auth::SessionGuard _session;
    std::int64_t _generation = 0;
    bool _disposed = false;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// One controller per group conversation id, over the session's conversation list. Any change of
// the list controller or of the session replaces it; released when nobody watches it.
extern const state::ControllerFamily<GroupDetailsController, QString> groupDetailsControllerProvider;

}  // namespace trivalo::conversations
