#include "features/conversations/presentation/groups/views/group_profile_header_model.h"

#include "core/localization/ui_language.h"

namespace trivalo::conversations {

using localization::translate;

GroupProfileHeaderModel::GroupProfileHeaderModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupProfileHeaderModel::~GroupProfileHeaderModel() = default;

void GroupProfileHeaderModel::setMemberCount(int count) {
    _memberCount = count;
    _changes.publish();
}

void GroupProfileHeaderModel::setRoundedStyle(bool rounded) {
    _roundedStyle = rounded;
    _changes.publish();
}

QString GroupProfileHeaderModel::countText() const {
    if (_memberCount == 1) return translate(QStringLiteral("1 participante"));
    return translate(QStringLiteral("%1 participantes")).arg(_memberCount);
}

}  // namespace trivalo::conversations
