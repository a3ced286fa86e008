/*
 * Opens a session on the cached selection and stages newer publications for the next run. open
 * reads the store under a time limit and falls back to the defaults on failure. refresh runs stage
 * through _inFlight; stage fetches, compares, rereads the store and then writes. _staged moves
 * forward along the way while _initial stays as opened.
 */
#include "core/theme/interface_catalog_session.h"

#include "core/async/clock.h"

namespace trivalo::theme {

namespace {

struct LimitedRead {
    async::Completer<std::optional<QString>> result;
    std::unique_ptr<async::Timer> limit;
};

// Both pointers are taken by value, so the store and the race stay alive until a slow read ends,
// even after the waiter has timed out. A late result finds the race completed and is dropped.
QCoro::Task<void> forwardRead(std::shared_ptr<UiCatalogStore> store, std::shared_ptr<LimitedRead> race) {
    std::exception_ptr failure;
    try {
        std::optional<QString> text = co_await store->read();
        if (!race->result.isCompleted()) race->result.complete(std::move(text));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!race->result.isCompleted()) race->result.completeError(failure);
}

}  // namespace

QCoro::Task<std::optional<QString>> readUiCatalogStore(std::shared_ptr<UiCatalogStore> store, async::Clock& clock,
                                                       std::chrono::milliseconds limit) {
    auto race = std::make_shared<LimitedRead>();
    // The race owns the timer and the timer owns this callback, so a strong pointer here would
    // form a cycle.
    std::weak_ptr<LimitedRead> weakRace = race;
    race->limit = clock.createTimer(limit, [weakRace] {
        if (auto pending = weakRace.lock(); pending && !pending->result.isCompleted()) {
            pending->result.completeError(
                std::make_exception_ptr(UiCatalogReadTimeout(QStringLiteral("UI catalogue read timed out"))));
        }
    });
    // Not awaited: a QCoro task starts at once and runs on after its task object is gone, so the
    // read proceeds beside the timer.
    forwardRead(std::move(store), race);
    const async::Future<std::optional<QString>> outcome = race->result.future();
    std::optional<QString> text = co_await outcome;
    race->limit.reset();
    co_return text;
}

UiCatalogSession::UiCatalogSession(UiCatalogSelection initial, std::shared_ptr<UiCatalogStore> store,
                                   std::shared_ptr<UiCatalogRemote> remote, async::Clock& clock)
    : _initial(initial), _staged(std::move(initial)), _store(std::move(store)), _remote(std::move(remote)),
      _clock(clock) {}

QCoro::Task<std::shared_ptr<UiCatalogSession>> UiCatalogSession::open(std::shared_ptr<UiCatalogStore> store,
                                                                      std::shared_ptr<UiCatalogRemote> remote,
                                                                      async::Clock& clock) {
    UiCatalogSelection initial = UiCatalogSelection::defaults();
    try {
        const std::optional<QString> text = co_await readUiCatalogStore(store, clock, cacheReadLimit);
        if (auto cached = UiCatalogSelection::parseText(text)) initial = std::move(*cached);
    } catch (...) {
        // A broken, slow or missing cache must never keep the app from starting.
    }
    co_return std::make_shared<UiCatalogSession>(std::move(initial), std::move(store), std::move(remote), clock);
}

async::Future<void> UiCatalogSession::refresh() {
    if (_disposed || !_remote) return async::Future<void>::ready();
    // shared_from_this keeps the session alive until stage ends, so the session must be owned by a
    // shared_ptr.
    return _inFlight.run([this] { return stage(shared_from_this()); });
}

QCoro::Task<void> UiCatalogSession::stage(std::shared_ptr<UiCatalogSession> self) {
    try {
        const std::optional<UiCatalogSelection> fetched = co_await self->_remote->fetch();
        if (self->_disposed || !fetched || !fetched->isNewerThan(self->_staged)) co_return;

        // Another writer (an earlier run, another window) may have stored something newer.
        const std::optional<QString> text = co_await readUiCatalogStore(self->_store, self->_clock, cacheReadLimit);
        // With 3 staged, 5 fetched and 6 in the store, _staged becomes 6 and the test below ends
        // the refresh without overwriting the store.
        if (auto cached = UiCatalogSelection::parseText(text); cached && cached->revision > self->_staged.revision) {
            self->_staged = std::move(*cached);
        }
        if (self->_disposed || !fetched->isNewerThan(self->_staged)) co_return;

        const QString publication = QString::fromStdString(fetched->toJson().dump());
        // Written before _staged changes, so after a refused write the next refresh still sees the
        // publication as newer and tries again.
        co_await self->_store->write(publication);
        if (!self->_disposed) self->_staged = *fetched;
    } catch (...) {
        // Staging is best effort: the selection in use is unaffected and the next refresh retries.
    }
}

}  // namespace trivalo::theme
