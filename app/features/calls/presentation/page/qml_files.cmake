list(APPEND _calls_ui_qml features/calls/presentation/page/qml/DirectCallPage.qml)
