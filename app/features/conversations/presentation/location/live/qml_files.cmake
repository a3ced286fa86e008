# The live-location card and its page.
list(APPEND _location_qml
  features/conversations/presentation/location/live/qml/ChatLiveLocationCard.qml
  features/conversations/presentation/location/live/qml/LiveLocationPage.qml
)
