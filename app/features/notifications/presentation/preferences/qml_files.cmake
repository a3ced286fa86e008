list(APPEND _notifications_qml
  features/notifications/presentation/preferences/qml/NotificationPreferencesPage.qml)
