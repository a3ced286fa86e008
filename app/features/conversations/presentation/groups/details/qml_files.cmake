# The group details page with its sheets and dialogs.
list(APPEND _group_qml
  features/conversations/presentation/groups/details/qml/GroupDetailsPage.qml
  features/conversations/presentation/groups/details/qml/GroupSheetFrame.qml
  features/conversations/presentation/groups/details/qml/GroupSheetRow.qml
  features/conversations/presentation/groups/details/qml/GroupMemberActionsSheet.qml
  features/conversations/presentation/groups/details/qml/GroupNewOwnerSheet.qml
  features/conversations/presentation/groups/details/qml/GroupMetadataSheet.qml
  features/conversations/presentation/groups/details/qml/GroupConfirmationDialog.qml
  features/conversations/presentation/groups/details/qml/GroupDeleteDialog.qml
  features/conversations/presentation/groups/details/qml/GroupInformationDialog.qml
  features/conversations/presentation/groups/details/qml/GroupTemporaryMessagesSheet.qml
)
