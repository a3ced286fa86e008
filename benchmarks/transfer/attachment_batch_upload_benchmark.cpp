#include "features/conversations/application/attachments/attachment_upload_manager.h"

#include "features/conversations/application/attachments/received_media_handler.h"
#include "features/conversations/data/attachment_upload_service.h"
#include "features/conversations/data/attachments/attachment_upload_queue.h"
#include "features/conversations/data/messages_remote_data_source.h"

#include "../support/attachment_backend.h"
#include "core/auth/token_store.h"
#include "core/network/network_http_client.h"
#include "core/platform/json_file_preferences.h"
#include "support/dev_server.h"
#include "support/memory_watch.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

// Twenty photos of 3 MiB sent as two batches of ten through the upload manager (its stored queue in
// the app's preferences file, which already holds 10,000 received-media flags, and the upload
// service over the app's HTTP layer) beside raw PUTs of the same bytes over the same HTTP layer,
// in the same run and the same shape: two chains of ten, side by side, as the manager runs two
// batches at once and the files of one batch one after the other.
// The raw side gets its upload slots before its clock starts; the manager asks for its own, hashes,
// confirms each file, stores every step and creates two messages, and that is what is weighed.
// Each repetition runs both, the first of them alternating, since the machine may be busy.
// Counters: seconds and raw_seconds (the twenty files), ratio (the one over the other), target_seconds
// (1.5 × raw_seconds + 30 ms per file) and within_target (1 when seconds is at most that);
// hash_seconds (the checksums, summed over the files) and queue_write_seconds with queue_writes
// (the stored queue's writes, summed), both inside `seconds`; memory_growth_mib and
// raw_memory_growth_mib (peak resident size above the size before); preferences_kib (the file the
// queue is written into).
namespace trivalo::conversations {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::MemoryWatch;
using trivalo::testing::waitForTask;

constexpr qint64 kPhotoSize = 3LL * 1024 * 1024;
constexpr int kPhotos = 20;
constexpr int kBatchSize = 10;
constexpr int kFlags = 10000;
constexpr int kRepetitions = 5;
constexpr auto kBound = std::chrono::minutes(5);
using trivalo::benchmarks::kAna;
using trivalo::benchmarks::kConversation;
using trivalo::benchmarks::PlainFileSource;
const QString kEnvironment = QStringLiteral("bench");

double seconds(qint64 nanoseconds) { return double(nanoseconds) / 1e9; }

struct Photo {
    QString path;
    QString name;
    QString checksum;
};

// On disk before anything is measured: otherwise the first repetition's queue writes, which wait
// for the disk, would wait for the write-back of these files too.
void settle(QFile& file) {
    file.flush();
    ::fsync(file.handle());
}

// The app's preferences file of a user whose 10,000 received photos were saved on their own (one
// flag each) and whose automatic saving is on. Written in the file's own format in one go: through
// the store, each flag would rewrite the whole file.
void writeFlags(const QString& path) {
    const QString key = *receivedMediaKey(kEnvironment, kAna);
    Json values = Json::object();
    for (int n = 0; n < kFlags; ++n) {
        const QString attachment = QStringLiteral("f%1").arg(n, 23, 10, QLatin1Char('0'));
        values[(key + QStringLiteral(":saved:") + attachment).toStdString()] = Json{{"type", "bool"}, {"value", true}};
    }
    values[key.toStdString()] = Json{{"type", "int"}, {"value", 1767225600000}};
    const std::string text = Json{{"version", 1}, {"values", std::move(values)}}.dump(2) + "\n";
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text.data(), qint64(text.size()));
    settle(out);
}

// One backend, twenty photos and the preferences file for the whole program.
struct Setup {
    Setup() {
        server = trivalo::benchmarks::attachmentBackend(std::chrono::minutes(2));
        QRandomGenerator generator(7);
        QByteArray bytes(kPhotoSize, Qt::Uninitialized);
        for (int n = 0; n < kPhotos; ++n) {
            generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            Photo photo;
            photo.name = QStringLiteral("photo-%1.jpg").arg(n, 2, 10, QLatin1Char('0'));
            photo.path = dir.filePath(photo.name);
            QFile out(photo.path);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            settle(out);
            photo.checksum = QStringLiteral("sha256:") +
                             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
            photos.push_back(photo);
        }
        preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
        writeFlags(preferencesPath);
        preferences = std::make_shared<platform::JsonFilePreferences>(preferencesPath);
    }

    std::shared_ptr<network::ApiClient> api() {
        return trivalo::benchmarks::apiClientFor(manager, server->baseUrl(), QStringLiteral("token-ana"));
    }

    std::unique_ptr<trivalo::testing::DevServer> server;
    QNetworkAccessManager manager;
    QTemporaryDir dir;
    std::vector<Photo> photos;
    QString preferencesPath;
    std::shared_ptr<platform::JsonFilePreferences> preferences;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// What one side measured.
struct Measured {
    bool ok = false;
    double seconds = 0;
    double memoryMib = 0;
    double hashSeconds = 0;
    double queueWriteSeconds = 0;
    int queueWrites = 0;
};

// ---- raw PUTs ----

network::HttpRequest putOf(const Photo& photo) {
    Setup& s = setup();
    const Json body{{"kind", "image"}, {"fileName", photo.name.toStdString()}, {"mimeType", "image/jpeg"},
                    {"size", kPhotoSize}, {"checksum", photo.checksum.toStdString()}};
    const Json created =
        waitForTask(s.api()->post(QStringLiteral("/api/v1/attachments/uploads"), network::PostOptions{true, body}))
            .data;
    network::HttpRequest request;
    request.method = "PUT";
    request.url = QUrl(QString::fromStdString(created["upload"]["url"].get<std::string>()));
    request.headers = {{"Content-Type", "image/jpeg"}};
    request.bodySource = std::make_shared<PlainFileSource>(photo.path);
    return request;
}

// One chain of PUTs, each sent when the one before has been answered.
QCoro::Task<bool> putChain(std::vector<network::HttpRequest> requests) {
    network::NetworkHttpClient http(setup().manager);
    bool ok = true;
    for (network::HttpRequest& request : requests) {
        auto finished = http.send(std::move(request))->finished();
        const network::HttpReply reply = co_await finished;
        ok = ok && reply.statusCode == 200;
    }
    co_return ok;
}

QCoro::Task<bool> bothChains(std::vector<network::HttpRequest> first, std::vector<network::HttpRequest> second) {
    // Tasks start at once: both chains are on the wire before the first await.
    auto one = putChain(std::move(first));
    auto two = putChain(std::move(second));
    const bool a = co_await one;
    const bool b = co_await two;
    co_return a && b;
}

Measured rawPuts() {
    const std::vector<Photo>& photos = setup().photos;
    std::vector<network::HttpRequest> first, second;
    for (int n = 0; n < kPhotos; ++n) (n < kBatchSize ? first : second).push_back(putOf(photos[n]));
    const MemoryWatch memory;
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    try {
        ok = waitForTask(bothChains(std::move(first), std::move(second)), kBound);
    } catch (const std::exception&) {
    }
    return Measured{ok, seconds(timer.nsecsElapsed()), memory.growthMib()};
}

// ---- through the manager ----

// What the manager's collaborators spent, measured from outside them.
struct Spent {
    qint64 hashNanoseconds = 0;
    qint64 queueWriteNanoseconds = 0;
    int queueWrites = 0;
};

// The app's stored queue, its writes timed.
class TimedQueue final : public AttachmentUploadQueue {
public:
    TimedQueue(std::shared_ptr<AttachmentUploadQueue> inner, std::shared_ptr<Spent> spent)
        : _inner(std::move(inner)), _spent(std::move(spent)) {}

    QCoro::Task<AttachmentUploadQueueState> read() override { return _inner->read(); }

    QCoro::Task<void> write(AttachmentUploadQueueState state) override {
        const std::shared_ptr<AttachmentUploadQueue> inner = _inner;
        const std::shared_ptr<Spent> spent = _spent;
        QElapsedTimer timer;
        timer.start();
        co_await inner->write(std::move(state));
        spent->queueWriteNanoseconds += timer.nsecsElapsed();
        ++spent->queueWrites;
    }

private:
    std::shared_ptr<AttachmentUploadQueue> _inner;
    std::shared_ptr<Spent> _spent;
};

// The app's upload service, its hashing timed: from the phase `hashing` to the checksum it reports.
class TimedUploads final : public AttachmentUploadService {
public:
    TimedUploads(std::shared_ptr<AttachmentUploadService> inner, std::shared_ptr<Spent> spent)
        : _inner(std::move(inner)), _spent(std::move(spent)) {}

    QCoro::Task<Attachment> upload(PickedAttachmentFile file, AttachmentUploadHooks hooks) override {
        auto started = std::make_shared<QElapsedTimer>();
        auto onPhase = hooks.onPhase;
        hooks.onPhase = [started, onPhase](AttachmentUploadPhase phase) {
            if (phase == AttachmentUploadPhase::hashing) started->start();
            if (onPhase) onPhase(phase);
        };
        auto onChecksum = hooks.onChecksum;
        hooks.onChecksum = [started, onChecksum, spent = _spent](QString checksum) -> QCoro::Task<void> {
            if (started->isValid()) spent->hashNanoseconds += started->nsecsElapsed();
            if (onChecksum) co_await onChecksum(std::move(checksum));
        };
        return _inner->upload(std::move(file), std::move(hooks));
    }

private:
    std::shared_ptr<AttachmentUploadService> _inner;
    std::shared_ptr<Spent> _spent;
};

QCoro::Task<bool> bothBatches(std::shared_ptr<AttachmentUploadManager> manager, QList<PickedAttachmentFile> first,
                              QList<PickedAttachmentFile> second) {
    auto one = manager->enqueue(kConversation, QStringLiteral("first ten"), std::move(first));
    auto two = manager->enqueue(kConversation, QStringLiteral("second ten"), std::move(second));
    const std::optional<ChatMessage> a = co_await one;
    const std::optional<ChatMessage> b = co_await two;
    co_return a && b && a->attachments().size() == kBatchSize && b->attachments().size() == kBatchSize;
}

Measured managerUpload() {
    Setup& s = setup();
    config::AppEnvironment environment;
    environment.apiBaseUrl = s.server->baseUrl();
    environment.useRemoteApi = true;
    environment.mode = config::AppRuntimeMode::api;
    const auth::SessionLife life{auth::AuthenticatedSessionIdentity{kAna, 1}};
    const std::shared_ptr<network::ApiClient> api = s.api();
    auto spent = std::make_shared<Spent>();
    auto queue = std::make_shared<TimedQueue>(
        std::make_shared<SharedPreferencesAttachmentUploadQueue>(s.preferences, kEnvironment, kAna), spent);
    auto uploads = std::make_shared<TimedUploads>(
        std::make_shared<HttpAttachmentUploadService>(
            api, std::make_shared<network::NetworkHttpClient>(s.manager), environment,
            std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-ana"), std::nullopt), life.guard(),
            async::systemClock()),
        spent);
    auto messages = std::make_shared<RemoteMessagesDataSource>(api);
    AttachmentUploadManager::Inputs inputs;
    inputs.sessionCheck = [] { return true; };
    inputs.queue = queue;
    inputs.uploads = uploads;
    inputs.clock = &async::systemClock();
    inputs.messageCreator = [messages](QString conversationId, QString clientId, QString content,
                                       QStringList attachmentIds) -> QCoro::Task<ChatMessage> {
        OutgoingMessageParts parts;
        parts.attachmentIds = std::move(attachmentIds);
        co_return co_await messages->sendText(std::move(conversationId), std::move(clientId), std::move(content),
                                              std::move(parts));
    };
    inputs.voiceKeeper = [](QString, QString, std::int64_t, QString) -> QCoro::Task<void> { co_return; };
    auto manager = std::make_shared<AttachmentUploadManager>(std::move(inputs));
    waitForTask(manager->whenReady(), kBound);

    QList<PickedAttachmentFile> first, second;
    for (int n = 0; n < kPhotos; ++n) {
        const Photo& photo = s.photos[n];
        (n < kBatchSize ? first : second)
            .append(PickedAttachmentFile{photo.path, photo.name, QStringLiteral("image/jpeg"), AttachmentKind::image,
                                         kPhotoSize, false, std::nullopt});
    }
    const MemoryWatch memory;
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    try {
        ok = waitForTask(bothBatches(manager, std::move(first), std::move(second)), kBound);
    } catch (const std::exception&) {
    }
    const double elapsed = seconds(timer.nsecsElapsed());
    const double growth = memory.growthMib();
    ok = ok && manager->batches().isEmpty();
    manager->dispose();
    return Measured{ok, elapsed, growth, seconds(spent->hashNanoseconds), seconds(spent->queueWriteNanoseconds),
                    spent->queueWrites};
}

void TwentyPhotos(benchmark::State& state) {
    static int turn = 0;
    for (auto _ : state) {
        Measured raw;
        Measured managed;
        if (turn++ % 2 == 0) {
            raw = rawPuts();
            managed = managerUpload();
        } else {
            managed = managerUpload();
            raw = rawPuts();
        }
        if (!raw.ok || !managed.ok) {
            state.SkipWithError(raw.ok ? "a batch did not become a message" : "a raw PUT failed");
            break;
        }
        const double target = 1.5 * raw.seconds + 0.030 * kPhotos;
        state.counters["raw_seconds"] = raw.seconds;
        state.counters["seconds"] = managed.seconds;
        state.counters["ratio"] = managed.seconds / raw.seconds;
        state.counters["target_seconds"] = target;
        state.counters["within_target"] = managed.seconds <= target ? 1 : 0;
        state.counters["hash_seconds"] = managed.hashSeconds;
        state.counters["queue_write_seconds"] = managed.queueWriteSeconds;
        state.counters["queue_writes"] = managed.queueWrites;
        state.counters["memory_growth_mib"] = managed.memoryMib;
        state.counters["raw_memory_growth_mib"] = raw.memoryMib;
        state.counters["preferences_kib"] = double(QFileInfo(setup().preferencesPath).size()) / 1024;
    }
}

BENCHMARK(TwentyPhotos)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime();

}  // namespace
}  // namespace trivalo::conversations
