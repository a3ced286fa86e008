#pragma once

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "features/conversations/data/realtime_connect_failure.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Whether the operating system lets the app use the network. The desktop build has no monitor,
// so it stays `unknown` there and the blocked/restored rules never fire.
enum class RealtimeNetworkAccess { allowed, blocked, unknown };

QString toName(RealtimeNetworkAccess access);  // "allowed", "blocked", "unknown"

// 500 ms × 2^min(n, 6) × (0.8 + 0.4 × r), rounded, clamped to 400..30000 ms; r in [0, 1).
std::chrono::milliseconds jitteredReconnectDelay(int retryNumber, double random);

// The process-wide jitter source: uniform in [0, 1).
double reconnectJitter();

// Decides when the realtime socket tries to connect, since the socket never reconnects by itself:
// one handshake at a time limited to 10 s, jittered back-off between attempts, a refreshed token
// after an "unauthorized" refusal, and prompt attempts when the app returns to the foreground
// (at most once per 5 s) or network access comes back. One policy per socket.
//
// Create with std::make_shared (a refresh in flight holds only a weak reference).
class RealtimeReconnectPolicy final : public std::enable_shared_from_this<RealtimeReconnectPolicy> {
public:
    static constexpr std::chrono::milliseconds handshakeLimit{10000};
    static constexpr std::chrono::milliseconds foregroundCooldown{5000};

    using RefreshOperation = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Operations {
        // Set the socket's handshake payload for the token, then tell the socket to connect.
        std::function<void(const QString& token)> connect;
        // Close the socket's engine connection.
        std::function<void()> dropTransport;
        // Diagnostic labels; nothing records them in this build.
        std::function<void(const QString& label)> report;
        // The token refresher's refresh: the new access token, or none when the session cannot be
        // renewed; throws network::ApiException when the server could not be reached.
        RefreshOperation refresh;
        // Delay for a non-priority retry number; jittered back-off when empty.
        std::function<std::chrono::milliseconds(int retryNumber)> retryDelay;
    };

    RealtimeReconnectPolicy(async::Clock& clock, std::shared_ptr<auth::TokenStore> tokens, Operations operations);
    ~RealtimeReconnectPolicy();

    RealtimeReconnectPolicy(const RealtimeReconnectPolicy&) = delete;
    RealtimeReconnectPolicy& operator=(const RealtimeReconnectPolicy&) = delete;

    // The first attempt of the socket.
    void start(const QString& token);

    void authenticated();
    void failed(RealtimeConnectFailure cause);
    void disconnected();
    // The app came back to the foreground, or something needs the connection now.
    void resume();
    void setNetworkAccess(RealtimeNetworkAccess access);
    // Ends the policy for good; a new socket gets a new policy.
    void stop();

    bool isActive() const { return _active; }
    bool isConnected() const { return _connected; }
    bool isHandshaking() const { return _handshaking; }
    bool isRefreshing() const { return _refreshing; }
    bool hasScheduledRetry() const { return _retryTimer != nullptr; }

private:
    bool canAttempt() const;
    void attempt(const QString& token);
    void expireHandshake(std::uint64_t attemptGeneration);
    void retireHandshake();
    void schedule();
    void dispatch(std::uint64_t scheduleGeneration);
    void recover();
    void refreshed(std::uint64_t attemptGeneration, std::optional<QString> token);
    void refreshFailed(std::uint64_t attemptGeneration, std::exception_ptr error);
    void proceedWith(std::optional<QString> token);
    void cancelRetry();
    void report(const char* label);
    bool authDue() const;
    bool foregroundEligible() const;
    std::optional<QString> storedToken() const;
    qint64 nowMs() const;

    async::Clock& _clock;
    std::shared_ptr<auth::TokenStore> _tokens;
    Operations _operations;

    std::unique_ptr<async::Timer> _retryTimer;
    bool _retryIsPriority = false;
    std::uint64_t _scheduleGeneration = 0;
    std::unique_ptr<async::Timer> _handshakeTimer;
    std::optional<qint64> _handshakeDeadline;
    std::uint64_t _attemptGeneration = 0;
    bool _active = true;
    bool _connected = false;
    bool _handshaking = false;
    bool _refreshing = false;
    int _retryCount = 0;
    std::optional<QString> _lastToken;
    std::optional<QString> _rejectedToken;
    bool _authPriorityAvailable = true;
    bool _foregroundRequested = false;
    std::optional<qint64> _lastForegroundDispatch;
    bool _cooldownDeferralNoted = false;
    RealtimeNetworkAccess _networkAccess = RealtimeNetworkAccess::unknown;
    bool _networkPriority = false;
};

}  // namespace trivalo::conversations
