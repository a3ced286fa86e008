#pragma once

#include "core/async/completer.h"
#include "core/session/auth_state.h"
#include "features/auth/data/saved_list_preview.h"
#include "features/auth/data/saved_list_preview_store.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::async {
class Clock;
class Timer;
}

namespace trivalo::auth {

// Shows the conversation list saved last time while a stored session restores, and saves the
// list the conversation list displays. A shown list is re-checked at least every minute and
// dropped when it expires, when the session no longer matches it, or when either clock looks
// wrong: the wall clock must not go back, and a monotonic stopwatch ends the display once the
// budget fixed when it was shown (verifiedAt + 24 h − that moment) has run out, even if the wall
// clock is moved back. A refused list is withdrawn from the store so it is not offered again.
class LocalListPreviewController : public QObject {
    Q_OBJECT
public:
    using AuthReader = std::function<AuthState()>;
    // Milliseconds on a clock that never goes back (the stopwatch).
    using Monotonic = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds recheckPeriod{60'000};

    LocalListPreviewController(std::shared_ptr<SavedListPreviewStore> store, QString scope, async::Clock& clock,
                               bool useApiServices, AuthReader readAuth, Monotonic monotonic = {},
                               QObject* parent = nullptr);
    ~LocalListPreviewController() override;

    const std::optional<LocalListSnapshot>& snapshot() const { return _snapshot; }
    bool rejected() const { return _rejected; }

    // Loads the saved list when none is shown; joins a load already running.
    async::Future<void> hydrate();
    void validateVisibility();
    void authChanged(const AuthState& state);
    // Stops showing; storage is untouched.
    void clear();
    // Saves the displayed list (the first 100 rows) for `identity` and shows it. A list that is
    // not from a full server load only refreshes one already showing.
    async::Future<void> remember(std::vector<LocalListEntry> entries, AuthenticatedSessionIdentity identity,
                                 std::function<bool()> isCurrent, bool authoritativeRead = false);
    void dispose();

signals:
    void snapshotChanged();

private:
    static bool matches(const LocalListSnapshot& snapshot, const AuthState& state);
    static QCoro::Task<void> runHydrate(QPointer<LocalListPreviewController> self);
    static QCoro::Task<void> runRemember(QPointer<LocalListPreviewController> self, LocalListSnapshot snapshot,
                                         std::function<bool()> check, bool authoritativeRead);
    static QCoro::Task<void> invalidateQuietly(std::shared_ptr<SavedListPreviewStore> store, LocalListSnapshot snapshot);

    QDateTime now() const;
    std::chrono::milliseconds stopwatch() const;
    void show(const LocalListSnapshot& snapshot, bool preserveClock);
    void scheduleExpiry();
    // By value: the snapshot shown is usually what is being rejected, and clearing drops it.
    void reject(LocalListSnapshot snapshot);
    void publish(std::optional<LocalListSnapshot> snapshot);

    std::shared_ptr<SavedListPreviewStore> _store;
    QString _scope;
    async::Clock& _clock;
    bool _useApiServices;
    AuthReader _readAuth;
    Monotonic _monotonic;
    std::optional<LocalListSnapshot> _snapshot;
    int64_t _request = 0;
    std::unique_ptr<async::Timer> _expiry;
    std::optional<QDateTime> _lastSeen;
    std::chrono::milliseconds _stopwatchStart{0};
    std::chrono::milliseconds _budget{0};
    std::optional<async::Future<void>> _flight;
    uint64_t _flightSerial = 0;
    bool _rejected = false;
    std::optional<async::Future<void>> _pendingInvalidation;
    bool _disposed = false;
};

}  // namespace trivalo::auth
