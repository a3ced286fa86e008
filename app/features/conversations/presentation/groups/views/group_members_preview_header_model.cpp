#include "features/conversations/presentation/groups/views/group_members_preview_header_model.h"

namespace trivalo::conversations {

GroupMembersPreviewHeaderModel::GroupMembersPreviewHeaderModel(QObject* parent) : QObject(parent) {
    _changes.start();
}

GroupMembersPreviewHeaderModel::~GroupMembersPreviewHeaderModel() = default;

void GroupMembersPreviewHeaderModel::setAvailableWidth(double width) {
    _availableWidth = width;
    _changes.publish();
}

void GroupMembersPreviewHeaderModel::setTextScale(double scale) {
    _textScale = scale;
    _changes.publish();
}

}  // namespace trivalo::conversations
