/*
 * Sends one request to the engine and turns an error reply into a QuorvelException under the
 * caller's prefix.
 */
#include "quorvel/engine_request.h"

#include "core/platform/channel_exceptions.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"

#include <optional>

namespace trivalo::quorvel::detail {

QCoro::Task<platform::EncodableValue> requestWithFailureText(QString method, platform::EncodableMap arguments,
                                                             QString failurePrefix) {
    // Awaited outside the try, so a PlatformException from preparing the engine reaches the caller
    // as it is, without the prefix meant for this request.
    co_await WebRTC::prepare();
    std::optional<QString> refusal;
    platform::EncodableValue reply;
    try {
        reply = co_await WebRTC::sendPrepared(method, platform::EncodableValue(std::move(arguments)));
    } catch (const platform::PlatformException& error) {
        refusal = error.message().value_or(QStringLiteral("null"));
    }
    if (refusal) {
        throw QuorvelException(failurePrefix + *refusal);
    }
    co_return reply;
}

}  // namespace trivalo::quorvel::detail
