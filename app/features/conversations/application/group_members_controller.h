#pragma once

#include "core/async/stream.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "features/conversations/application/group_event_window.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_event.h"
#include "features/profile/application/current_profile_controller.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

struct GroupMembersState {
    // The members known so far, in list order; one entry per user id.
    QList<GroupMember> items;
    // The first page is being read (with no items yet, or again from the start).
    bool loading = false;
    // A further page is being read after the items shown.
    bool loadingMore = false;
    bool hasMore = true;
    // Where the next page starts, as the server gave it with the last page.
    std::optional<QString> cursor;
    // The text of the last failure, until a read starts again.
    std::optional<QString> error;

    // Nothing read yet: the first page is still to come.
    static GroupMembersState empty() { return {}; }
    // The user lost the group: nothing to show and nothing to read.
    static GroupMembersState closed() {
        GroupMembersState state;
        state.hasMore = false;
        return state;
    }

    friend bool operator==(const GroupMembersState&, const GroupMembersState&) = default;
};

// What the members controller needs of the conversation list, which reads every page and keeps
// the last one it read per group.
class GroupMemberPages {
public:
    virtual ~GroupMemberPages() = default;

    // The page the list holds for the group now, if any.
    virtual std::optional<GroupMemberPage> cachedPage(const QString& groupId) const = 0;
    // One page after the cursor (the first without one); none when the list dropped the read
    // (closed, the group lost, or its pages invalidated meanwhile).
    virtual QCoro::Task<std::optional<GroupMemberPage>> fetchPage(QString groupId, std::optional<QString> cursor) = 0;
    // The user the list was made for.
    virtual std::optional<QString> currentUserId() const = 0;
};

// The members of one group, read page by page through the conversation list and kept current by
// the group's realtime events and by the member changes made here. The user's own entry shows
// their current profile's name and photo.
class GroupMembersController final : public state::Controller<GroupMembersState> {
    Q_OBJECT
public:
    struct Collaborators {
        std::shared_ptr<GroupMemberPages> pages;
        // The realtime group events; none without the server's services.
        std::optional<async::Stream<GroupConversationEvent>> events;
        auth::SessionGuard session;
    };

    GroupMembersController(QString groupId, Collaborators collaborators);
    ~GroupMembersController() override;

    // Without `refresh`: the first page when nothing is shown, else the next one, merged in
    // (nothing while a read runs or once every page is in). With `refresh`: from the first page
    // again, replacing the items.
    QCoro::Task<void> load(bool refresh = false);
    void remove(const QString& userId);
    void updateRole(const QString& userId, GroupConversationRole role);
    void applyCurrentProfile(const profile::CurrentProfileState& profile);
    void applyEvent(const GroupConversationEvent& event);
    void dispose();

private:
    bool isCurrent(std::int64_t generation) const;
    // The state with a running load given up: its answer is dropped when it arrives.
    GroupMembersState cancelPendingLoad();
    QList<GroupMember> withCurrentProfile(const QList<GroupMember>& items) const;
    // Publishes `next` with the own entry as the current profile shows it.
    void publishState(GroupMembersState next);

    QString _groupId;
    Collaborators _c;
    async::ScopedSubscription _events;
    GroupEventWindow _deliveries;
    std::optional<profile::CurrentProfileState> _profile;
    // The cursors asked for since the last refresh: a page pointing back at one of them would
    // have scrolling read the same pages for ever.
    QSet<QString> _requestedCursors;
    bool _removed = false;
    bool _disposed = false;
    std::int64_t _generation = 0;
};

}  // namespace trivalo::conversations
