# The call layouts: the production layout with its voice and video arrangements, the video stage,
# their shared small views, and the Windows accepted-call layout.
list(APPEND _calls_ui_qml
  features/calls/presentation/layouts/qml/ProductionCallLayout.qml
  features/calls/presentation/layouts/qml/ProductionAudioCallLayout.qml
  features/calls/presentation/layouts/qml/ProductionVideoCallLayout.qml
  features/calls/presentation/layouts/qml/ProductionVideoStage.qml
  features/calls/presentation/layouts/qml/ProductionLocalVideoPreview.qml
  features/calls/presentation/layouts/qml/CallIdentityHalo.qml
  features/calls/presentation/layouts/qml/CallStatusPill.qml
  features/calls/presentation/layouts/qml/VideoEdgeScrim.qml
  features/calls/presentation/layouts/qml/VideoIdentityOverlay.qml
  features/calls/presentation/layouts/qml/WindowsActiveCallLayout.qml
  features/calls/presentation/layouts/qml/WindowsActiveCallHeader.qml
  features/calls/presentation/layouts/qml/WindowsVoiceIdentity.qml
  features/calls/presentation/layouts/qml/WindowsCallBackButton.qml)
