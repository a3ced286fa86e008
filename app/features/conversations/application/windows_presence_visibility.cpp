#include "features/conversations/application/windows_presence_visibility.h"

#include <utility>

namespace trivalo::conversations {

SampledPresenceVisibility::SampledPresenceVisibility(async::Clock& clock,
                                                     std::function<std::optional<bool>()> sample, QObject* parent)
    : WindowsPresenceVisibility(parent), _sample(std::move(sample)) {
    _last = _sample();
    _timer = clock.createPeriodicTimer(resampleInterval, [this] { resample(); });
}

void SampledPresenceVisibility::resample() {
    if (_disposed) return;
    const std::optional<bool> next = _sample();
    if (next == _last) return;
    _last = next;
    emit changed(next);
}

void SampledPresenceVisibility::dispose() {
    _disposed = true;
    if (_timer) _timer->cancel();
}

std::optional<bool> windowExposure(const QPointer<QWindow>& window) {
    if (!window) return std::nullopt;
    const QWindow::Visibility visibility = window->visibility();
    return window->isExposed() && visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

}  // namespace trivalo::conversations
