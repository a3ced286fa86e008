# The audio-output control of the Windows call controls and its movable panel.
list(APPEND _calls_ui_qml features/calls/presentation/audio_output_menu/qml/WindowsAudioOutputControl.qml)
list(APPEND _calls_ui_qml features/calls/presentation/audio_output_menu/qml/WindowsAudioOutputPanel.qml)
