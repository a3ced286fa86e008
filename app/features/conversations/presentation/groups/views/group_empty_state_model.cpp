#include "features/conversations/presentation/groups/views/group_empty_state_model.h"

#include "core/icons/trivalo_icon_kind.h"

namespace trivalo::conversations {

GroupEmptyStateModel::GroupEmptyStateModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupEmptyStateModel::~GroupEmptyStateModel() = default;

void GroupEmptyStateModel::setIconName(const QString& name) {
    _iconName = name;
    _iconKind = -1;
    for (const icons::TrivaloIconKind kind : icons::allTrivaloIconKinds) {
        // TrivaloIcon's Kind lists the same glyphs in the same order.
        if (icons::trivaloIconKindName(kind) == name) _iconKind = static_cast<int>(kind);
    }
    _changes.publish();
}

}  // namespace trivalo::conversations
