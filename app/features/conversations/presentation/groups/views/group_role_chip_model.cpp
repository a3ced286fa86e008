#include "features/conversations/presentation/groups/views/group_role_chip_model.h"

#include "features/conversations/presentation/groups/views/group_member_role.h"

namespace trivalo::conversations {

GroupRoleChipModel::GroupRoleChipModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupRoleChipModel::~GroupRoleChipModel() = default;

void GroupRoleChipModel::setRole(const QString& role) {
    _role = role;
    _changes.publish();
}

QString GroupRoleChipModel::label() const { return groupRoleLabel(groupViewRole(_role)); }

}  // namespace trivalo::conversations
