#pragma once

#include "core/async/stream.h"
#include "core/network/http_client.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace trivalo::media {

// A 2xx answer whose body is still arriving: its chunks for one reader, and the length the server
// declared. The reader listens to `body()` at once, before control returns to the event loop, so
// no chunk goes out before it listens.
class StreamedResponse {
public:
    virtual ~StreamedResponse() = default;
    // The chunks as they arrive, then the end, or the failure of the transfer.
    virtual async::Stream<QByteArray> body() const = 0;
    // The Content-Length of the answer; none when it declared none (or has not yet answered).
    virtual std::optional<qint64> contentLength() const = 0;
    // Stops the transfer; the body's reader hears nothing more of it.
    virtual void cancel() = 0;
};

// Thrown to the body's reader when the server answered something other than 2xx.
class HttpStatusError : public Exception {
public:
    explicit HttpStatusError(int status);
    int status() const { return _status; }

private:
    int _status;
};

// Sends `request` (its body sink is replaced) and gives its answer as it streams in. A transport
// failure or a status other than 2xx ends the body with an error.
std::shared_ptr<StreamedResponse> sendStreamed(network::HttpClient& client, network::HttpRequest request);

}  // namespace trivalo::media
