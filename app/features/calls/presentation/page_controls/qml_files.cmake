list(APPEND _calls_ui_qml features/calls/presentation/page_controls/qml/DirectCallAvatarFallback.qml)
list(APPEND _calls_ui_qml features/calls/presentation/page_controls/qml/DirectCallControls.qml)
list(APPEND _calls_ui_qml features/calls/presentation/page_controls/qml/DirectCallMediaNotice.qml)
