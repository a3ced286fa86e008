/*
 * Uploads one picked file in three steps: ask the API for a slot, PUT the bytes to the target the
 * answer names, then tell the API that the slot is complete. Before that the file is checked
 * against its recorded size and hashed, because the slot request carries both values. The bytes
 * are streamed from disk while the reply, a time limit and an abort signal compete to settle one
 * outcome. A single cancel question, joining the caller's hook with the session guard, is asked
 * between the steps, so a change of session ends an upload as a cancel.
 */
#include "features/conversations/data/attachment_upload_service.h"

#include "core/async/scheduler.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace trivalo::conversations {

namespace {

using network::Json;

// Upper bound for one read, both when hashing and when sending, so memory use does not grow with
// the file and a cancel is noticed within one piece.
constexpr qint64 pieceSize = 256 * 1024;

const char* const changedText = "O ficheiro foi alterado.";
const char* const unreadableText = "Não foi possível ler o ficheiro.";
const char* const invalidFileText = "Ficheiro inválido ou vazio.";
const char* const invalidTargetText = "Destino de upload inválido.";

AttachmentUploadException uploadError(const char* text) {
    return AttachmentUploadException(QString::fromUtf8(text));
}

// Cancelling travels as an exception, which ends the upload from any depth; a missing hook means
// that nothing can cancel.
void checkCancelled(const AttachmentUploadHooks& hooks) {
    if (hooks.isCancelled && hooks.isCancelled()) {
        throw AttachmentUploadCancelled();
    }
}

void report(const AttachmentUploadHooks& hooks, AttachmentUploadPhase phase) {
    if (hooks.onPhase) {
        hooks.onPhase(phase);
    }
}

// Lets the loop handle what waits (input, painting, other transfers) between long stretches of work.
QCoro::Task<void> nextTurn() {
    async::Completer<void> turn;
    async::postToNextTurn([turn]() mutable { turn.complete(); });
    auto reached = turn.future();
    co_await reached;
}

// SHA-256 through the crypto library, which uses the processor's hashing instructions: the
// toolkit's own digest spent about 40 ms on a 3 MiB photo, ten times as long, and more than the
// rest of the file's upload asked of this process.
class FileDigest {
public:
    FileDigest() : _context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!_context || EVP_DigestInit_ex(_context.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 is not available.");
        }
    }

    void add(const QByteArray& bytes) {
        if (EVP_DigestUpdate(_context.get(), bytes.constData(), size_t(bytes.size())) != 1) {
            throw std::runtime_error("SHA-256 failed.");
        }
    }

    QByteArray result() {
        // The buffer has room for the longest digest the library knows; SHA-256 fills 32 bytes of
        // it and the rest is cut off. Finalising ends the context, so this may be called once,
        // after the last add.
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(_context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1 ||
            length != 32) {
            throw std::runtime_error("SHA-256 failed.");
        }
        return digest.first(32);
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> _context;
};

// `hooks` is a reference held across suspensions: upload keeps the object in its own coroutine
// frame and awaits this task, which keeps it valid. The result is "sha256:" followed by 64 hex
// digits.
QCoro::Task<QString> checksumOf(QString path, qint64 size, const AttachmentUploadHooks& hooks) {
    // 16 pieces of 256 KiB make 4 MiB per turn. A 10 MiB file is read in 40 pieces and gives way
    // to the loop after the 16th and the 32nd.
    constexpr qint64 piecesPerTurn = 16;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw uploadError(unreadableText);
    }
    FileDigest hash;
    qint64 read = 0;
    for (qint64 piece = 1;; ++piece) {
        checkCancelled(hooks);
        const QByteArray chunk = file.read(pieceSize);
        // A failed read also returns an empty chunk, so the error has to be looked at before
        // emptiness is taken for the end of the file.
        if (file.error() != QFileDevice::NoError) {
            throw uploadError(unreadableText);
        }
        if (chunk.isEmpty()) {
            break;
        }
        read += chunk.size();
        hash.add(chunk);
        if (piece % piecesPerTurn == 0) {
            co_await nextTurn();
        }
    }
    // The digest must describe the very bytes the slot announces.
    if (read != size) {
        throw uploadError(changedText);
    }
    co_return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
}

// The file as the request body, checked as it goes: a cancel before any piece, a file that
// shrank or grew against the recorded size. The first failure is kept for the caller, since the
// transport reports it only by its text.
class FileBodySource final : public network::HttpBodySource {
public:
    FileBodySource(const QString& path, qint64 size, std::function<bool()> isCancelled)
        : _file(path), _size(size), _isCancelled(std::move(isCancelled)) {}

    bool open() { return _file.open(QIODevice::ReadOnly); }

    qint64 size() const override { return _size; }

    QByteArray read(qint64 maxBytes) override {
        // Once failed, the source stays failed: another read repeats the first error instead of
        // going on from a file position that no longer matches `_sent`.
        if (_failure) {
            std::rethrow_exception(_failure);
        }
        if (_isCancelled && _isCancelled()) {
            fail(AttachmentUploadCancelled());
        }
        // Never asks past the recorded size. With 600 KiB and a large `maxBytes` the reads give
        // 256, 256 and 88 KiB, and the next one returns empty, which ends the body.
        const qint64 wanted = std::min({maxBytes, pieceSize, _size - _sent});
        if (wanted <= 0) {
            return {};
        }
        QByteArray chunk = _file.read(wanted);
        if (_file.error() != QFileDevice::NoError) {
            fail(uploadError(unreadableText));
        }
        // `wanted` never exceeds what should remain, so a short read means that the file now ends
        // before its recorded size.
        if (chunk.size() < wanted) {
            fail(uploadError(changedText));
        }
        _sent += chunk.size();
        if (_sent == _size) {
            // Bytes past the recorded end mean the file grew: the last piece is not sent.
            const bool more = !_file.read(1).isEmpty();
            // The one-byte probe looks at the open file, while QFileInfo looks the path up afresh
            // and so also notices that another file of a different length has taken its place.
            if (more || QFileInfo(_file.fileName()).size() != _size) {
                fail(uploadError(changedText));
            }
        }
        return chunk;
    }

    // Counts bytes taken from the file, not bytes the server has confirmed.
    qint64 sent() const { return _sent; }
    std::exception_ptr failure() const { return _failure; }

private:
    // A template, so that the stored copy and the thrown object keep the concrete exception type,
    // and a caller can still tell a cancel from an upload error.
    template<class Error>
    [[noreturn]] void fail(Error error) {
        _failure = std::make_exception_ptr(error);
        throw error;
    }

    QFile _file;
    qint64 _size;
    std::function<bool()> _isCancelled;
    qint64 _sent = 0;
    std::exception_ptr _failure;
};

bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto port = [](const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

struct Target {
    QUrl url;
    // Set for the method LOCAL, meaning the backend itself takes the bytes; only then may the
    // bearer token be added. The request is a PUT either way.
    bool local = false;
    QList<QPair<QByteArray, QByteArray>> headers;
};

Target readTarget(const Json& upload, const QUrl& apiBase) {
    const Json* urlValue = formatting::findField(upload, "url");
    QUrl url;
    if (urlValue && urlValue->is_string()) {
        url = QUrl(formatting::toQString(*urlValue), QUrl::StrictMode);
    }
    if (!url.isValid() || url.isEmpty()) {
        throw uploadError(invalidTargetText);
    }
    // A relative address such as "/files/1" takes scheme and host from the API base. One like
    // "//other/x" also has no scheme but keeps its own host, so the origin check below must run on
    // the resolved address.
    if (url.scheme().isEmpty()) {
        url = apiBase.resolved(url);
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        throw uploadError(invalidTargetText);
    }
    const Json* methodValue = formatting::findField(upload, "method");
    const QString method = methodValue && methodValue->is_string() ? formatting::toQString(*methodValue) : QString();
    if (method != QLatin1String("PUT") && method != QLatin1String("LOCAL")) {
        throw AttachmentUploadException(QStringLiteral("Método de upload não suportado."));
    }
    const bool local = method == QLatin1String("LOCAL");
    // The bearer token goes only to the backend itself, never to whatever host an answer names.
    if (local && !sameOrigin(url, apiBase)) {
        throw uploadError(invalidTargetText);
    }
    const Json* headersValue = formatting::findField(upload, "headers");
    // The member is required even when there is nothing to add: an empty object passes, a missing
    // one is refused.
    if (!headersValue || !headersValue->is_object()) {
        throw AttachmentUploadException(QStringLiteral("Headers de upload inválidos."));
    }
    Target target{url, local, {}};
    for (const auto& [name, value] : headersValue->items()) {
        if (!value.is_string()) {
            throw AttachmentUploadException(QStringLiteral("Headers de upload inválidos."));
        }
        target.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value.get<std::string>())});
    }
    return target;
}

// All three values must match exactly, so any other validation error, or the same refusal in
// different words, reaches the caller and does not cause a retry.
bool isVoiceNoteKeyRefusal(const network::ApiException& error) {
    return error.statusCode() == 422 && error.code() == QStringLiteral("VALIDATION_ERROR") &&
           error.message() == QStringLiteral("Unrecognized key(s) in object: 'voiceNote'");
}

const Json& objectMember(const Json& object, std::string_view key) {
    const Json* value = formatting::findField(object, key);
    if (!value || !value->is_object()) {
        throw AttachmentUploadException(QStringLiteral("Resposta inválida."));
    }
    return *value;
}

// Sends the file to `target`. Sending may stall for at most `limit`, and once all is sent the
// answer may take as long again; either running out, a cancel or the abort signal ends it at once.
QCoro::Task<void> transfer(network::HttpClient& http,
                           async::Clock& clock,
                           std::chrono::milliseconds limit,
                           const PickedAttachmentFile& file,
                           qint64 size,
                           Target target,
                           std::optional<QString> token,
                           const AttachmentUploadHooks& hooks) {
    // Also keeps the progress division below from dividing by zero.
    if (size < 1) {
        throw uploadError(invalidFileText);
    }
    checkCancelled(hooks);
    // Shared between the request, which reads from it, and the completion handlers, which later
    // ask it for the byte count and the first failure.
    auto source = std::make_shared<FileBodySource>(file.path, size, hooks.isCancelled);
    if (!source->open()) {
        throw uploadError(unreadableText);
    }
    network::HttpRequest request;
    request.method = "PUT";
    request.url = target.url;
    request.headers = target.headers;
    // Headers from the slot answer take precedence, whatever their letter case; the file's own
    // type only fills a gap.
    if (!hasHeader(request.headers, "Content-Type")) {
        request.headers.append({"Content-Type", file.mimeType.toUtf8()});
    }
    if (target.local && token && !token->isEmpty() && !hasHeader(request.headers, "Authorization")) {
        request.headers.append({"Authorization", "Bearer " + token->toUtf8()});
    }
    request.bodySource = source;
    if (hooks.onProgress) {
        hooks.onProgress(0.0);
    }
    checkCancelled(hooks);

    const std::shared_ptr<network::HttpCall> call = http.send(std::move(request));
    // The progress handler stored in the call holds `expired`, which holds `stop`. A strong
    // pointer here would make the call own itself and never be freed.
    const std::weak_ptr<network::HttpCall> weakCall = call;
    async::Completer<void> outcome;
    auto stop = [outcome, weakCall](std::exception_ptr error) mutable {
        // The first event to settle the outcome wins. It is completed before the abort, so the
        // error that the aborted call may report finds it settled and cannot replace the real
        // reason.
        if (!outcome.isCompleted()) {
            outcome.completeError(error);
            if (const auto running = weakCall.lock()) {
                running->abort();
            }
        }
    };
    auto expired = [stop]() mutable {
        stop(std::make_exception_ptr(AttachmentUploadException(QStringLiteral("O envio excedeu o tempo limite."))));
    };
    // Each report starts the limit afresh. Reports come at most every 100 ms, so a new timer for
    // each costs nothing, and the timers count elapsed time, which a wall clock set forward or
    // back cannot shorten or stretch.
    auto timer = std::make_shared<std::unique_ptr<async::Timer>>(clock.createTimer(limit, expired));
    auto onProgress = hooks.onProgress;
    call->setUploadProgressHandler([timer, &clock, limit, expired, onProgress, size](qint64 sent, qint64) {
        *timer = clock.createTimer(limit, expired);
        if (onProgress) {
            onProgress(std::clamp(static_cast<double>(sent) / static_cast<double>(size), 0.0, 1.0));
        }
    });
    if (hooks.abortSignal) {
        // The signal may fire long after the transfer has ended; the callback owns its share of
        // the outcome and then does nothing.
        hooks.abortSignal->then([stop]() mutable { stop(std::make_exception_ptr(AttachmentUploadCancelled())); },
                                [](std::exception_ptr) {});
    }
    call->finished().then(
        [outcome, source, size](const network::HttpReply& reply) mutable {
            if (outcome.isCompleted()) {
                return;
            }
            if (reply.statusCode < 200 || reply.statusCode > 299) {
                outcome.completeError(
                    std::make_exception_ptr(AttachmentUploadException(QStringLiteral("Falha no envio do ficheiro."))));
            } else if (source->sent() != size) {
                // A success status is not enough: a server may answer before it has taken the
                // whole body, and such a reply must not lead to the completion request.
                outcome.completeError(std::make_exception_ptr(uploadError(changedText)));
            } else {
                outcome.complete();
            }
        },
        [outcome, source](std::exception_ptr error) mutable {
            if (!outcome.isCompleted()) {
                // The source's own error comes first, so a cancel or a changed file keeps its
                // exception type; the transport's error is used when the source has none.
                outcome.completeError(source->failure() ? source->failure() : error);
            }
        });

    std::exception_ptr failure;
    try {
        auto done = outcome.future();
        co_await done;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike. The handler goes first, since a late report could
    // otherwise start a new timer or call the caller's progress hook after the transfer has ended.
    call->setUploadProgressHandler(nullptr);
    timer->reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace

HttpAttachmentUploadService::HttpAttachmentUploadService(std::shared_ptr<network::ApiClient> api,
                                                         std::shared_ptr<network::HttpClient> http,
                                                         config::AppEnvironment environment,
                                                         std::shared_ptr<auth::TokenStore> tokens,
                                                         auth::SessionGuard guard,
                                                         async::Clock& clock,
                                                         std::chrono::milliseconds limit)
    : _api(std::move(api)),
      _http(std::move(http)),
      _environment(std::move(environment)),
      _tokens(std::move(tokens)),
      _guard(std::move(guard)),
      _clock(&clock),
      _limit(limit) {}

QCoro::Task<Attachment> HttpAttachmentUploadService::upload(PickedAttachmentFile file, AttachmentUploadHooks hooks) {
    // Every check after a wait, and every piece of the file, asks this one question.
    hooks.isCancelled = [guard = _guard, callerCancelled = std::move(hooks.isCancelled)] {
        return !guard.isCurrent() || (callerCancelled && callerCancelled());
    };
    checkCancelled(hooks);
    if (file.voiceNote && !file.validRecordedNote()) {
        throw AttachmentUploadException(QStringLiteral("Nota de voz inválida."));
    }
    const QFileInfo info(file.path);
    if (!info.exists()) {
        throw uploadError(unreadableText);
    }
    if (!info.isFile() || info.size() <= 0) {
        throw uploadError(invalidFileText);
    }
    const qint64 size = info.size();
    // The size recorded when the file was picked must still hold. From here on `size` is the one
    // value that the digest, the slot request and the transfer are measured against.
    if (size != file.size) {
        throw uploadError(changedText);
    }
    checkCancelled(hooks);

    report(hooks, AttachmentUploadPhase::hashing);
    auto hashing = checksumOf(file.path, size, hooks);
    const QString checksum = co_await std::move(hashing);
    if (hooks.onChecksum) {
        // Awaited before the slot is requested, so an exception from this hook ends the upload
        // before anything has been sent.
        auto stored = hooks.onChecksum(checksum);
        co_await std::move(stored);
    }
    checkCancelled(hooks);

    report(hooks, AttachmentUploadPhase::creatingUpload);
    Json body = Json::object();
    body["kind"] = formatting::toUtf8(toWire(file.kind));
    body["fileName"] = formatting::toUtf8(file.name);
    body["mimeType"] = formatting::toUtf8(file.mimeType);
    body["size"] = size;
    body["checksum"] = formatting::toUtf8(checksum);
    if (file.durationMs) {
        body["duration"] = *file.durationMs;
    }
    if (file.voiceNote) {
        body["voiceNote"] = true;
    }
    const std::function<bool()> isCancelled = hooks.isCancelled;
    // The inverse of the cancel question, handed to the API helper; it captures its own copy of
    // the function and does not depend on `hooks`.
    const network::IsCurrent isCurrent = [isCancelled] { return !isCancelled || !isCancelled(); };
    const QString createPath = QStringLiteral("/api/v1/attachments/uploads");
    std::optional<network::ApiResponse<Json>> created;
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the second request is made after it.
    bool retryWithoutVoiceNote = false;
    try {
        auto first = network::postForCurrentSession(*_api, createPath, isCurrent, body);
        created = co_await std::move(first);
    } catch (const network::ApiException& error) {
        // Retries only when the refused body carried the key. The key is then removed and the
        // second call stands outside the try, so there is at most one retry and its errors go to
        // the caller.
        if (!body.contains("voiceNote") || !isVoiceNoteKeyRefusal(error)) {
            throw;
        }
        retryWithoutVoiceNote = true;
    }
    if (retryWithoutVoiceNote) {
        checkCancelled(hooks);
        body.erase("voiceNote");
        auto second = network::postForCurrentSession(*_api, createPath, isCurrent, body);
        created = co_await std::move(second);
    }
    checkCancelled(hooks);

    // `created` holds a value here: either one of the two requests filled it or an exception has
    // already left the function.
    if (!created->data.is_object()) {
        throw AttachmentUploadException(QStringLiteral("Resposta inválida."));
    }
    const Json& attachmentJson = objectMember(created->data, "attachment");
    const Json& uploadJson = objectMember(created->data, "upload");
    const Attachment slot = AttachmentDto::fromJson(attachmentJson).toAttachment();
    Target target = readTarget(uploadJson, _environment.apiBaseUrl);

    report(hooks, AttachmentUploadPhase::uploading);
    // The token is read when sending starts, not when the upload began, so it is the one current
    // after the slot request.
    auto sending = transfer(*_http, *_clock, _limit, file, size, std::move(target), _tokens->accessToken(), hooks);
    co_await std::move(sending);
    checkCancelled(hooks);

    report(hooks, AttachmentUploadPhase::completing);
    auto completing = network::postForCurrentSession(
        *_api, QStringLiteral("/api/v1/attachments/") + network::pathSegment(slot.id) + QStringLiteral("/complete"),
        isCurrent, Json::object());
    const network::ApiResponse<Json> completed = co_await std::move(completing);
    // A cancel seen here still throws although the server has answered the completion, so
    // AttachmentUploadCancelled does not prove that no attachment exists there.
    checkCancelled(hooks);
    // The returned attachment comes from the completion answer; the slot from the first answer
    // only supplied the id.
    co_return AttachmentDto::fromJson(completed.data).toAttachment();
}

}  // namespace trivalo::conversations
