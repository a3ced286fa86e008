list(APPEND _notifications_qml
  features/notifications/presentation/preferences/qml/NoticeCard.qml
  features/notifications/presentation/preferences/qml/NoticeChoiceRow.qml
  features/notifications/presentation/preferences/qml/NoticeSwitchRow.qml
  features/notifications/presentation/preferences/qml/NotificationPreferencesPage.qml
  features/notifications/presentation/preferences/qml/QuietPeriodSheet.qml
)
