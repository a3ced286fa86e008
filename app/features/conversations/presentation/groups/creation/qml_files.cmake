list(APPEND _group_qml features/conversations/presentation/groups/creation/qml/GroupCreationPage.qml)
list(APPEND _group_qml features/conversations/presentation/groups/creation/qml/GroupParticipantRow.qml)
