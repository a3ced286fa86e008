# The panorama layout of the live direct info page, and the sheet and notice both info pages show.
list(APPEND _direct_info_qml
  features/conversations/presentation/direct_info/panorama/qml/DirectInfoPanoramaLayout.qml
  features/conversations/presentation/direct_info/panorama/qml/DirectInfoMoreOptionsSheet.qml
  features/conversations/presentation/direct_info/panorama/qml/DirectInfoTemporaryMessagesSheet.qml
  features/conversations/presentation/direct_info/panorama/qml/DirectInfoEncryptionDialog.qml
)
