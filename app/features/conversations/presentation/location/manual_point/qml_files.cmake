# The typed-coordinates dialog of the location editor.
list(APPEND _location_qml
  features/conversations/presentation/location/manual_point/qml/ManualPointDialog.qml
)
