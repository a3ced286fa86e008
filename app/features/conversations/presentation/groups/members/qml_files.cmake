# The full member list of a group and the picker that adds participants to it.
list(APPEND _group_qml
  features/conversations/presentation/groups/members/qml/GroupMembersPage.qml
  features/conversations/presentation/groups/members/qml/GroupParticipantPickerPage.qml
)
