/*
 * Turns the controller's snapshot into searchable rows and status texts. Snapshot signals,
 * lifecycle changes and search edits all go through changed(), which rebuilds the rows before it
 * publishes, so a reader told of a change finds matching rows. Returning to the foreground also
 * starts a load if no list is shown and asks for a restore.
 */
#include "features/auth/presentation/gate/local_list_startup_page_model.h"

#include "core/localization/ui_language.h"
#include "features/auth/presentation/gate/local_list_preview_controller.h"

namespace trivalo::auth {

LocalListStartupPageModel::LocalListStartupPageModel(LocalListPreviewController& controller, bool allowed,
                                                     platform::AppLifecycle& lifecycle, std::function<void()> restore,
                                                     QObject* parent)
    : QObject(parent),
      _controller(&controller),
      _allowed(allowed),
      _restore(std::move(restore)),
      _foreground(lifecycle.state() == platform::AppLifecycleState::resumed) {
    _rows = new models::IdListModelOf<LocalListEntry>(
        [](const LocalListEntry& entry) { return entry.id; },
        {{"conversationId", [](const LocalListEntry& entry) { return QVariant(entry.id); }},
         {"title", [](const LocalListEntry& entry) { return QVariant(entry.title); }},
         {"group", [](const LocalListEntry& entry) { return QVariant(entry.group); }}},
        this);
    connect(&controller, &LocalListPreviewController::snapshotChanged, this, &LocalListStartupPageModel::changed);
    connect(&lifecycle, &platform::AppLifecycle::stateChanged, this, &LocalListStartupPageModel::onLifecycle);
    changed();
    _changes.start();
}

void LocalListStartupPageModel::changed() {
    std::vector<LocalListEntry> rows;
    if (hasList()) {
        for (const LocalListEntry& entry : _controller->snapshot()->entries) {
            // _search is already lower-case, so only the title is converted. An empty search keeps
            // every row.
            if (entry.title.toLower().contains(_search)) rows.push_back(entry);
        }
    }
    _rows->setItems(std::move(rows));
    _changes.publish();
}

void LocalListStartupPageModel::onLifecycle(platform::AppLifecycleState state) {
    // Runs before _foreground is updated, so a list that expired in the background is rejected
    // before it could reappear.
    if (_controller) _controller->validateVisibility();
    _foreground = state == platform::AppLifecycleState::resumed;
    changed();
    if (!_foreground) return;
    // The result is not awaited; a loaded list arrives through snapshotChanged.
    if (_controller && !_controller->snapshot()) _controller->hydrate();
    if (_restore) _restore();
}

bool LocalListStartupPageModel::hasList() const {
    // Leaving the foreground hides the list even though the controller still holds it.
    return _allowed && _foreground && _controller && _controller->snapshot().has_value();
}

QString LocalListStartupPageModel::statusTitle() const {
    return localization::translate(hasList() ? startup_texts::savedListConnecting : startup_texts::connecting);
}

QString LocalListStartupPageModel::statusSubtitle() const {
    return localization::translate(hasList() ? startup_texts::sendAfterReconnect : startup_texts::listWhenConnected);
}

// hasList() must come first, as it guarantees the controller and the snapshot read after it.
bool LocalListStartupPageModel::truncated() const { return hasList() && _controller->snapshot()->truncated; }

void LocalListStartupPageModel::setSearchText(const QString& text) {
    // Only the lower-case form is kept, so going from "Ana" to "ana" rebuilds nothing.
    const QString lowered = text.toLower();
    if (lowered == _search) return;
    _search = lowered;
    changed();
}

void LocalListStartupPageModel::retry() {
    if (_restore) _restore();
}

}  // namespace trivalo::auth
