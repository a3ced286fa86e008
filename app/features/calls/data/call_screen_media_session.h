#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_screen_signal.h"
#include "features/calls/data/call_screen_signal_client.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Negotiates the media of one accepted screen share over its own peer and signal client and
// watches it until it ends. The sharer offers and applies the answer; the watcher answers. Local
// ICE leaves only after the own description was acknowledged, in the order produced; remote
// signals are handled one at a time in arrival order. Every failure is kept as a code (the first
// one wins) and ends the session; nothing is thrown out of it.
namespace trivalo::calls {

// What the session drives of the share's peer connection.
class CallScreenMediaPeer {
public:
    virtual ~CallScreenMediaPeer() = default;
    virtual async::Future<CallScreenSignal> createOffer() = 0;
    virtual async::Future<CallScreenSignal> answer(CallScreenSignal offer) = 0;
    virtual async::Future<void> applyAnswer(CallScreenSignal answer) = 0;
    virtual async::Future<void> addIce(CallScreenSignal ice) = 0;
    // Local "iceCandidate" and "iceEnd" signals.
    virtual async::Stream<CallScreenSignal> localIce() const = 0;
    // The peer ended on its own.
    virtual async::Stream<std::monostate> ended() const = 0;
    virtual async::Future<void> close() = 0;
};

enum class CallScreenMediaPhase { preparing, negotiating, negotiated, failed, closed };
// "CallScreenMediaPhase." + name.
QString toString(CallScreenMediaPhase phase);

class CallScreenMediaSession : public std::enable_shared_from_this<CallScreenMediaSession> {
    struct Private {};

public:
    using CreatePeer = std::function<async::Future<std::shared_ptr<CallScreenMediaPeer>>()>;
    using IsCurrent = std::function<bool()>;

    static constexpr std::chrono::milliseconds negotiationLimit{30000};
    static constexpr int maxLocalIce = 255;

    // Listens to the client's signals and failures at once; nothing else happens until start.
    static std::shared_ptr<CallScreenMediaSession> create(CreatePeer createPeer, IsCurrent isCurrent,
                                                          std::shared_ptr<CallScreenSignalClient> client,
                                                          bool isSender, bool includeSystemAudio, async::Clock& clock);
    CallScreenMediaSession(Private, CreatePeer createPeer, IsCurrent isCurrent,
                           std::shared_ptr<CallScreenSignalClient> client, bool isSender, bool includeSystemAudio,
                           async::Clock& clock);
    ~CallScreenMediaSession();
    CallScreenMediaSession(const CallScreenMediaSession&) = delete;
    CallScreenMediaSession& operator=(const CallScreenMediaSession&) = delete;

    // Completes when the set-up has ended (not when negotiated); never fails.
    async::Future<void> start();
    // The same future on every call; never fails.
    async::Future<void> close();
    // Closes without telling anybody again.
    void dispose();

    CallScreenMediaPhase phase() const { return _phase; }
    // Empty until a failure.
    const QString& failureCode() const { return _failureCode; }
    bool busy() const { return _busy; }
    bool cleanupFailed() const { return _cleanupFailed; }
    bool isSender() const { return _isSender; }
    // Completes once the attempt to create the peer has ended; empty before start.
    std::optional<async::Future<void>> creationSettled() const { return _creationSettled; }
    // Fires on every change of the phase, of busy and at the end of cleanup, until dispose.
    async::Stream<std::monostate> changes() const { return _changes.stream(); }

private:
    using Ptr = std::shared_ptr<CallScreenMediaSession>;
    using PeerPtr = std::shared_ptr<CallScreenMediaPeer>;

    bool current() const;
    void notify();
    void fail(const QString& code);
    void negotiated();
    void localIceSignal(const CallScreenSignal& signal);
    void enqueueIce(CallScreenSignal signal);
    void enqueueRemote(CallScreenSignal signal);

    static QCoro::Task<void> startOf(Ptr self);
    static QCoro::Task<void> setUp(Ptr self);
    static QCoro::Task<void> sendDescription(Ptr self, CallScreenSignal description);
    static QCoro::Task<void> sendIce(Ptr self, async::Future<void> previous, CallScreenSignal signal);
    static QCoro::Task<void> remoteStep(Ptr self, async::Future<void> previous, CallScreenSignal signal);
    static QCoro::Task<void> receive(Ptr self, CallScreenSignal signal);
    static QCoro::Task<void> releaseOf(Ptr self);

    CreatePeer _createPeer;
    IsCurrent _isCurrent;
    std::shared_ptr<CallScreenSignalClient> _client;
    bool _isSender;
    bool _audio;
    async::Clock* _clock;

    CallScreenMediaPhase _phase = CallScreenMediaPhase::preparing;
    QString _failureCode;
    bool _busy = false;
    bool _cleanupFailed = false;
    bool _started = false;
    bool _closed = false;
    bool _disposed = false;
    bool _descriptionSent = false;
    bool _remoteDescriptionHandled = false;
    bool _remoteIceEnded = false;
    int _localIceCount = 0;
    std::optional<QString> _layout;

    PeerPtr _peer;
    async::Completer<PeerPtr> _peerReady;
    std::optional<async::Completer<void>> _creationCompleter;
    std::optional<async::Future<void>> _creationSettled;
    std::unique_ptr<async::Timer> _timer;
    async::Future<void> _remoteChain = async::Future<void>::ready();
    async::Future<void> _localChain = async::Future<void>::ready();
    std::vector<CallScreenSignal> _pendingIce;
    std::optional<async::Future<void>> _closeFuture;

    async::StreamSubscription _inbound;
    async::StreamSubscription _failure;
    async::StreamSubscription _localIceSubscription;
    async::StreamSubscription _endedSubscription;
    async::StreamController<std::monostate> _changes{async::StreamController<std::monostate>::Delivery::Synchronous};
};

}  // namespace trivalo::calls
