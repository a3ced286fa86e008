/*
 * Tracks whether the app's window can be seen, either by polling a local sampler or by asking and
 * listening to the host over channels. In the channel variant, events and snapshot replies both
 * pass through accept(), which filters by sequence number, and then publish(), which emits only on
 * a change. Channel failures go through invalidate() instead, which makes the value unknown. A
 * generation counter and a QPointer let a snapshot that outlives its request, or the object
 * itself, end without changing the value.
 */
#include "features/conversations/application/windows_presence_visibility.h"

#include "core/async/async_errors.h"
#include "core/platform/event_channel.h"
#include "core/platform/method_channel.h"

#include <utility>

namespace trivalo::conversations {

SampledPresenceVisibility::SampledPresenceVisibility(async::Clock& clock,
                                                     std::function<std::optional<bool>()> sample, QObject* parent)
    : WindowsPresenceVisibility(parent), _sample(std::move(sample)) {
    // The first sample is stored without a signal, since nothing can be connected during
    // construction; readers get it from last().
    _last = _sample();
    _timer = clock.createPeriodicTimer(resampleInterval, [this] { resample(); });
}

async::Future<void> SampledPresenceVisibility::resample() {
    if (_disposed) return async::Future<void>::ready();
    const std::optional<bool> next = _sample();
    if (next == _last) return async::Future<void>::ready();
    // Stored before the signal goes out, so a slot that reads last() or calls resample() again
    // already sees the new value and the same change is not announced twice.
    _last = next;
    emit changed(next);
    return async::Future<void>::ready();
}

void SampledPresenceVisibility::dispose() {
    _disposed = true;
    if (_timer) _timer->cancel();
}

namespace {

QCoro::Task<platform::EncodableValue> invokeSnapshot(platform::BinaryMessenger* host) {
    // The channel is a local of the coroutine, so it lives across the await until the reply has
    // arrived.
    const platform::MethodChannel channel(ChannelPresenceVisibility::methodChannelName, *host);
    QCoro::Task<platform::EncodableValue> call = channel.invokeMethod(QStringLiteral("snapshot"));
    co_return co_await std::move(call);
}

}  // namespace

ChannelPresenceVisibility::HostChannels ChannelPresenceVisibility::channelsOf(platform::BinaryMessenger& host) {
    HostChannels channels;
    platform::BinaryMessenger* messenger = &host;
    channels.snapshot = [messenger] { return invokeSnapshot(messenger); };
    channels.listen = [messenger](std::function<void(const platform::EncodableValue&)> onEvent,
                                  std::function<void()> onFailure) -> std::function<void()> {
        const platform::EventChannel channel(eventChannelName, *messenger);
        // `onFailure` serves both as the error handler and as the end handler, so it is copied,
        // while `onEvent` can be moved. The error itself is dropped, because either case only
        // means that the value is no longer known.
        auto subscription = std::make_shared<platform::EventSubscription>(channel.listen(
            std::move(onEvent), [onFailure](std::exception_ptr) { onFailure(); }, onFailure));
        // The stop function shares ownership of the subscription and so keeps it alive for as long
        // as the function is held.
        return [subscription] { subscription->cancel(); };
    };
    return channels;
}

ChannelPresenceVisibility::ChannelPresenceVisibility(async::Clock& clock, HostChannels channels, QObject* parent)
    : WindowsPresenceVisibility(parent), _clock(clock), _channels(std::move(channels)) {
    // The host may still call these handlers after this object is gone, so they go through a
    // QPointer rather than a bare `this`.
    QPointer<ChannelPresenceVisibility> self(this);
    _stopListening = _channels.listen(
        [self](const platform::EncodableValue& event) {
            if (self) self->accept(event);
        },
        [self] {
            if (self) self->invalidate();
        });
    // Asked only after listening has begun, so a change between the two steps still arrives as an
    // event. Whichever report has the higher sequence wins, in whatever order they come.
    resample();
    _timer = _clock.createPeriodicTimer(resampleInterval, [this] { resample(); });
}

ChannelPresenceVisibility::~ChannelPresenceVisibility() { dispose(); }

// A version 1 map with sequence 7 and visible true gives Report{7, true}; the same map with
// version 2, or without one of the keys, gives none.
std::optional<ChannelPresenceVisibility::Report> ChannelPresenceVisibility::reportOf(
    const platform::EncodableValue& payload) {
    const platform::EncodableMap* map = payload.getIf<platform::EncodableMap>();
    if (map == nullptr) return std::nullopt;
    const platform::EncodableValue* version = map->find(platform::EncodableValue("protocolVersion"));
    const platform::EncodableValue* sequence = map->find(platform::EncodableValue("sequence"));
    const platform::EncodableValue* visible = map->find(platform::EncodableValue("visible"));
    if (version == nullptr || version->getIf<std::int64_t>() == nullptr || *version->getIf<std::int64_t>() != 1) {
        return std::nullopt;
    }
    if (sequence == nullptr || sequence->getIf<std::int64_t>() == nullptr) return std::nullopt;
    if (visible == nullptr || visible->getIf<bool>() == nullptr) return std::nullopt;
    return Report{*sequence->getIf<std::int64_t>(), *visible->getIf<bool>()};
}

// A malformed report leaves the value as it is instead of making it unknown. The sequence starts
// at 0, so a first report needs at least 1; after a report with 5, another 5 is dropped and 6 is
// taken.
void ChannelPresenceVisibility::accept(const platform::EncodableValue& payload) {
    if (_disposed) return;
    const std::optional<Report> report = reportOf(payload);
    // An older or repeated report never overrides a newer one.
    if (!report || report->sequence <= _sequence) return;
    _sequence = report->sequence;
    publish(report->visible);
}

void ChannelPresenceVisibility::publish(std::optional<bool> value) {
    if (_disposed || value == _last) return;
    _last = value;
    emit changed(value);
}

void ChannelPresenceVisibility::invalidate() {
    if (_disposed) return;
    // Snapshots asked before this must no longer count.
    ++_generation;
    publish(std::nullopt);
}

async::Future<void> ChannelPresenceVisibility::resample() {
    if (_disposed) return async::Future<void>::ready();
    // Callers that ask while a snapshot is running share its future instead of sending another
    // request.
    if (_inFlight) return *_inFlight;
    async::Completer<void> done;
    _inFlight = done.future();
    // Copied out first, because the coroutine starts at once and may reach its end, which empties
    // `_inFlight`, before the call below returns.
    const async::Future<void> handled = *_inFlight;
    runSnapshot(QPointer<ChannelPresenceVisibility>(this), _clock, _channels.snapshot, _generation, _sequence, done);
    return handled;
}

// Static and given copies of what it needs, because it can outlive the object. `generation` and
// `sequence` are the values at the time of asking, compared later to see what happened meanwhile.
QCoro::Task<void> ChannelPresenceVisibility::runSnapshot(QPointer<ChannelPresenceVisibility> self, async::Clock& clock,
                                                         std::function<QCoro::Task<platform::EncodableValue>()> snapshot,
                                                         std::uint64_t generation, std::int64_t sequence,
                                                         async::Completer<void> done) {
    std::optional<platform::EncodableValue> reply;
    try {
        // Settled by whichever comes first: the reply, the failure or the 2 s limit. The
        // isCompleted() checks make the later ones do nothing.
        async::Completer<platform::EncodableValue> answer;
        const std::unique_ptr<async::Timer> limit = clock.createTimer(snapshotLimit, [answer]() mutable {
            if (!answer.isCompleted()) {
                answer.completeError(std::make_exception_ptr(async::StateError(QStringLiteral("snapshot timed out"))));
            }
        });
        async::toFuture(snapshot()).then(
            [answer](const platform::EncodableValue& value) mutable {
                if (!answer.isCompleted()) answer.complete(value);
            },
            [answer](std::exception_ptr error) mutable {
                if (!answer.isCompleted()) answer.completeError(error);
            });
        const async::Future<platform::EncodableValue> answered = answer.future();
        reply = co_await answered;
    } catch (...) {
        reply.reset();
    }
    // A changed generation means the value was invalidated or the object disposed since the
    // request, so this answer is out of date. For a failure the sequence counts too: asked at 4,
    // with an event 5 arriving before the timeout, the value from 5 stays.
    if (self && !self->_disposed && self->_generation == generation) {
        if (reply) {
            self->accept(*reply);
        } else if (self->_sequence == sequence) {
            // A failure after a newer report arrived must not blank what that report said.
            self->invalidate();
        }
    }
    // Tested again because a slot reached through the signal may have deleted the object. Cleared
    // even for an outdated answer, or later resample() calls would keep getting this old future,
    // and before completing, so a woken caller can ask afresh.
    if (self) self->_inFlight.reset();
    done.complete();
}

void ChannelPresenceVisibility::dispose() {
    if (_disposed) return;
    _disposed = true;
    ++_generation;
    if (_timer) _timer->cancel();
    if (_stopListening) {
        try {
            _stopListening();
        } catch (...) {
            // The host may be gone already; nothing is listening either way.
        }
        // Dropping the function also releases what it captured, such as the subscription.
        _stopListening = {};
    }
}

std::optional<bool> windowExposure(const QPointer<QWindow>& window) {
    if (!window) return std::nullopt;
    const QWindow::Visibility visibility = window->visibility();
    return window->isExposed() && visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

}  // namespace trivalo::conversations
