# The location editor page: the chooser, the review, the nearby places.
list(APPEND _location_qml
  features/conversations/presentation/location/editor/qml/ChatLocationEditorPage.qml
  features/conversations/presentation/location/editor/qml/LocationActionRow.qml
  features/conversations/presentation/location/editor/qml/LocationActionRowContent.qml
  features/conversations/presentation/location/editor/qml/LocationChip.qml
)
