#include "features/conversations/presentation/groups/views/group_member_tile_model.h"

#include "base/instant.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/groups/views/group_member_role.h"

namespace trivalo::conversations {

using localization::translate;

GroupMemberTileModel::GroupMemberTileModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupMemberTileModel::~GroupMemberTileModel() = default;

void GroupMemberTileModel::setUserId(const QString& userId) {
    _userId = userId;
    _changes.publish();
}

void GroupMemberTileModel::setDisplayName(const QString& displayName) {
    _displayName = displayName;
    _changes.publish();
}

void GroupMemberTileModel::setRole(const QString& role) {
    _role = role;
    _changes.publish();
}

void GroupMemberTileModel::setJoinedAt(const QString& joinedAt) {
    _joinedAt = joinedAt;
    _changes.publish();
}

void GroupMemberTileModel::setCompact(bool compact) {
    _compact = compact;
    _changes.publish();
}

void GroupMemberTileModel::setCurrentUser(bool currentUser) {
    _currentUser = currentUser;
    _changes.publish();
}

void GroupMemberTileModel::setAvailableWidth(double width) {
    _availableWidth = width;
    _changes.publish();
}

void GroupMemberTileModel::setTextScale(double scale) {
    _textScale = scale;
    _changes.publish();
}

GroupConversationRole GroupMemberTileModel::roleValue() const { return groupViewRole(_role); }

QString GroupMemberTileModel::actionsTooltip() const {
    return translate(QStringLiteral("Ações de %1")).arg(_displayName);
}

QString GroupMemberTileModel::nameAccessibleName() const {
    if (_compact && roleValue() == GroupConversationRole::member)
        return _displayName + QStringLiteral(", ") + groupRoleLabel(roleValue());
    return _displayName;
}

QString GroupMemberTileModel::roleText() const {
    const QString label = groupRoleLabel(roleValue());
    return mine() ? translate(QStringLiteral("Você · %1")).arg(label) : label;
}

bool GroupMemberTileModel::roleAccessible() const {
    return !(_compact && roleValue() == GroupConversationRole::member) || _currentUser;
}

QString GroupMemberTileModel::joinedText() const {
    if (_compact) return {};
    const QString date = shortDate(_joinedAt);
    return date.isEmpty() ? QString() : translate(QStringLiteral("Entrou em %1")).arg(date);
}

QString GroupMemberTileModel::shortDate(const QString& isoTime) {
    const auto instant = formatting::Instant::parseIso8601(isoTime);
    if (!instant) return {};
    // The record's own calendar day: a member who joined late on the 31st in UTC joined on the
    // 31st wherever the computer is.
    return instant->toUtc().toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace trivalo::conversations
