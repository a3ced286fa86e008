#include "features/conversations/presentation/groups/views/group_member_role.h"

namespace trivalo::conversations {

GroupConversationRole groupViewRole(const QString& wire) {
    return groupRoleFromWire(wire).value_or(GroupConversationRole::member);
}

QString groupRoleLabel(GroupConversationRole role) {
    switch (role) {
    case GroupConversationRole::owner: return QStringLiteral("Proprietário");
    case GroupConversationRole::admin: return QStringLiteral("Administrador");
    case GroupConversationRole::member: break;
    }
    return QStringLiteral("Membro");
}

}  // namespace trivalo::conversations
