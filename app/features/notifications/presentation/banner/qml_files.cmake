list(APPEND _notifications_qml
  features/notifications/presentation/banner/qml/WindowsNoticeHost.qml
  features/notifications/presentation/banner/qml/WindowsNoticeSurface.qml
)
