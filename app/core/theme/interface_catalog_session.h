#pragma once

#include "core/async/completer.h"
#include "core/async/single_flight.h"
#include "core/theme/interface_catalog_remote.h"
#include "core/theme/interface_catalog_selection.h"
#include "core/theme/interface_catalog_store.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace trivalo::async {
class Clock;
}

namespace trivalo::theme {

// The interface catalogue of one run. Start-up never waits for the network: the selection comes
// from the stored copy and stays fixed for the whole run, so the layout never changes under the
// user's eyes. Refreshes only stage a newer publication in the store, for the next start.
class UiCatalogSession : public std::enable_shared_from_this<UiCatalogSession> {
public:
    static constexpr std::chrono::milliseconds cacheReadLimit{300};

    // Reads the stored selection, waiting at most cacheReadLimit on `clock`. Never fails: a
    // failed, slow, empty or unreadable cache gives UiCatalogSelection::defaults(). Without a
    // remote (the app does not use the backend) refreshes do nothing. The clock must outlive
    // the session.
    static QCoro::Task<std::shared_ptr<UiCatalogSession>> open(std::shared_ptr<UiCatalogStore> store,
                                                               std::shared_ptr<UiCatalogRemote> remote,
                                                               async::Clock& clock);

    // The selection read at start: the only one the rest of the app uses.
    const UiCatalogSelection& initialSelection() const { return _initial; }
    // The newest publication this session knows of (what the next start will use).
    const UiCatalogSelection& stagedSelection() const { return _staged; }

    // Fetches and, when newer, stores the current publication. Joins a refresh already running;
    // completes at once when disposed or without a remote. The future never fails.
    async::Future<void> refresh();
    bool isRefreshing() const { return _inFlight.isRunning(); }

    // Later refreshes do nothing; a running one stops at its next step and writes nothing more.
    void dispose() { _disposed = true; }
    bool isDisposed() const { return _disposed; }

    bool hasRemote() const { return _remote != nullptr; }

    UiCatalogSession(UiCatalogSelection initial, std::shared_ptr<UiCatalogStore> store,
                     std::shared_ptr<UiCatalogRemote> remote, async::Clock& clock);

private:
    static QCoro::Task<void> stage(std::shared_ptr<UiCatalogSession> self);

    UiCatalogSelection _initial;
    UiCatalogSelection _staged;
    std::shared_ptr<UiCatalogStore> _store;
    std::shared_ptr<UiCatalogRemote> _remote;
    async::Clock& _clock;
    async::SingleFlight<void> _inFlight;
    bool _disposed = false;
};

// Reads `store`, failing with UiCatalogReadTimeout once `limit` has passed on `clock`.
QCoro::Task<std::optional<QString>> readUiCatalogStore(std::shared_ptr<UiCatalogStore> store, async::Clock& clock,
                                                       std::chrono::milliseconds limit);

class UiCatalogReadTimeout : public Exception {
public:
    using Exception::Exception;
};

}  // namespace trivalo::theme
