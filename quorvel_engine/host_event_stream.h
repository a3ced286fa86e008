#pragma once

#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"
#include "core/platform/event_channel.h"

#include <QString>

#include <deque>
#include <optional>

namespace trivalo::quorvel_engine {

// The producing side of one of the binding's event channels. The app starts listening a turn or
// more after it learns the channel's name (a reply, an event), while the engine may already report
// on it; what is sent before the first listener is kept for it, so no early state or message is
// lost. Once a listener has come and gone, events are dropped. Removes its handler when destroyed.
class HostEventStream {
public:
    HostEventStream(platform::BinaryMessenger& messenger, QString name);
    ~HostEventStream();
    HostEventStream(const HostEventStream&) = delete;
    HostEventStream& operator=(const HostEventStream&) = delete;

    const QString& name() const { return _channel.name(); }
    void send(platform::EncodableValue event);

    // Events kept for the first listener at most; later ones are dropped.
    static constexpr std::size_t kMaxPending = 1024;

private:
    platform::EventChannel _channel;
    std::optional<platform::EventSink> _sink;
    std::deque<platform::EncodableValue> _pending;
    bool _listened = false;
};

}  // namespace trivalo::quorvel_engine
