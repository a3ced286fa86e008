# The contact header of the direct info pages: photo, about note, name and presence.
list(APPEND _direct_info_qml
  features/conversations/presentation/direct_info/header/qml/DirectContactHeader.qml
  features/conversations/presentation/direct_info/header/qml/ContactProfilePhoto.qml
  features/conversations/presentation/direct_info/header/qml/ContactProfilePhotoViewer.qml
  features/conversations/presentation/direct_info/header/qml/ContactAboutNote.qml
)
