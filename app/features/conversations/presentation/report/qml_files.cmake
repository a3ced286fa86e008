# The report page of a conversation.
list(APPEND _group_qml features/conversations/presentation/report/qml/ConversationReportPage.qml)
