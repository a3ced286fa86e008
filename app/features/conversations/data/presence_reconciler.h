#pragma once

#include "base/json_reading.h"
#include "core/async/clock.h"
#include "features/conversations/data/realtime_companions.h"
#include "features/conversations/domain/remote_presence.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

class PresenceReconciler;

// The handle of one presence observation: `update` replaces the watched users, `cancel` withdraws
// them. Only the newest handle is live, and the source's disconnect (or the reconciler's end)
// makes every handle inert, so a screen that outlived a session cannot bring its users back into
// the next one.
class PresenceObservation {
public:
    void update(const QStringList& userIds);
    void cancel();
    bool isActive() const;

private:
    friend class PresenceReconciler;
    PresenceObservation(PresenceReconciler* owner, std::uint64_t generation)
        : _owner(owner), _generation(generation), _active(std::make_shared<bool>(true)) {}
    bool isCurrent() const;

    QPointer<PresenceReconciler> _owner;
    std::uint64_t _generation;
    std::shared_ptr<bool> _active;
};

// Keeps the presence of the watched users as the server reports it. Asks in batches of at most 50
// with the acknowledged "presence:subscribe", accepts pushed updates, and merges both so that an
// older revision, or an epoch the server has replaced, never overwrites a newer state. A user in
// doubt is shown as unknown and asked again: at once, after a short back-off (three retries), and
// every 60 s for everybody. Publishes the whole picture whenever it changes.
class PresenceReconciler final : public QObject, public RealtimePresenceCompanion {
    Q_OBJECT
public:
    static constexpr int batchLimit = 50;
    static constexpr std::chrono::milliseconds answerLimit{5000};
    static constexpr std::chrono::milliseconds maintenancePeriod{60000};
    static constexpr int maxRetries = 3;

    using Answer = std::function<void(std::optional<formatting::Json> value)>;
    // Emits "presence:subscribe"; throws when the socket is down. `answer` gets none on a
    // time-out or error.
    using Send = std::function<void(const formatting::Json& payload, Answer answer)>;
    using Publish = std::function<void(const PresenceSnapshot& snapshot)>;

    PresenceReconciler(async::Clock& clock, Send send, Publish publish, QObject* parent = nullptr);
    ~PresenceReconciler() override;

    PresenceReconciler(const PresenceReconciler&) = delete;
    PresenceReconciler& operator=(const PresenceReconciler&) = delete;

    // A new observation; every older one goes inert.
    PresenceObservation observe();
    // Watches exactly these users (24 hex digits each, compared in lower case; others are ignored).
    void replaceIntent(const QStringList& userIds);
    // Asks for every watched user again; with `invalidate` they show as unknown until answered.
    void reconcile(bool invalidate);
    // What is shown now, in watch order.
    QList<RemotePresence> view() const;

    void snapshot(const formatting::Json& payload);
    void update(const formatting::Json& payload);
    void ready(const formatting::Json& payload);

    // RealtimePresenceCompanion
    void authenticated() override;
    void disconnected() override;
    void reset() override;
    void dispose() override;
    void reconcile() override { reconcile(true); }
    void privacyChanged(const QString& userId, std::int64_t revision, bool available) override;
    void handleEvent(const QString& event, const formatting::Json& payload) override;

private:
    friend class PresenceObservation;

    struct Request {
        QString id;
        QStringList users;
        QHash<QString, std::uint64_t> tokens;
        QHash<QString, std::optional<RemotePresence>> baseline;
    };

    // Insertion-ordered set of ids.
    class OrderedIds {
    public:
        bool contains(const QString& id) const { return _members.contains(id); }
        void add(const QString& id);
        void remove(const QString& id);
        void clear();
        bool isEmpty() const { return _order.isEmpty(); }
        const QStringList& items() const { return _order; }

    private:
        QStringList _order;
        QSet<QString> _members;
    };

    void invalidate(const QString& userId);
    void setVisible(const QString& userId, RemotePresence presence);
    void schedule();
    void drive();
    void finish(const QString& requestId, const QHash<QString, RemotePresence>& answers);
    bool acceptAnswer(const QString& userId, const RemotePresence& answered,
                      const std::optional<RemotePresence>& baseline);
    void scheduleRetry();
    void maintainPeriodic();
    void uncertain(const QString& userId);
    void emitIfChanged();
    bool isRetired(const QString& userId, const std::optional<QString>& epoch) const;
    bool isInFlight(const QString& requestId) const { return _inFlight && _inFlight->id == requestId; }

    async::Clock& _clock;
    Send _send;
    Publish _publish;

    OrderedIds _intent;
    OrderedIds _pending;
    OrderedIds _retrySet;
    QHash<QString, RemotePresence> _accepted;
    QHash<QString, RemotePresence> _buffered;
    QStringList _visibleOrder;
    QHash<QString, RemotePresence> _visible;
    QHash<QString, std::uint64_t> _requestTokens;
    QSet<QString> _settled;
    QSet<QString> _hidden;
    QHash<QString, std::int64_t> _privacyRevisions;
    QHash<QString, QSet<QString>> _retiredEpochs;
    QHash<QString, int> _failures;
    QHash<QString, RemotePresence> _lastView;
    std::optional<Request> _inFlight;
    std::unique_ptr<async::Timer> _requestTimer;
    std::unique_ptr<async::Timer> _retryTimer;
    std::unique_ptr<async::Timer> _periodicTimer;
    bool _authenticated = false;
    bool _disposed = false;
    bool _driveScheduled = false;
    bool _serverReady = false;
    std::uint64_t _requestCounter = 0;
    std::uint64_t _tokenCounter = 0;
    // Raised by every observe() and reset(): only handles of the current value are live.
    std::uint64_t _observationGeneration = 0;
};

}  // namespace trivalo::conversations
