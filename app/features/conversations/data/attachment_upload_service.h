#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/attachment_transfer.h"
#include "features/conversations/domain/picked_attachment_file.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class AttachmentUploadException : public Exception {
public:
    using Exception::Exception;
};

class AttachmentUploadCancelled : public AttachmentUploadException {
public:
    AttachmentUploadCancelled() : AttachmentUploadException(QStringLiteral("Envio cancelado.")) {}
};

// What an upload tells its caller and asks it, step by step.
struct AttachmentUploadHooks {
    // Completes when the caller cancels; interrupts the transfer at once.
    std::optional<async::Future<void>> abortSignal;
    // Asked between steps and before every piece of the file.
    std::function<bool()> isCancelled;
    // Gets "sha256:" + 64 lower-case hex digits; awaited before the upload slot is asked for.
    std::function<QCoro::Task<void>(QString checksum)> onChecksum;
    std::function<void(AttachmentUploadPhase)> onPhase;
    // The fraction sent, 0.0 to 1.0.
    std::function<void(double)> onProgress;
};

class AttachmentUploadService {
public:
    virtual ~AttachmentUploadService() = default;
    // The server's record of the completed attachment. Fails with AttachmentUploadException
    // (AttachmentUploadCancelled once cancelled), the REST client's ApiException, or the
    // attachment reader's format error.
    virtual QCoro::Task<Attachment> upload(PickedAttachmentFile file, AttachmentUploadHooks hooks) = 0;
};

// Asks the backend for a slot, streams the file to the target it names, and confirms.
class HttpAttachmentUploadService final : public AttachmentUploadService {
public:
    // How long sending may go without progress, and how long the answer may take once all is sent.
    static constexpr std::chrono::milliseconds transferLimit{15000};

    HttpAttachmentUploadService(std::shared_ptr<network::ApiClient> api,
                                std::shared_ptr<network::HttpClient> http,
                                config::AppEnvironment environment,
                                std::shared_ptr<auth::TokenStore> tokens,
                                async::Clock& clock,
                                std::chrono::milliseconds limit = transferLimit);

    QCoro::Task<Attachment> upload(PickedAttachmentFile file, AttachmentUploadHooks hooks) override;

private:
    std::shared_ptr<network::ApiClient> _api;
    std::shared_ptr<network::HttpClient> _http;
    config::AppEnvironment _environment;
    std::shared_ptr<auth::TokenStore> _tokens;
    async::Clock* _clock;
    std::chrono::milliseconds _limit;
};

}  // namespace trivalo::conversations
