list(APPEND _notifications_qml
  features/notifications/presentation/tone_picker/qml/CallTonePickerSheet.qml
)
