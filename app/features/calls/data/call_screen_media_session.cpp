/*
 * Negotiates one screen share between a native peer and a signal client, as sender or as receiver.
 * start() creates the peer; the sender then makes and sends an offer, while the receiver waits for
 * one in receive() and answers it. Two future chains keep order: _localChain for outgoing ICE,
 * _remoteChain for incoming signals. After an await the code checks current() again, because the
 * session may have been closed meanwhile. Errors go through fail(), which records a code and calls
 * close(); releaseOf() then closes peer and client.
 */
#include "features/calls/data/call_screen_media_session.h"

#include "base/exception.h"

#include <exception>
#include <utility>

namespace trivalo::calls {

namespace {

// The text does not reach the failure code: thrown under setUp it becomes NATIVE_SETUP_FAILED,
// thrown under receive() REMOTE_SIGNAL_FAILED.
[[noreturn]] void protocolBreak(const char* message) {
    throw formatting::FormatException(QString::fromLatin1(message));
}

bool isIce(const CallScreenSignal& signal) {
    return signal.type() == CallScreenSignalType::iceCandidate || signal.type() == CallScreenSignalType::iceEnd;
}

// Turns a future's outcome into a bool, so that a chain goes on after a failed step and a failed
// close can be noted instead of thrown.
QCoro::Task<bool> failedWaiting(async::Future<void> future) {
    try {
        co_await future;
        co_return false;
    } catch (...) {
        co_return true;
    }
}

}  // namespace

QString toString(CallScreenMediaPhase phase) {
    switch (phase) {
    case CallScreenMediaPhase::preparing:
        return QStringLiteral("CallScreenMediaPhase.preparing");
    case CallScreenMediaPhase::negotiating:
        return QStringLiteral("CallScreenMediaPhase.negotiating");
    case CallScreenMediaPhase::negotiated:
        return QStringLiteral("CallScreenMediaPhase.negotiated");
    case CallScreenMediaPhase::failed:
        return QStringLiteral("CallScreenMediaPhase.failed");
    case CallScreenMediaPhase::closed:
        return QStringLiteral("CallScreenMediaPhase.closed");
    }
    return {};
}

std::shared_ptr<CallScreenMediaSession> CallScreenMediaSession::create(CreatePeer createPeer, IsCurrent isCurrent,
                                                                       std::shared_ptr<CallScreenSignalClient> client,
                                                                       bool isSender, bool includeSystemAudio,
                                                                       async::Clock& clock) {
    auto session = std::make_shared<CallScreenMediaSession>(Private{}, std::move(createPeer), std::move(isCurrent),
                                                            std::move(client), isSender, includeSystemAudio, clock);
    // The listeners are attached here and not in the constructor, because a weak pointer needs the
    // finished shared_ptr. Holding it weakly keeps the subscriptions from extending the session's
    // life. Signals that arrive before start() are queued and wait for _peerReady.
    std::weak_ptr<CallScreenMediaSession> weak = session;
    session->_inbound = session->_client->receivedSignals().listen([weak](const CallScreenSignal& signal) {
        if (auto self = weak.lock()) self->enqueueRemote(signal);
    });
    session->_failure = session->_client->failures().listen([weak](const CallScreenFailure&) {
        if (auto self = weak.lock()) self->fail(QStringLiteral("SIGNALING_FAILED"));
    });
    return session;
}

CallScreenMediaSession::CallScreenMediaSession(Private, CreatePeer createPeer, IsCurrent isCurrent,
                                               std::shared_ptr<CallScreenSignalClient> client, bool isSender,
                                               bool includeSystemAudio, async::Clock& clock)
    : _createPeer(std::move(createPeer)), _isCurrent(std::move(isCurrent)), _client(std::move(client)),
      _isSender(isSender), _audio(includeSystemAudio), _clock(&clock) {}

// Cancels just the subscriptions. Closing peer and client is asynchronous and needs
// shared_from_this(), so it belongs to close() or dispose() beforehand.
CallScreenMediaSession::~CallScreenMediaSession() {
    _inbound.cancel();
    _failure.cancel();
    _localIceSubscription.cancel();
    _endedSubscription.cancel();
}

bool CallScreenMediaSession::current() const {
    return !_closed && !_disposed && !_client->isClosed() && _isCurrent();
}

void CallScreenMediaSession::notify() {
    if (!_disposed && !_changes.isClosed()) {
        _changes.add(std::monostate{});
    }
}

void CallScreenMediaSession::fail(const QString& code) {
    // The first failure wins: close() sets _closed, so a timeout that closes the peer and thereby
    // makes createOffer() throw still reads NEGOTIATION_TIMEOUT.
    if (_closed) {
        return;
    }
    _failureCode = code;
    _phase = CallScreenMediaPhase::failed;
    close();
}

void CallScreenMediaSession::negotiated() {
    if (_timer) {
        _timer->cancel();
    }
    _phase = CallScreenMediaPhase::negotiated;
    notify();
}

async::Future<void> CallScreenMediaSession::start() {
    return async::toFuture(startOf(shared_from_this()));
}

QCoro::Task<void> CallScreenMediaSession::startOf(Ptr self) {
    // A second start() also lands here and closes the session, even one that is already running.
    if (self->_started || !self->current()) {
        self->fail(QStringLiteral("CONSENT_UNAVAILABLE"));
        co_return;
    }
    self->_started = true;
    self->_creationCompleter.emplace();
    self->_creationSettled = self->_creationCompleter->future();
    self->_busy = true;
    self->notify();
    std::weak_ptr<CallScreenMediaSession> weak = self;
    // Set before the peer is created, so the limit covers creation as well as the exchange;
    // negotiated() and close() cancel it.
    self->_timer = self->_clock->createTimer(negotiationLimit, [weak] {
        if (auto session = weak.lock()) session->fail(QStringLiteral("NEGOTIATION_TIMEOUT"));
    });
    try {
        co_await setUp(self);
    } catch (...) {
        self->fail(QStringLiteral("NATIVE_SETUP_FAILED"));
    }
    if (!self->_creationCompleter->isCompleted()) {
        self->_creationCompleter->complete();
    }
    self->_busy = false;
    self->notify();
}

QCoro::Task<void> CallScreenMediaSession::setUp(Ptr self) {
    PeerPtr peer;
    try {
        peer = co_await self->_createPeer();
    } catch (...) {
        self->_creationCompleter->complete();
        throw;
    }
    self->_creationCompleter->complete();
    // If the session closed while the peer was being made, releaseOf() found no _peer to close, so
    // the new one is closed here.
    if (!self->current()) {
        if (peer && co_await failedWaiting(peer->close())) {
            self->_cleanupFailed = true;
        }
        co_await self->close();
        co_return;
    }
    self->_peer = peer;
    std::weak_ptr<CallScreenMediaSession> weak = self;
    // Subscribed before createOffer(), so that candidates arriving while the offer is made are
    // kept in _pendingIce.
    self->_localIceSubscription = peer->localIce().listen(
        [weak](const CallScreenSignal& signal) {
            if (auto session = weak.lock()) session->localIceSignal(signal);
        },
        [weak](std::exception_ptr) {
            if (auto session = weak.lock()) session->fail(QStringLiteral("NATIVE_ICE_FAILED"));
        });
    self->_endedSubscription = peer->ended().listen(
        [weak](const std::monostate&) {
            if (auto session = weak.lock()) session->fail(QStringLiteral("NATIVE_ENDED"));
        },
        [weak](std::exception_ptr) {
            if (auto session = weak.lock()) session->fail(QStringLiteral("NATIVE_ENDED"));
        });
    // Lets the remote steps that were waiting for a peer go on. current() was just true, so
    // close() has not completed it with null.
    self->_peerReady.complete(peer);
    self->_phase = CallScreenMediaPhase::negotiating;
    self->notify();
    if (!self->_isSender) {
        co_return;
    }
    CallScreenSignal offer = co_await peer->createOffer();
    if (!self->current()) {
        co_await self->close();
        co_return;
    }
    if (offer.type() != CallScreenSignalType::offer) {
        protocolBreak("Expected screen offer");
    }
    // Stored before the offer is sent, since the answer is compared with it and may come right
    // after.
    self->_layout = callScreenSdpLayout(offer.sdp(), self->_audio, true);
    co_await sendDescription(self, offer);
}

QCoro::Task<void> CallScreenMediaSession::sendDescription(Ptr self, CallScreenSignal description) {
    if (!self->current()) {
        co_await self->close();
        co_return;
    }
    co_await self->_client->send(description);
    if (!self->current()) {
        co_await self->close();
        co_return;
    }
    // Candidates found earlier were held back, because a receiver running this code refuses ICE
    // before a description. There is no await between setting the flag and queueing the held ones,
    // so a later candidate cannot overtake them.
    self->_descriptionSent = true;
    std::vector<CallScreenSignal> pending = std::exchange(self->_pendingIce, {});
    for (CallScreenSignal& signal : pending) {
        self->enqueueIce(std::move(signal));
    }
}

void CallScreenMediaSession::localIceSignal(const CallScreenSignal& signal) {
    if (!current()) {
        close();
        return;
    }
    if (!isIce(signal)) {
        fail(QStringLiteral("INVALID_LOCAL_ICE"));
        return;
    }
    // End markers count too. Signal number maxLocalIce still passes; the next one fails the
    // session.
    if (++_localIceCount > maxLocalIce) {
        fail(QStringLiteral("SIGNAL_LIMIT"));
        return;
    }
    if (_descriptionSent) {
        enqueueIce(signal);
    } else {
        _pendingIce.push_back(signal);
    }
}

void CallScreenMediaSession::enqueueIce(CallScreenSignal signal) {
    // Each send waits for the one before it. Steps may await close(), so releaseOf() must not wait
    // for this chain or _remoteChain, or they would wait for each other.
    _localChain = async::toFuture(sendIce(shared_from_this(), _localChain, std::move(signal)));
}

QCoro::Task<void> CallScreenMediaSession::sendIce(Ptr self, async::Future<void> previous, CallScreenSignal signal) {
    co_await failedWaiting(previous);
    try {
        if (self->current()) {
            co_await self->_client->send(std::move(signal));
        } else {
            co_await self->close();
        }
    } catch (...) {
        self->fail(QStringLiteral("LOCAL_SIGNAL_FAILED"));
    }
}

void CallScreenMediaSession::enqueueRemote(CallScreenSignal signal) {
    // Handles signals strictly in arrival order, so a candidate following an answer waits until
    // applyAnswer() is done.
    _remoteChain = async::toFuture(remoteStep(shared_from_this(), _remoteChain, std::move(signal)));
}

QCoro::Task<void> CallScreenMediaSession::remoteStep(Ptr self, async::Future<void> previous,
                                                     CallScreenSignal signal) {
    co_await failedWaiting(previous);
    try {
        co_await receive(self, std::move(signal));
    } catch (...) {
        self->fail(QStringLiteral("REMOTE_SIGNAL_FAILED"));
    }
}

QCoro::Task<void> CallScreenMediaSession::receive(Ptr self, CallScreenSignal signal) {
    PeerPtr peer = co_await self->_peerReady.future();
    if (!self->current() || !peer) {
        co_await self->close();
        co_return;
    }
    switch (signal.type()) {
    case CallScreenSignalType::offer: {
        if (self->_isSender || self->_remoteDescriptionHandled) {
            protocolBreak("Unexpected screen offer");
        }
        self->_layout = callScreenSdpLayout(signal.sdp(), self->_audio, true);
        self->_remoteDescriptionHandled = true;
        CallScreenSignal answer = co_await peer->answer(signal);
        if (!self->current()) {
            co_await self->close();
            co_return;
        }
        // The peer's own answer must have the layout of the offer, and is checked before it is
        // sent.
        if (answer.type() != CallScreenSignalType::answer ||
            callScreenSdpLayout(answer.sdp(), self->_audio, false) != *self->_layout) {
            protocolBreak("Unexpected screen answer");
        }
        co_await sendDescription(self, answer);
        if (self->current()) {
            self->negotiated();
        }
        co_return;
    }
    case CallScreenSignalType::answer: {
        // Testing _layout first refuses an answer that comes before this side's offer was made,
        // and guards the dereference.
        if (!self->_isSender || self->_remoteDescriptionHandled || !self->_layout ||
            callScreenSdpLayout(signal.sdp(), self->_audio, false) != *self->_layout) {
            protocolBreak("Unexpected screen answer");
        }
        self->_remoteDescriptionHandled = true;
        co_await peer->applyAnswer(signal);
        if (self->current()) {
            self->negotiated();
        } else {
            co_await self->close();
        }
        co_return;
    }
    case CallScreenSignalType::iceCandidate:
    case CallScreenSignalType::iceEnd: {
        // For offer, candidate, end, candidate: the end marker still reaches addIce(), but the
        // last candidate finds _remoteIceEnded set and is refused.
        if (!self->_remoteDescriptionHandled || self->_remoteIceEnded) {
            protocolBreak("Unexpected screen ICE");
        }
        self->_remoteIceEnded = signal.type() == CallScreenSignalType::iceEnd;
        co_await peer->addIce(signal);
        if (!self->current()) {
            co_await self->close();
        }
        co_return;
    }
    }
}

async::Future<void> CallScreenMediaSession::close() {
    if (_closeFuture) {
        return *_closeFuture;
    }
    _closed = true;
    _client->invalidate();
    if (_timer) {
        _timer->cancel();
    }
    _pendingIce.clear();
    // Without this, remote steps waiting for a peer that was not created would wait forever;
    // receive() treats null as closed.
    if (!_peerReady.isCompleted()) {
        _peerReady.complete(nullptr);
    }
    // fail() sets its phase before calling close(), and that phase is kept.
    if (_phase != CallScreenMediaPhase::failed) {
        _phase = CallScreenMediaPhase::closed;
    }
    _closeFuture = async::toFuture(releaseOf(shared_from_this()));
    notify();
    return *_closeFuture;
}

QCoro::Task<void> CallScreenMediaSession::releaseOf(Ptr self) {
    PeerPtr peer = std::exchange(self->_peer, nullptr);
    std::optional<QCoro::Task<bool>> peerClosing;
    if (peer) {
        // The peer starts closing now but is awaited after the client, so a slow or failing close
        // of one does not hold back the other.
        peerClosing.emplace(failedWaiting(peer->close()));
    }
    self->_inbound.cancel();
    self->_failure.cancel();
    self->_localIceSubscription.cancel();
    self->_endedSubscription.cancel();
    if (co_await failedWaiting(self->_client->close())) {
        self->_cleanupFailed = true;
    }
    if (peerClosing && co_await std::move(*peerClosing)) {
        self->_cleanupFailed = true;
    }
    self->notify();
}

void CallScreenMediaSession::dispose() {
    if (_disposed) {
        return;
    }
    // Set before close() so that notify() stays silent from here on. The release still finishes,
    // because releaseOf() holds its own pointer to the session.
    _disposed = true;
    close();
    _changes.close();
}

}  // namespace trivalo::calls
