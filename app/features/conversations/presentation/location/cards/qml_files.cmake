# The point card, its bubble and the point details page.
list(APPEND _location_qml
  features/conversations/presentation/location/cards/qml/ChatLocationBubble.qml
)
