// Placeholder until the controller lands.
#include "features/notifications/application/notice_foreground_source.h"

namespace trivalo::notifications {

QtNoticeForegroundSource::QtNoticeForegroundSource(QObject* parent) : NoticeForegroundSource(parent) {}
std::optional<platform::AppLifecycleState> QtNoticeForegroundSource::state() const { return _state; }

}  // namespace trivalo::notifications
