#include "features/conversations/presentation/groups/views/group_avatar_model.h"

#include "core/localization/ui_language.h"

namespace trivalo::conversations {

GroupAvatarModel::GroupAvatarModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupAvatarModel::~GroupAvatarModel() = default;

void GroupAvatarModel::setName(const QString& name) {
    _name = name;
    _changes.publish();
}

void GroupAvatarModel::setAvatarUrl(const QString& avatarUrl) {
    _avatarUrl = avatarUrl;
    _changes.publish();
}

QString GroupAvatarModel::initial() const {
    const QString name = _name.trimmed();
    if (name.isEmpty()) return QStringLiteral("?");
    // One unit, except that half of a surrogate pair draws as a broken glyph: a name starting
    // outside the basic plane keeps its whole first character.
    const bool pair = name.size() >= 2 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate();
    return name.left(pair ? 2 : 1).toUpper();
}

QString GroupAvatarModel::accessibleName() const {
    return localization::translate(QStringLiteral("Avatar do grupo %1")).arg(_name);
}

}  // namespace trivalo::conversations
