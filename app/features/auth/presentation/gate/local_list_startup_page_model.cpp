#include "features/auth/presentation/gate/local_list_startup_page_model.h"

#include "features/auth/presentation/gate/local_list_preview_controller.h"

#include <QVariantMap>

namespace trivalo::auth {

LocalListStartupPageModel::LocalListStartupPageModel(LocalListPreviewController& controller, bool allowed,
                                                     platform::AppLifecycle& lifecycle, std::function<void()> restore,
                                                     QObject* parent)
    : QObject(parent),
      _controller(&controller),
      _allowed(allowed),
      _restore(std::move(restore)),
      _foreground(lifecycle.state() == platform::AppLifecycleState::resumed) {
    connect(&controller, &LocalListPreviewController::snapshotChanged, this, &LocalListStartupPageModel::changed);
    connect(&lifecycle, &platform::AppLifecycle::stateChanged, this, &LocalListStartupPageModel::onLifecycle);
}

void LocalListStartupPageModel::onLifecycle(platform::AppLifecycleState state) {
    if (_controller) _controller->validateVisibility();
    _foreground = state == platform::AppLifecycleState::resumed;
    emit changed();
    if (!_foreground) return;
    if (_controller && !_controller->snapshot()) _controller->hydrate();
    if (_restore) _restore();
}

bool LocalListStartupPageModel::hasList() const {
    return _allowed && _foreground && _controller && _controller->snapshot().has_value();
}

QString LocalListStartupPageModel::statusTitle() const {
    return hasList() ? startup_texts::savedListConnecting : startup_texts::connecting;
}

QString LocalListStartupPageModel::statusSubtitle() const {
    return hasList() ? startup_texts::sendAfterReconnect : startup_texts::listWhenConnected;
}

bool LocalListStartupPageModel::truncated() const { return hasList() && _controller->snapshot()->truncated; }

void LocalListStartupPageModel::setSearchText(const QString& text) {
    const QString lowered = text.toLower();
    if (lowered == _search) return;
    _search = lowered;
    emit changed();
}

QVariantList LocalListStartupPageModel::rows() const {
    QVariantList rows;
    if (!hasList()) return rows;
    for (const LocalListEntry& entry : _controller->snapshot()->entries) {
        if (!entry.title.toLower().contains(_search)) continue;
        rows.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("group"), entry.group}});
    }
    return rows;
}

void LocalListStartupPageModel::retry() {
    if (_restore) _restore();
}

}  // namespace trivalo::auth
