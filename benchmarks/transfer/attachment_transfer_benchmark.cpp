#include "features/conversations/data/attachment_upload_service.h"

#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include "../support/attachment_backend.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/memory_watch.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <time.h>

#include <chrono>
#include <memory>
#include <utility>

// Throughput of a 256 MiB attachment on loopback, each way (the download through the attachment
// cache), beside the same bytes moved raw through the same HTTP layer from and to disk; and how far
// the client's memory grows meanwhile.
// The machine may be busy with other work, so each repetition moves the file twice, raw and through
// the service, one right after the other and in alternating order; `ratio` compares the two of one
// repetition, and the repetitions' spread shows how far a single figure can be trusted.
// Counters: mib_per_second and raw_mib_per_second (the transfer alone), ratio (the service's over
// the raw one's), cpu_seconds and raw_cpu_seconds (the main thread's processor time for the
// transfer: the client's own work, which a busy machine disturbs far less than the wall clock),
// hash_seconds (the upload's checksum, apart from the transfer), memory_growth_mib and
// raw_memory_growth_mib (peak resident size above the size before the transfer).
namespace trivalo::conversations {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::MemoryWatch;
using trivalo::testing::waitForTask;

constexpr qint64 kSize = 256LL * 1024 * 1024;
constexpr int kRepetitions = 5;
constexpr auto kBound = std::chrono::minutes(10);
using trivalo::benchmarks::kConversation;
using trivalo::benchmarks::PlainFileSource;

double mib(qint64 bytes) { return double(bytes) / (1024 * 1024); }

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One backend and one file for the whole program.
struct Setup {
    Setup() {
        server = trivalo::benchmarks::attachmentBackend(std::chrono::minutes(5));
        path = dir.filePath(QStringLiteral("payload.bin"));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(11);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qint64 written = 0; written < kSize; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block);
            hash.addData(block);
        }
        checksum = QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
    }

    std::shared_ptr<network::ApiClient> clientFor(const QString& token) {
        return trivalo::benchmarks::apiClientFor(manager, server->baseUrl(), token);
    }

    std::unique_ptr<trivalo::testing::DevServer> server;
    QNetworkAccessManager manager;
    QTemporaryDir dir;
    QString path;
    QString checksum;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// What one transfer measured.
struct Measured {
    bool ok = false;
    double seconds = 0;
    double memoryMib = 0;
    double cpuSeconds = 0;
    double hashSeconds = 0;
};

QCoro::Task<network::HttpReply> replyOf(std::shared_ptr<network::HttpCall> call) {
    auto finished = call->finished();
    co_return co_await finished;
}

// Waits as the service's transfers are waited for: in a sleeping event loop. Polling the loop
// would answer Qt's transfer thread sooner than the application ever does and flatter the baseline.
network::HttpReply run(network::HttpRequest request) {
    network::NetworkHttpClient http(setup().manager);
    try {
        return waitForTask(replyOf(http.send(std::move(request))), kBound);
    } catch (const std::exception&) {
        return network::HttpReply{};
    }
}

Json slot() {
    Setup& s = setup();
    const Json body{{"kind", "document"}, {"fileName", "payload.bin"}, {"mimeType", "application/octet-stream"},
                    {"size", kSize}, {"checksum", s.checksum.toStdString()}};
    return waitForTask(s.clientFor(QStringLiteral("token-ana"))->post(QStringLiteral("/api/v1/attachments/uploads"),
                                                                       network::PostOptions{true, body}))
        .data;
}

Measured rawPut() {
    const Json created = slot();
    network::HttpRequest request;
    request.method = "PUT";
    request.url = QUrl(QString::fromStdString(created["upload"]["url"].get<std::string>()));
    request.bodySource = std::make_shared<PlainFileSource>(setup().path);
    const MemoryWatch memory;
    const double cpu = threadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const network::HttpReply reply = run(std::move(request));
    return Measured{reply.statusCode == 200, double(timer.nsecsElapsed()) / 1e9, memory.growthMib(),
                    threadCpuSeconds() - cpu, 0};
}

// Ana's upload through the service; the attachment's id goes to `uploaded`.
Measured serviceUpload(QString* uploaded = nullptr) {
    Setup& s = setup();
    config::AppEnvironment environment;
    environment.apiBaseUrl = s.server->baseUrl();
    const auth::SessionLife life{auth::AuthenticatedSessionIdentity{trivalo::benchmarks::kAna, 1}};
    HttpAttachmentUploadService service(
        s.clientFor(QStringLiteral("token-ana")), std::make_shared<network::NetworkHttpClient>(s.manager), environment,
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-ana"), std::nullopt), life.guard(),
        async::systemClock());
    QElapsedTimer clock;
    qint64 hashStart = 0, hashEnd = 0, sendStart = 0, sendEnd = 0;
    double cpuStart = 0, cpuEnd = 0;
    AttachmentUploadHooks hooks;
    hooks.onPhase = [&](AttachmentUploadPhase phase) {
        switch (phase) {
        case AttachmentUploadPhase::hashing: hashStart = clock.nsecsElapsed(); break;
        case AttachmentUploadPhase::creatingUpload: hashEnd = clock.nsecsElapsed(); break;
        case AttachmentUploadPhase::uploading:
            sendStart = clock.nsecsElapsed();
            cpuStart = threadCpuSeconds();
            break;
        case AttachmentUploadPhase::completing:
            sendEnd = clock.nsecsElapsed();
            cpuEnd = threadCpuSeconds();
            break;
        }
    };
    const PickedAttachmentFile file{s.path, QStringLiteral("payload.bin"), QStringLiteral("application/octet-stream"),
                                    AttachmentKind::document, kSize, false, std::nullopt};
    const MemoryWatch memory;
    clock.start();
    const Attachment attachment = waitForTask(service.upload(file, hooks), kBound);
    if (uploaded) *uploaded = attachment.id;
    return Measured{!attachment.id.isEmpty(), double(sendEnd - sendStart) / 1e9, memory.growthMib(),
                    cpuEnd - cpuStart, double(hashEnd - hashStart) / 1e9};
}

// An attachment Rui may download: uploaded by Ana and sent to him, once for the whole program.
const QString& sharedAttachment() {
    static const QString id = [] {
        QString uploaded;
        serviceUpload(&uploaded);
        const Json message{{"conversationId", kConversation.toStdString()}, {"clientId", "bench-get"},
                           {"content", ""}, {"attachments", Json::array({uploaded.toStdString()})}};
        waitForTask(setup().clientFor(QStringLiteral("token-ana"))
                        ->post(QStringLiteral("/api/v1/messages"), network::PostOptions{true, message}));
        return uploaded;
    }();
    return id;
}

// Rui's GET of the shared file, streamed to a file on disk.
Measured rawGet() {
    Setup& s = setup();
    auto out = std::make_shared<QFile>(s.dir.filePath(QStringLiteral("fetched.bin")));
    out->open(QIODevice::WriteOnly | QIODevice::Truncate);
    network::HttpRequest request;
    request.method = "GET";
    request.url = s.server->baseUrl().resolved(
        QUrl(QStringLiteral("/api/v1/attachments/%1/download").arg(sharedAttachment())));
    request.headers = {{"Authorization", "Bearer token-rui"}};
    request.bodySink = [out](QByteArrayView chunk) { out->write(chunk.data(), chunk.size()); };
    const MemoryWatch memory;
    const double cpu = threadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const network::HttpReply reply = run(std::move(request));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpuSeconds = threadCpuSeconds() - cpu;
    const double growth = memory.growthMib();
    out->close();
    const bool ok = reply.statusCode == 200 && out->size() == kSize;
    out->remove();
    return Measured{ok, seconds, growth, cpuSeconds, 0};
}

// Rui's download of the same file through the attachment cache into a fresh cache folder: the
// partial file, the size checks and the rename.
Measured cacheDownload() {
    Setup& s = setup();
    Attachment attachment;
    attachment.id = sharedAttachment();
    attachment.kind = AttachmentKind::document;
    attachment.status = AttachmentStatus::attached;
    attachment.fileName = QStringLiteral("payload.bin");
    attachment.mimeType = QStringLiteral("application/octet-stream");
    attachment.size = kSize;
    QTemporaryDir cacheDir(s.dir.filePath(QStringLiteral("cache-XXXXXX")));
    HttpAttachmentDownloadService cache(HttpAttachmentDownloadService::Inputs{
        std::make_shared<network::NetworkHttpClient>(s.manager), s.server->baseUrl(),
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-rui"), std::nullopt), nullptr, nullptr,
        std::nullopt, cacheDir.filePath(QStringLiteral("attachment-cache-v1")), &async::systemClock()});
    const MemoryWatch memory;
    const double cpu = threadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const CachedAttachment cached = waitForTask(cache.getOrDownloadAttachment(attachment), kBound);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return Measured{QFileInfo(cached.file).size() == kSize, seconds, memory.growthMib(), threadCpuSeconds() - cpu,
                    0};
}

// One repetition: the raw transfer and the service's, the first of them alternating.
void pair(benchmark::State& state, Measured (*raw)(), Measured (*service)(), const char* failure) {
    static int turn = 0;
    for (auto _ : state) {
        Measured rawOne;
        Measured serviceOne;
        if (turn++ % 2 == 0) {
            rawOne = raw();
            serviceOne = service();
        } else {
            serviceOne = service();
            rawOne = raw();
        }
        if (!rawOne.ok || !serviceOne.ok) {
            state.SkipWithError(failure);
            break;
        }
        const double rawRate = mib(kSize) / rawOne.seconds;
        const double rate = mib(kSize) / serviceOne.seconds;
        state.counters["raw_mib_per_second"] = rawRate;
        state.counters["mib_per_second"] = rate;
        state.counters["ratio"] = rate / rawRate;
        state.counters["raw_memory_growth_mib"] = rawOne.memoryMib;
        state.counters["memory_growth_mib"] = serviceOne.memoryMib;
        state.counters["raw_cpu_seconds"] = rawOne.cpuSeconds;
        state.counters["cpu_seconds"] = serviceOne.cpuSeconds;
        if (serviceOne.hashSeconds > 0) state.counters["hash_seconds"] = serviceOne.hashSeconds;
    }
}

void Upload(benchmark::State& state) {
    pair(state, &rawPut, [] { return serviceUpload(); }, "an upload failed");
}

void Download(benchmark::State& state) {
    sharedAttachment();
    pair(state, &rawGet, &cacheDownload, "a download failed");
}

BENCHMARK(Upload)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(Download)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime();

}  // namespace
}  // namespace trivalo::conversations
