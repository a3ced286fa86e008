# The call controls: the glyph view is C++; these are the views around it.
list(APPEND _calls_ui_qml
  features/calls/presentation/controls/qml/CallDurationPresentation.qml
  features/calls/presentation/controls/qml/WindowsCallActionTile.qml
  features/calls/presentation/controls/qml/ProductionCallAction.qml
  features/calls/presentation/controls/qml/CallActionDock.qml)
