#pragma once

#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "features/conversations/domain/group_conversation.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

struct GroupMembersState {
    QList<GroupMember> items;
    // The first page is being read (with no items yet, or again from the start).
    bool loading = false;
    // A further page is being read after the items shown.
    bool loadingMore = false;
    bool hasMore = false;
    // The text of the last failure, until a read succeeds.
    std::optional<QString> error;

    friend bool operator==(const GroupMembersState&, const GroupMembersState&) = default;
};

// The members of one group, read page by page through the conversation list (which keeps the
// last page it read). A member appears once even when pages overlap.
class GroupMembersController final : public state::Controller<GroupMembersState> {
    Q_OBJECT
public:
    struct Sources {
        // One page after the cursor; none when the answer no longer counts (the group is gone,
        // or the list began another read of it).
        std::function<QCoro::Task<std::optional<GroupMemberPage>>(QString groupId, std::optional<QString> cursor)>
            loadPage;
        auth::SessionGuard session;
    };

    GroupMembersController(QString groupId, Sources sources);
    ~GroupMembersController() override;

    // Without `refresh`: the next page after the last one read, appended (nothing while a read
    // runs or once every page is in). With `refresh`: from the first page again, overtaking any
    // read still running.
    QCoro::Task<void> load(bool refresh = false);

private:
    QString _groupId;
    Sources _sources;
    std::optional<QString> _cursor;
    bool _started = false;
    std::int64_t _generation = 0;
};

}  // namespace trivalo::conversations
