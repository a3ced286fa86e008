/*
 * Turns one HTTP call into a stream of body chunks that ends with a close, preceded by an error
 * when the transfer fails or the status is outside 200 to 299. `sendStreamed` ties the call's sink
 * and completion to the response; once the stream is closed, by the call's end or by `cancel`,
 * both do nothing more.
 */
#include "shared/media/data/limits/streamed_response.h"

namespace trivalo::media {

HttpStatusError::HttpStatusError(int status)
    : Exception(QStringLiteral("The server answered HTTP %1.").arg(status)), _status(status) {}

namespace {

class HttpStreamedResponse final : public StreamedResponse {
public:
    // Chunks reach the reader in the order they arrive, each inside the network's own callback.
    async::StreamController<QByteArray> chunks{async::StreamController<QByteArray>::Delivery::Synchronous};
    std::shared_ptr<network::HttpCall> call;

    // A reader that lets go of the answer before its end wants no more of it.
    ~HttpStreamedResponse() override {
        if (call && !call->isFinished()) call->abort();
    }

    async::Stream<QByteArray> body() const override { return chunks.stream(); }

    std::optional<qint64> contentLength() const override {
        if (!call) return std::nullopt;
        bool ok = false;
        // A missing or malformed header fails the conversion and, like a negative number, counts
        // as undeclared.
        const qint64 length = call->responseHeaders().value(QStringLiteral("content-length")).toLongLong(&ok);
        return ok && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
    }

    void cancel() override {
        if (chunks.isClosed()) return;
        // Closed before the abort, so whatever the abort reports finds the stream closed and is
        // dropped.
        chunks.close();
        if (call) call->abort();
    }
};

}  // namespace

std::shared_ptr<StreamedResponse> sendStreamed(network::HttpClient& client, network::HttpRequest request) {
    auto response = std::make_shared<HttpStreamedResponse>();
    // Weak, because the response owns the call and a strong capture could let the two keep each
    // other alive.
    std::weak_ptr<HttpStreamedResponse> weak = response;
    request.bodySink = [weak](QByteArrayView chunk) {
        const auto self = weak.lock();
        if (self && !self->chunks.isClosed()) self->chunks.add(chunk.toByteArray());
    };
    response->call = client.send(std::move(request));
    response->call->finished().then(
        [weak](const network::HttpReply& reply) {
            const auto self = weak.lock();
            if (!self || self->chunks.isClosed()) return;
            if (reply.statusCode < 200 || reply.statusCode >= 300) {
                // Added before the close, as a reader takes a close alone for the normal end of
                // the body.
                self->chunks.addError(std::make_exception_ptr(HttpStatusError(reply.statusCode)));
            }
            self->chunks.close();
        },
        [weak](std::exception_ptr error) {
            const auto self = weak.lock();
            if (!self || self->chunks.isClosed()) return;
            self->chunks.addError(error);
            self->chunks.close();
        });
    return response;
}

}  // namespace trivalo::media
