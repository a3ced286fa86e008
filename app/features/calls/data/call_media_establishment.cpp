#include "features/calls/data/call_media_establishment.h"

#include <QPointer>

#include <utility>

namespace trivalo::calls {

QString toName(CallMediaEstablishmentPhase phase) {
    switch (phase) {
    case CallMediaEstablishmentPhase::idle: return QStringLiteral("idle");
    case CallMediaEstablishmentPhase::preparing: return QStringLiteral("preparing");
    case CallMediaEstablishmentPhase::awaitingInbound: return QStringLiteral("awaitingInbound");
    case CallMediaEstablishmentPhase::delayedPreparation: return QStringLiteral("delayedPreparation");
    case CallMediaEstablishmentPhase::delayedInbound: return QStringLiteral("delayedInbound");
    case CallMediaEstablishmentPhase::receiving: return QStringLiteral("receiving");
    }
    return {};
}

CallMediaEstablishment::CallMediaEstablishment(async::Clock& clock) : _clock(clock) {}

CallMediaEstablishment::~CallMediaEstablishment() = default;

void CallMediaEstablishment::observe(std::optional<CallMediaEstablishmentKey> call, std::int64_t mediaRevision) {
    if (_disposed) return;
    if (call != _callKey) {
        ++_sampleEpoch;
        _callKey = std::move(call);
        _mediaRevision = mediaRevision;
        _probe = {};
        _sampleToken.reset();
        _receiving = false;
        _reestablishing = false;
        restartForegroundWindow();
        return;
    }
    if (mediaRevision != _mediaRevision) {
        // A media change makes an answer in flight meaningless, but the window and the sampling
        // schedule go on: the call itself is still the same.
        _mediaRevision = mediaRevision;
        ++_sampleEpoch;
    }
}

void CallMediaEstablishment::bind(CallMediaEstablishmentKey call, CallMediaEstablishmentProbe probe) {
    if (_disposed || !probe || call != _callKey || probe == _probe) return;
    ++_sampleEpoch;
    const bool replacing = static_cast<bool>(_probe);
    _probe = std::move(probe);
    if (!replacing) {
        // The window keeps running: preparation took what it took, and a delayed phase moves on
        // to its inbound counterpart at once.
        publishPhase();
        sample();
        return;
    }
    // Another probe for the same call: what the old one found says nothing about it, but media that
    // flowed and is awaited again is a connection being re-established, not one being set up.
    _sampleToken.reset();
    _reestablishing = _reestablishing || _receiving;
    _receiving = false;
    restartForegroundWindow();
}

void CallMediaEstablishment::setForeground(bool foreground) {
    if (_disposed || foreground == _foreground) return;
    ++_sampleEpoch;
    _foreground = foreground;
    restartForegroundWindow();
}

void CallMediaEstablishment::dispose() {
    if (_disposed) return;
    _disposed = true;
    ++_sampleEpoch;
    _probe = {};
    _sampleToken.reset();
    _windowTimer.reset();
    _sampleTimer.reset();
}

void CallMediaEstablishment::restartForegroundWindow() {
    _windowTimer.reset();
    _sampleTimer.reset();
    _windowExpired = false;
    publishPhase();
    if (!_callKey || !_foreground || _receiving) return;
    _windowTimer = _clock.createTimer(foregroundWindow, [this] {
        _windowExpired = true;
        publishPhase();
    });
    sample();
}

void CallMediaEstablishment::sample() {
    if (_disposed || !_foreground || _receiving || !_probe || _sampleToken) return;
    _sampleTimer.reset();
    auto token = std::make_shared<int>(0);
    _sampleToken = token;
    const std::uint64_t epoch = _sampleEpoch;
    const CallMediaEstablishmentProbe probe = _probe;
    std::optional<async::Future<std::optional<bool>>> answer;
    try {
        answer.emplace(probe());
    } catch (...) {
        onSampleAnswer(epoch, token, probe, std::nullopt);
        return;
    }
    const QPointer<CallMediaEstablishment> self(this);
    answer->then(
        [self, epoch, token, probe](const std::optional<bool>& value) {
            if (self) self->onSampleAnswer(epoch, token, probe, value);
        },
        [self, epoch, token, probe](std::exception_ptr) {
            if (self) self->onSampleAnswer(epoch, token, probe, std::nullopt);
        });
}

void CallMediaEstablishment::onSampleAnswer(std::uint64_t epoch, const std::shared_ptr<int>& token,
                                            const CallMediaEstablishmentProbe& probe, std::optional<bool> answer) {
    if (!_disposed && epoch == _sampleEpoch && answer == true) {
        _receiving = true;
        _reestablishing = false;
        _windowTimer.reset();
        publishPhase();
    }
    // A replaced token means a newer call is in flight (or the probe is gone), and that one
    // schedules what follows; rescheduling here too would run two schedules side by side.
    if (_sampleToken != token) return;
    _sampleToken.reset();
    if (_disposed || !(_probe == probe) || !_foreground || _receiving) return;
    _sampleTimer = _clock.createTimer(_windowExpired ? sampleIntervalAfterWindow : sampleIntervalInWindow,
                                      [this] { sample(); });
}

void CallMediaEstablishment::publishPhase() {
    using Phase = CallMediaEstablishmentPhase;
    Phase phase = Phase::idle;
    if (_callKey) {
        if (_receiving)
            phase = Phase::receiving;
        else if (!_probe)
            phase = _windowExpired ? Phase::delayedPreparation : Phase::preparing;
        else
            phase = _windowExpired ? Phase::delayedInbound : Phase::awaitingInbound;
    }
    setState({_callKey, phase, _callKey && _reestablishing});
}

}  // namespace trivalo::calls
