// Placeholder until the foreground notices land.
#include "features/notifications/data/windows_foreground_notices.h"

namespace trivalo::notifications {

struct WindowsForegroundNotices::Private {};

WindowsForegroundNotices::WindowsForegroundNotices(Take, Binding, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {}
WindowsForegroundNotices::~WindowsForegroundNotices() = default;
bool WindowsForegroundNotices::showing() const { return false; }
std::optional<ChatNotice> WindowsForegroundNotices::shown() const { return std::nullopt; }
void WindowsForegroundNotices::received() {}
void WindowsForegroundNotices::retry() {}
void WindowsForegroundNotices::focus(bool) {}
void WindowsForegroundNotices::invalidate(bool) {}
void WindowsForegroundNotices::dismiss() {}
void WindowsForegroundNotices::open() {}
void WindowsForegroundNotices::dispose() {}

}  // namespace trivalo::notifications
