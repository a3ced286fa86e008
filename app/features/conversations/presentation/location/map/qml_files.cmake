# The map every location screen shares.
list(APPEND _location_qml
  features/conversations/presentation/location/map/qml/ChatPointMap.qml
  features/conversations/presentation/location/map/qml/ChatPointMapView.qml
  features/conversations/presentation/location/map/qml/LocationPreviewPin.qml
)
