#pragma once

// Internal: includes the engine's headers; compile only with this library's definitions.

#include "quorvel_engine/engine_build_check.h"

#include "api/data_channel_interface.h"
#include "api/rtp_receiver_interface.h"
#include "api/rtp_transceiver_interface.h"
#include "api/scoped_refptr.h"

namespace trivalo::quorvel_engine {

// Hears of a connection's remote media on the connection's thread, queued in the engine's order
// with its other reports.
class PeerConnectionMediaSink {
public:
    virtual ~PeerConnectionMediaSink() = default;
    virtual void trackAdded(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) = 0;
    virtual void trackRemoved(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) = 0;
    virtual void dataChannelOpened(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) = 0;
};

}  // namespace trivalo::quorvel_engine
