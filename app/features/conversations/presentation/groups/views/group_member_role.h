#pragma once

#include "features/conversations/domain/conversation.h"

#include <QString>

namespace trivalo::conversations {

// A role as the group views receive it from QML ("owner", "admin" or "member"); any other text
// reads as a plain member, so an unknown role never shows a member more rights than they have.
GroupConversationRole groupViewRole(const QString& wire);

// The role's label on member rows and chips. It has no English form: it reads the same in both
// languages.
QString groupRoleLabel(GroupConversationRole role);

}  // namespace trivalo::conversations
