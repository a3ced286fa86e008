# The live info page of a direct conversation and its sheets.
list(APPEND _direct_info_qml
  features/conversations/presentation/direct_info/page/qml/DirectConversationInfoPage.qml
  features/conversations/presentation/direct_info/page/qml/DirectInfoConfirmDialog.qml
  features/conversations/presentation/direct_info/page/qml/DirectInfoMuteSheet.qml
  features/conversations/presentation/direct_info/page/qml/DirectInfoGroupSheet.qml
)
