#pragma once

#include "core/session/auth_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class ClearGroupHistoryDialogModel;
class GroupDetailsController;
class GroupMembersController;

// What the group details page follows while it lives; each call comes on the event loop.
struct GroupDetailsPageFollowers {
    // The details, the members, the own profile or the clear action changed, or a controller
    // was replaced.
    std::function<void()> changed;
    // The session's conversation list published a new state.
    std::function<void()> conversationListChanged;
    // Someone is signed in, or nobody is any more.
    std::function<void(bool authenticated)> authenticated;
};

// Everything the group details page reaches outside itself: the session's group controllers and
// the screens it opens. The app builds it over the open session; tests give a fake.
class GroupDetailsPageHost {
public:
    virtual ~GroupDetailsPageHost() = default;

    // The group's controllers now; null without an open session.
    virtual GroupDetailsController* details() = 0;
    virtual GroupMembersController* members() = 0;
    // Starts the calls of `followers`; they stop when the handle goes.
    virtual std::shared_ptr<void> follow(GroupDetailsPageFollowers followers) = 0;

    virtual std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() = 0;
    // The signed-in user's id as the authentication state holds it.
    virtual std::optional<QString> currentUserId() = 0;
    // The own profile's id and its avatar revision.
    virtual std::optional<QString> profileUserId() = 0;
    virtual int profileAvatarRevision() = 0;

    // Whether the session offers clearing a group's history for the user.
    virtual bool clearHistoryAvailable() = 0;
    // Asks in `dialog`, then clears; true when cleared while `screen` still lives. Never throws.
    virtual QCoro::Task<bool> confirmClearHistory(QObject* screen, ClearGroupHistoryDialogModel* dialog,
                                                  Conversation group) = 0;
    // True only for the first screen that claims the removed conversation.
    virtual bool claimRemoval(const QString& conversationId) = 0;
    // The app's home, or the navigator's first route.
    virtual void navigateToConversationList() = 0;
    virtual void popToFirstRoute() = 0;
    // The app bar's back arrow.
    virtual void back() = 0;
    virtual void showNotice(const QString& text) = 0;

    virtual void openChat(Conversation group) = 0;
    virtual void openMembers(bool focusSearch, std::function<void(GroupMember)> memberActions) = 0;
    // Completes once the picker left; `submit` adds the chosen ids.
    virtual QCoro::Task<void> openParticipantPicker(std::function<QCoro::Task<bool>(QStringList)> submit) = 0;
    virtual void openSharedContent() = 0;
    virtual void openStarredMessages(Conversation group) = 0;
    virtual void openReport() = 0;
};

}  // namespace trivalo::conversations
