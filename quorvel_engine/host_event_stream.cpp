/*
 * Queues events until the first listener arrives, hands them over in order, then passes later
 * events straight to the active sink.
 */
#include "quorvel_engine/host_event_stream.h"

namespace trivalo::quorvel_engine {

HostEventStream::HostEventStream(platform::BinaryMessenger& messenger, QString name)
    : _channel(std::move(name), messenger) {
    _channel.setStreamHandler({
        [this](const platform::EncodableValue&, platform::EventSink sink) {
            _listened = true;
            _sink = sink;
            // Oldest first, for as long as the sink stays active; whatever it did not take is
            // cleared below.
            while (!_pending.empty() && sink.isActive()) {
                sink.success(_pending.front());
                _pending.pop_front();
            }
            _pending.clear();
        },
        [this](const platform::EncodableValue&) { _sink.reset(); },
    });
}

HostEventStream::~HostEventStream() { _channel.setStreamHandler({}); }

void HostEventStream::send(platform::EncodableValue event) {
    if (_sink && _sink->isActive()) {
        _sink->success(event);
    } else if (!_listened && _pending.size() < kMaxPending) {
        // Queued only before a first listener and below the limit of 1024.
        _pending.push_back(std::move(event));
    }
}

}  // namespace trivalo::quorvel_engine
