/*
 * Derives what the avatar shows from two stored strings, the name and the picture address. The
 * setters store the raw value and then publish; the trimmed name, the initial and the accessible
 * name are worked out again on each read, so nothing derived can go stale.
 */
#include "features/conversations/presentation/chat/header/group_member_avatar_model.h"

#include "core/localization/ui_language.h"

namespace trivalo::conversations {

using localization::translate;

GroupMemberAvatarModel::GroupMemberAvatarModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupMemberAvatarModel::~GroupMemberAvatarModel() = default;

void GroupMemberAvatarModel::setName(const QString& name) {
    _name = name;
    _changes.publish();
}

void GroupMemberAvatarModel::setAvatarUrl(const QString& avatarUrl) {
    _avatarUrl = avatarUrl;
    _changes.publish();
}

QString GroupMemberAvatarModel::shownName() const {
    const QString trimmed = _name.trimmed();
    // Never empty, so initial always has a character to take: "  ana " gives "ana" and then "A",
    // while a blank name gives "Participante" and then "P".
    return trimmed.isEmpty() ? QStringLiteral("Participante") : trimmed;
}

QString GroupMemberAvatarModel::initial() const {
    const QString name = shownName();
    // A character outside the basic plane is two units: both or the glyph breaks.
    const bool pair = name.size() >= 2 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate();
    return name.left(pair ? 2 : 1).toUpper();
}

QString GroupMemberAvatarModel::accessibleName() const {
    const QString text = showsPicture() ? QStringLiteral("Avatar de %1") : QStringLiteral("Monograma de %1");
    return translate(text).arg(shownName());
}

}  // namespace trivalo::conversations
