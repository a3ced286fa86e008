#pragma once

#include "base/instant.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/chat_location.h"
#include "core/session/session_guard.h"
#include "features/conversations/application/live_location_shares.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The signed-in user's live-location shares: a first fix and the create request per start, then,
// while the app is in front, one fix for all running shares every interval. Belongs to one
// session identity; a lost connection only pauses, and a start the user gave up on after its
// create request may have landed is removed on the server by its client id.
class LiveLocationController final : public LiveLocationSharing {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval = std::chrono::seconds(30);

    struct Dependencies {
        // The session's REST client; none (no server API) makes a controller that is never current.
        std::shared_ptr<network::ApiClient> api;
        QString userId;
        auth::SessionGuard session;
        platform::ChatLocationOperations location;
        async::Clock* clock = nullptr;
        std::chrono::milliseconds interval = defaultInterval;
        // Where the app stood when the controller was made.
        platform::AppLifecycleState lifecycle = platform::AppLifecycleState::resumed;
    };

    explicit LiveLocationController(Dependencies dependencies);
    ~LiveLocationController() override;

    QCoro::Task<ChatMessage> start(QString clientId, QString conversationId, int durationMinutes) override;
    QCoro::Task<void> stop(QString conversationId) override;
    QCoro::Task<void> stopMessage(QString messageId) override;
    void cancelStart(QString conversationId) override;

    void lifecycle(platform::AppLifecycleState state);
    // Ends the controller without telling the server: running shares stay there until they expire.
    void dispose();

    // Not disposed, with a user and a server, in the session it was made for.
    bool isCurrent() const;

private:
    // A start that has not produced a share yet. Shared so that a running start, a clean-up and the
    // maps can tell whether the conversation's pending start is still this very one; its address
    // is the owner of its position fix.
    struct PendingStart {
        QString clientId;
        int durationMinutes = 0;
        formatting::Instant deadline;
        std::optional<platform::ChatPosition> position;  // the first fix, reused by every retry
        bool posted = false;
        bool running = false;
        bool cancelled = false;
        bool reconciling = false;
    };
    using StartRef = std::shared_ptr<PendingStart>;
    using Self = QPointer<LiveLocationController>;

    static QCoro::Task<ChatMessage> runStart(Self self, StartRef record, QString conversationId);
    static QCoro::Task<ChatMessage> postStart(Self self, StartRef record, QString conversationId);
    static QCoro::Task<void> runCycle(Self self, int epoch, QList<LiveLocationShare> shares);
    static QCoro::Task<void> sendFix(Self self, int epoch, LiveLocationShare share, platform::ChatPosition position);
    static QCoro::Task<void> runStop(Self self, QString conversationId, QString messageId);
    static QCoro::Task<void> confirmEnd(Self self, QString conversationId, QString messageId);
    static QCoro::Task<void> sendEnd(Self self, QString messageId);
    static QCoro::Task<void> endElsewhere(Self self, QString messageId);
    static QCoro::Task<void> reconcile(Self self, QString conversationId, StartRef record);

    void tick();
    void schedule();
    void remove(const QString& conversationId);
    void publish(const LiveLocationShare& share);
    // Asks the position client to drop the pending fix of `owner`, whose failure nobody needs.
    void cancelFix(const void* owner);
    bool stillPending(const QString& conversationId, const StartRef& record) const;
    // Whether a fix of the cycle started at `epoch` may still go out for this share.
    bool sendable(const QString& conversationId, const QString& messageId, int epoch) const;
    formatting::Instant now() const;

    Dependencies _d;
    // The owner of every fix taken for running shares; each start owns its own.
    const char _ownerToken = 0;
    std::map<QString, StartRef> _pendingStarts;
    std::map<QString, std::unique_ptr<async::Timer>> _expiryTimers;
    std::map<QString, async::Future<void>> _stopsInFlight;
    std::map<StartRef, QString> _toReconcile;
    std::unique_ptr<async::Timer> _periodic;
    bool _foreground = false;
    bool _ticking = false;
    bool _disposed = false;
    int _epoch = 0;
};

}  // namespace trivalo::conversations
