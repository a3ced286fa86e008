list(APPEND _calls_ui_qml features/calls/presentation/compact/qml/CompactCallContent.qml)
list(APPEND _calls_ui_qml features/calls/presentation/compact/qml/MinimizeCallButton.qml)
list(APPEND _calls_ui_qml features/calls/presentation/compact/qml/FloatingCallWindow.qml)
