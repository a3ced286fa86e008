# The point card, its bubble and the point details page.
list(APPEND _location_qml
  features/conversations/presentation/location/cards/qml/ChatLocationBubble.qml
  features/conversations/presentation/location/cards/qml/ChatLocationCard.qml
  features/conversations/presentation/location/cards/qml/LocationDetailsPage.qml
)
