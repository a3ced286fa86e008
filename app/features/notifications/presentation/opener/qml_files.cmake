list(APPEND _notifications_qml
  features/notifications/presentation/opener/qml/NotificationChatPage.qml)
