/*
 * Publishes the user's visibility wish through a send callback and repeats it. dispatch sends one
 * numbered payload and starts the acknowledgement timer; the answer, the timer or a throwing send
 * ends in complete, which publishes a changed wish at once, retries, or waits for the periodic
 * repeat. One timer slot serves all these waits, and the epoch and token passed along tell a late
 * answer from the current one.
 */
#include "features/conversations/data/own_presence_visibility.h"

#include <QPointer>

namespace trivalo::conversations {

using formatting::Json;

PresenceVisibilityPublisher::PresenceVisibilityPublisher(async::Clock& clock, Send send,
                                                         std::function<void(const QString&)> observe,
                                                         QObject* parent)
    : QObject(parent), _clock(clock), _send(std::move(send)), _observe(std::move(observe)) {}

PresenceVisibilityPublisher::~PresenceVisibilityPublisher() = default;

Json PresenceVisibilityPublisher::payload(std::int64_t sequence, bool visible) {
    Json json = Json::object();
    json["protocolVersion"] = 1;
    json["sequence"] = sequence;
    json["visible"] = visible;
    return json;
}

namespace {

bool isInteger(const Json& json, const char* key, std::int64_t expected) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number_integer()) return false;
    // The JSON library parses non-negative numbers as unsigned. Comparing them as unsigned stops a
    // value above the signed range from wrapping, and the sign check stops an expected -1 from
    // matching the largest unsigned number.
    if (found->is_number_unsigned()) {
        return expected >= 0 && found->get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
    }
    return found->get<std::int64_t>() == expected;
}

bool isBool(const Json& json, const char* key, bool expected) {
    const auto found = json.find(key);
    return found != json.end() && found->is_boolean() && found->get<bool>() == expected;
}

}  // namespace

bool PresenceVisibilityPublisher::confirms(const std::optional<Json>& acknowledgement, std::int64_t sequence,
                                           bool visible) {
    // An acknowledgement of sequence 4 does not confirm sequence 5, nor does one that says 5.0,
    // which is not an integer here.
    if (!acknowledgement || !acknowledgement->is_object()) return false;
    return isInteger(*acknowledgement, "protocolVersion", 1) && isInteger(*acknowledgement, "sequence", sequence)
        && isBool(*acknowledgement, "visible", visible) && isBool(*acknowledgement, "ok", true);
}

void PresenceVisibilityPublisher::setVisible(bool visible) {
    if (_disposed || visible == _visible) return;
    _visible = visible;
    _retries = 0;
    observe(visible ? "visible" : "hidden");
    // The publication in flight republishes the new wish when it completes.
    if (_inFlight) return;
    // Drops a waiting retry or repeat, so the new wish goes out now. Without a connection dispatch
    // does nothing, and authenticated sends the stored wish later.
    _timer.reset();
    dispatch();
}

void PresenceVisibilityPublisher::dispatch() {
    if (_disposed || !_connected || _inFlight) return;
    const std::uint64_t token = ++_tokenCounter;
    // Set before the send, because the acknowledgement or an exception may come back within that
    // call.
    _inFlight = token;
    const std::uint64_t epoch = _connectionEpoch;
    const std::int64_t sequence = ++_sequence;
    const bool visible = _visible;
    _timer = _clock.createTimer(acknowledgementLimit, [this, epoch, token, sequence, visible] {
        complete(epoch, token, sequence, visible, std::nullopt);
    });
    // The acknowledgement may come after the publisher is gone.
    const QPointer<PresenceVisibilityPublisher> self(this);
    try {
        _send(payload(sequence, visible), [self, epoch, token, sequence, visible](std::optional<Json> value) {
            if (self) self->complete(epoch, token, sequence, visible, value);
        });
    } catch (...) {
        complete(epoch, token, sequence, visible, std::nullopt);
    }
}

void PresenceVisibilityPublisher::complete(std::uint64_t epoch, std::uint64_t token, std::int64_t sequence,
                                           bool visible, const std::optional<Json>& acknowledgement) {
    // The first of answer and timer wins: it clears the token, and the other then matches nothing.
    if (_disposed || epoch != _connectionEpoch || _inFlight != token) return;
    _inFlight.reset();
    _timer.reset();
    const bool confirmed = confirms(acknowledgement, sequence, visible);
    observe(confirmed ? "confirmed" : "unconfirmed");
    // The wish changed while this one was out, so even a confirmed answer is out of date.
    if (_visible != visible) {
        _retries = 0;
        dispatch();
        return;
    }
    if (!confirmed && _retries < quickRetries) {
        // Waits 500, 1000 and 2000 ms for _retries of 0, 1 and 2; when the third quick retry fails
        // too, the longer repeat takes over.
        const std::chrono::milliseconds wait{500LL << _retries};
        _timer = _clock.createTimer(wait, [this] {
            ++_retries;
            dispatch();
        });
        return;
    }
    _retries = 0;
    _timer = _clock.createTimer(repeatInterval, [this] { dispatch(); });
}

void PresenceVisibilityPublisher::authenticated() {
    if (_disposed) return;
    // Starts a new epoch even when already connected, so an answer to an earlier publication
    // cannot complete the new one.
    disconnected();
    _connected = true;
    dispatch();
}

void PresenceVisibilityPublisher::disconnected() {
    // The wish and the sequence survive, so the next connection continues with a higher number.
    ++_connectionEpoch;
    _connected = false;
    _inFlight.reset();
    _timer.reset();
    _retries = 0;
}

void PresenceVisibilityPublisher::dispose() {
    _disposed = true;
    disconnected();
}

void PresenceVisibilityPublisher::observe(const char* label) {
    if (_observe) _observe(QString::fromLatin1(label));
}

}  // namespace trivalo::conversations
