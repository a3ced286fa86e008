#include "features/conversations/data/attachment_upload_service.h"

#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <utility>

// Throughput of a 256 MiB attachment on loopback, each way (the download through the attachment
// cache), beside the same bytes moved raw through the same HTTP layer from and to disk; and how far
// the client's memory grows meanwhile.
// Hashing is reported apart from the transfer. Counters: mib_per_second (the transfer alone),
// hash_seconds, memory_growth_mib (peak resident size above the size before the transfer).
namespace trivalo::conversations {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

constexpr qint64 kSize = 256LL * 1024 * 1024;
constexpr auto kBound = std::chrono::minutes(10);
const QString kAna = QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0");
const QString kRui = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0");
const QString kConversation = QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0");

// One backend, one file, and one uploaded copy of it for the downloads, for the whole program.
struct Setup {
    Setup() {
        trivalo::testing::DevServer::Options options;
        options.requestTimeout = std::chrono::minutes(5);
        server = std::make_unique<trivalo::testing::DevServer>(options);
        auto user = [](const QString& id, const std::string& name) {
            return Json{{"id", id.toStdString()}, {"username", name}, {"accessToken", "token-" + name}};
        };
        server->control("POST", QStringLiteral("/__dev/seed"),
                        Json{{"users", Json::array({user(kAna, "ana"), user(kRui, "rui")})},
                             {"collections",
                              {{"chat_conversations",
                                Json::array({Json{{"id", kConversation.toStdString()}, {"type", "direct"},
                                                  {"memberIds", {kAna.toStdString(), kRui.toStdString()}}}})}}}});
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
        return std::make_shared<network::HttpApiClient>(
            std::make_shared<network::NetworkHttpClient>(manager), server->baseUrl(), async::systemClock(),
            std::make_shared<auth::InMemoryTokenStore>(token, std::nullopt));
    }

    std::unique_ptr<trivalo::testing::DevServer> server;
    QNetworkAccessManager manager;
    QTemporaryDir dir;
    QString path;
    QString checksum;
    QString sharedId;  // an attachment Rui may download, once an upload ran
};

Setup& setup() {
    static Setup instance;
    return instance;
}

qint64 statusKib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Peak resident size is measured from here (Linux resets it on "5" to clear_refs).
qint64 startMemoryWatch() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return statusKib("VmRSS:");
}

double growthMib(qint64 before) { return double(statusKib("VmHWM:") - before) / 1024.0; }

// The file as a plain body, without the upload's checks: the raw baseline.
class PlainFileSource final : public network::HttpBodySource {
public:
    explicit PlainFileSource(const QString& path) : _file(path) { _file.open(QIODevice::ReadOnly); }
    qint64 size() const override { return _file.size(); }
    QByteArray read(qint64 maxBytes) override { return _file.read(qMin<qint64>(maxBytes, 256 * 1024)); }

private:
    QFile _file;
};

network::HttpReply run(network::HttpRequest request) {
    network::NetworkHttpClient http(setup().manager);
    const auto call = http.send(std::move(request));
    std::optional<network::HttpReply> reply;
    call->finished().then([&reply](const network::HttpReply& value) { reply = value; }, [](std::exception_ptr) {});
    waitUntil([&] { return call->isFinished(); }, kBound);
    QCoreApplication::processEvents();
    return reply.value_or(network::HttpReply{});
}

Json slot() {
    Setup& s = setup();
    const Json body{{"kind", "document"}, {"fileName", "payload.bin"}, {"mimeType", "application/octet-stream"},
                    {"size", kSize}, {"checksum", s.checksum.toStdString()}};
    return waitForTask(s.clientFor(QStringLiteral("token-ana"))->post(QStringLiteral("/api/v1/attachments/uploads"),
                                                                       network::PostOptions{true, body}))
        .data;
}

void RawPut(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Json created = slot();
        network::HttpRequest request;
        request.method = "PUT";
        request.url = QUrl(QString::fromStdString(created["upload"]["url"].get<std::string>()));
        request.bodySource = std::make_shared<PlainFileSource>(setup().path);
        const qint64 before = startMemoryWatch();
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        const network::HttpReply reply = run(std::move(request));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (reply.statusCode != 200) state.SkipWithError("the raw PUT failed");
        state.counters["mib_per_second"] = double(kSize) / (1024 * 1024) / seconds;
        state.counters["memory_growth_mib"] = growthMib(before);
        state.ResumeTiming();
    }
}

void Upload(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        config::AppEnvironment environment;
        environment.apiBaseUrl = s.server->baseUrl();
        const auth::SessionLife life{auth::AuthenticatedSessionIdentity{kAna, 1}};
        HttpAttachmentUploadService service(s.clientFor(QStringLiteral("token-ana")),
                                            std::make_shared<network::NetworkHttpClient>(s.manager), environment,
                                            std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-ana"),
                                                                                       std::nullopt),
                                            life.guard(), async::systemClock());
        QElapsedTimer clock;
        qint64 hashStart = 0, hashEnd = 0, sendStart = 0, sendEnd = 0;
        AttachmentUploadHooks hooks;
        hooks.onPhase = [&](AttachmentUploadPhase phase) {
            switch (phase) {
            case AttachmentUploadPhase::hashing: hashStart = clock.nsecsElapsed(); break;
            case AttachmentUploadPhase::creatingUpload: hashEnd = clock.nsecsElapsed(); break;
            case AttachmentUploadPhase::uploading: sendStart = clock.nsecsElapsed(); break;
            case AttachmentUploadPhase::completing: sendEnd = clock.nsecsElapsed(); break;
            }
        };
        const PickedAttachmentFile file{s.path, QStringLiteral("payload.bin"),
                                        QStringLiteral("application/octet-stream"), AttachmentKind::document, kSize,
                                        false, std::nullopt};
        const qint64 before = startMemoryWatch();
        state.ResumeTiming();
        clock.start();
        const Attachment uploaded = waitForTask(service.upload(file, hooks), kBound);
        state.PauseTiming();
        s.sharedId = uploaded.id;
        state.counters["mib_per_second"] = double(kSize) / (1024 * 1024) / (double(sendEnd - sendStart) / 1e9);
        state.counters["hash_seconds"] = double(hashEnd - hashStart) / 1e9;
        state.counters["memory_growth_mib"] = growthMib(before);
        state.ResumeTiming();
    }
}

// Ana sends the uploaded file to Rui, once, so that he may download it.
void shareWithRui() {
    static bool shared = false;
    if (std::exchange(shared, true)) return;
    Setup& s = setup();
    const Json message{{"conversationId", kConversation.toStdString()}, {"clientId", "bench-get"}, {"content", ""},
                       {"attachments", Json::array({s.sharedId.toStdString()})}};
    waitForTask(s.clientFor(QStringLiteral("token-ana"))->post(QStringLiteral("/api/v1/messages"),
                                                                network::PostOptions{true, message}));
}

// Rui's GET of the uploaded file, streamed to a file on disk.
void RawGet(benchmark::State& state) {
    Setup& s = setup();
    if (s.sharedId.isEmpty()) {
        state.SkipWithError("needs the Upload benchmark to run first");
        return;
    }
    shareWithRui();
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_shared<QFile>(s.dir.filePath(QStringLiteral("fetched.bin")));
        out->open(QIODevice::WriteOnly | QIODevice::Truncate);
        network::HttpRequest request;
        request.method = "GET";
        request.url = s.server->baseUrl().resolved(QUrl(QStringLiteral("/api/v1/attachments/%1/download").arg(s.sharedId)));
        request.headers = {{"Authorization", "Bearer token-rui"}};
        request.bodySink = [out](QByteArrayView chunk) { out->write(chunk.data(), chunk.size()); };
        const qint64 before = startMemoryWatch();
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        const network::HttpReply reply = run(std::move(request));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        out->close();
        if (reply.statusCode != 200 || out->size() != kSize) state.SkipWithError("the raw GET failed");
        state.counters["mib_per_second"] = double(kSize) / (1024 * 1024) / seconds;
        state.counters["memory_growth_mib"] = growthMib(before);
        state.ResumeTiming();
    }
}

// Rui's download of the same file through the attachment cache into a fresh cache folder: the
// partial file, the size checks and the rename, measured like RawGet.
void Download(benchmark::State& state) {
    Setup& s = setup();
    if (s.sharedId.isEmpty()) {
        state.SkipWithError("needs the Upload benchmark to run first");
        return;
    }
    shareWithRui();
    Attachment attachment;
    attachment.id = s.sharedId;
    attachment.kind = AttachmentKind::document;
    attachment.status = AttachmentStatus::attached;
    attachment.fileName = QStringLiteral("payload.bin");
    attachment.mimeType = QStringLiteral("application/octet-stream");
    attachment.size = kSize;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cacheDir;
        HttpAttachmentDownloadService cache(HttpAttachmentDownloadService::Inputs{
            std::make_shared<network::NetworkHttpClient>(s.manager), s.server->baseUrl(),
            std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-rui"), std::nullopt), nullptr, nullptr,
            std::nullopt, cacheDir.filePath(QStringLiteral("attachment-cache-v1")), &async::systemClock()});
        const qint64 before = startMemoryWatch();
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        const CachedAttachment cached = waitForTask(cache.getOrDownloadAttachment(attachment), kBound);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (QFileInfo(cached.file).size() != kSize) state.SkipWithError("the download through the cache failed");
        state.counters["mib_per_second"] = double(kSize) / (1024 * 1024) / seconds;
        state.counters["memory_growth_mib"] = growthMib(before);
        state.ResumeTiming();
    }
}

BENCHMARK(Upload)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(RawPut)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(RawGet)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Download)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace trivalo::conversations

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
