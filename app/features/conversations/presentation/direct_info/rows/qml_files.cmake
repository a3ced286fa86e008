# The rows, tiles and small views the info pages are built from.
list(APPEND _direct_info_qml
  features/conversations/presentation/direct_info/rows/qml/DirectInfoSectionCard.qml
  features/conversations/presentation/direct_info/rows/qml/DirectInfoActionTile.qml
  features/conversations/presentation/direct_info/rows/qml/DirectInfoProfileRow.qml
  features/conversations/presentation/direct_info/rows/qml/DirectInfoQuickAction.qml
  features/conversations/presentation/direct_info/rows/qml/DirectInfoLoadFailure.qml
  features/conversations/presentation/direct_info/rows/qml/DirectInfoConnectionStatus.qml
  features/conversations/presentation/direct_info/rows/qml/DirectContactPlannedActions.qml
)
