# The direct info page shown from the local history while the server cannot be reached.
list(APPEND _direct_info_qml
  features/conversations/presentation/direct_info/retained/qml/RetainedDirectConversationInfoPage.qml
)
