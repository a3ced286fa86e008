# The group views shared by the group screens and the chat: avatars, member row, role chip, empty
# state and the details page's header pieces.
list(APPEND _group_qml
  features/conversations/presentation/groups/views/qml/GroupAvatar.qml
  features/conversations/presentation/groups/views/qml/GroupMemberAvatar.qml
  features/conversations/presentation/groups/views/qml/GroupRoleChip.qml
  features/conversations/presentation/groups/views/qml/GroupMemberTile.qml
  features/conversations/presentation/groups/views/qml/GroupEmptyState.qml
  features/conversations/presentation/groups/views/qml/GroupProfileHeader.qml
  features/conversations/presentation/groups/views/qml/GroupMembersPreviewHeader.qml
)
