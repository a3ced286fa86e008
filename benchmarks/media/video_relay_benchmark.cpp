// The loopback video relay against the bytes it relays, in one run:
// - FirstDecodedFrame: a 640x360 H.264 clip played by Qt Multimedia into a video sink, from the local
//   file and through the relay (alternating, ten times each); counters file_ms and relay_ms (medians,
//   from play() to the first valid frame), within_target=1 when relay_ms <= file_ms + 100.
// - RangedRead: 256 MiB read with an open-ended range through the relay and raw from the same backend
//   (alternating, three times each); counters relay_mib_per_second, raw_mib_per_second, ratio (target
//   0.8 or more, from the medians) and memory_growth_mib (the relay's read; target below 32).
// The backend and the reading client each run on a thread of their own, as a backend process and the
// player's own streaming thread would, so the main thread does the relay's work alone.
#include "shared/media/data/relay/trivalo_video_source.h"

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "support/memory_watch.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace trivalo::media {
namespace {

using trivalo::testing::MemoryWatch;
using trivalo::testing::waitUntil;

constexpr qint64 kLargeSize = 256LL * 1024 * 1024;
const QString kMediaPath = QStringLiteral("/api/v1/statuses/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/media");

// The backend's body: a clip held in memory, or a large body made from one repeated block.
struct Body {
    QByteArray block;
    qint64 size = 0;
    QByteArray slice(qint64 offset, qint64 length) const {
        QByteArray out;
        out.reserve(length);
        while (length > 0) {
            const qint64 at = offset % block.size();
            const qint64 take = std::min(length, block.size() - at);
            out.append(block.constData() + at, take);
            offset += take;
            length -= take;
        }
        return out;
    }
};

// A small HTTP/1.1 backend on its own thread: GET and HEAD of one body with byte ranges, one request
// per connection, written no faster than the reader takes it.
class Backend : public QObject {
public:
    explicit Backend(Body body) : _body(std::move(body)) {
        moveToThread(&_thread);
        _thread.start();
        QMetaObject::invokeMethod(this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~Backend() override {
        QMetaObject::invokeMethod(this, [this] { _server.reset(); }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port.load())); }

private:
    void listen() {
        _server = std::make_unique<QTcpServer>();
        _server->listen(QHostAddress::LocalHost, 0);
        _port = _server->serverPort();
        connect(_server.get(), &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server->nextPendingConnection()) serve(socket);
        });
    }

    void serve(QTcpSocket* socket) {
        auto head = std::make_shared<QByteArray>();
        auto next = std::make_shared<qint64>(0);
        auto end = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const auto pump = [this, socket, next, end] {
            while (*next < *end && socket->bytesToWrite() < 1024 * 1024) {
                const qint64 take = std::min<qint64>(256 * 1024, *end - *next);
                socket->write(_body.slice(*next, take));
                *next += take;
            }
            if (*next >= *end && *end >= 0 && socket->bytesToWrite() == 0) socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, next, end, pump] {
            *head += socket->readAll();
            const qsizetype stop = head->indexOf("\r\n\r\n");
            if (stop < 0 || *end >= 0) return;
            const QByteArray request = head->left(stop);
            static const QRegularExpression range(QStringLiteral("\\r\\nrange: *bytes=([0-9]+)-([0-9]*)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            const auto match = range.match(QString::fromLatin1(request));
            qint64 first = 0;
            qint64 last = _body.size - 1;
            if (match.hasMatch()) {
                first = match.captured(1).toLongLong();
                if (!match.captured(2).isEmpty()) last = std::min(last, match.captured(2).toLongLong());
            }
            QByteArray answer = match.hasMatch() ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            answer += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
            answer += "Content-Length: " + QByteArray::number(last - first + 1) + "\r\n";
            if (match.hasMatch())
                answer += "Content-Range: bytes " + QByteArray::number(first) + "-" + QByteArray::number(last) + "/" +
                          QByteArray::number(_body.size) + "\r\n";
            socket->write(answer + "\r\n");
            *next = first;
            *end = request.startsWith("HEAD ") ? first : last + 1;
            pump();
        });
    }

    Body _body;
    QThread _thread;
    std::unique_ptr<QTcpServer> _server;
    std::atomic<quint16> _port{0};
};

// A reader on its own thread that takes one ranged GET as fast as it arrives and counts the bytes.
qint64 readAll(const QUrl& url) {
    std::atomic<qint64> received{0};
    std::atomic<bool> done{false};
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&context, [&] {
        auto* socket = new QTcpSocket(&context);
        auto headSeen = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, headSeen, &received] {
            QByteArray bytes = socket->readAll();
            if (!*headSeen) {
                const qsizetype stop = bytes.indexOf("\r\n\r\n");
                if (stop < 0) return;  // heads arrive whole on loopback
                *headSeen = true;
                bytes.remove(0, stop + 4);
            }
            received += bytes.size();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [&done] { done = true; });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [&done] { done = true; });
        socket->connectToHost(QHostAddress::LocalHost, url.port());
        socket->write("GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                      QByteArray::number(url.port()) + "\r\nAuthorization: Bearer bench\r\nRange: bytes=0-\r\n\r\n");
    });
    waitUntil([&] { return done.load(); }, std::chrono::minutes(5));
    QMetaObject::invokeMethod(&context, [&] { qDeleteAll(context.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return received;
}

std::shared_ptr<TrivaloVideoSource> openRelay(const QUrl& base) {
    return trivalo::testing::waitForTask(TrivaloVideoSource::relay(
        videoOrigin(base, kMediaPath), [] { return std::optional<QString>(QStringLiteral("bench")); },
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, [] { return true; },
        async::systemClock()));
}

void closeRelay(const std::shared_ptr<TrivaloVideoSource>& source) {
    trivalo::testing::waitForTask(source->close());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The clip the development backend serves, or one made here when the checkout has none.
QString clipPath(QTemporaryDir& dir) {
    for (const QString& name : {QStringLiteral("360.mp4")}) {
        const QString committed = QStringLiteral(TRIVALO_SOURCE_DIR "/devserver/media/") + name;
        if (QFile::exists(committed)) return committed;
    }
    const QString made = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess::execute(QStringLiteral("gst-launch-1.0"),
                      {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=90"),
                       QStringLiteral("!"), QStringLiteral("video/x-raw,width=640,height=360,framerate=30/1"),
                       QStringLiteral("!"), QStringLiteral("x264enc"), QStringLiteral("!"), QStringLiteral("mp4mux"),
                       QStringLiteral("faststart=true"), QStringLiteral("!"), QStringLiteral("filesink"),
                       QStringLiteral("location=") + made});
    return made;
}

// Milliseconds from play() to the first valid frame in the sink; negative when none came.
double firstFrameMs(const QUrl& source) {
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    player.setSource(source);
    bool shown = false;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&shown](const QVideoFrame& frame) {
        if (frame.isValid()) shown = true;
    });
    QElapsedTimer timer;
    timer.start();
    player.play();
    const bool ok = waitUntil([&] { return shown || player.error() != QMediaPlayer::NoError; }, std::chrono::seconds(20));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    player.stop();
    return ok && shown ? ms : -1;
}

void FirstDecodedFrame(benchmark::State& state) {
    QTemporaryDir dir;
    QFile clip(clipPath(dir));
    if (!clip.open(QIODevice::ReadOnly) || clip.size() == 0) {
        state.SkipWithError("no clip: gst-launch-1.0 with x264enc and mp4mux is needed");
        for (auto _ : state) {
        }
        return;
    }
    const QByteArray bytes = clip.readAll();
    Backend backend(Body{bytes, bytes.size()});
    const QUrl file = QUrl::fromLocalFile(QFileInfo(clip).absoluteFilePath());
    firstFrameMs(file);  // the decoder's libraries are loaded once, outside the figures
    std::vector<double> fromFile;
    std::vector<double> throughRelay;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            const auto source = openRelay(backend.base());
            const bool fileFirst = round % 2 == 0;
            if (fileFirst) fromFile.push_back(firstFrameMs(file));
            throughRelay.push_back(firstFrameMs(source->uri()));
            if (!fileFirst) fromFile.push_back(firstFrameMs(file));
            closeRelay(source);
        }
    }
    if (std::count(fromFile.begin(), fromFile.end(), -1.0) || std::count(throughRelay.begin(), throughRelay.end(), -1.0)) {
        state.SkipWithError("a playback showed no frame");
        return;
    }
    const double fileMs = median(fromFile);
    const double relayMs = median(throughRelay);
    state.counters["file_ms"] = fileMs;
    state.counters["relay_ms"] = relayMs;
    state.counters["within_target"] = relayMs <= fileMs + 100 ? 1 : 0;
}

void RangedRead(benchmark::State& state) {
    Body body{QByteArray(1024 * 1024, Qt::Uninitialized), kLargeSize};
    for (qsizetype i = 0; i < body.block.size(); ++i) body.block[i] = char(i * 131 % 251);
    Backend backend(std::move(body));
    const QUrl raw = videoOrigin(backend.base(), kMediaPath);
    std::vector<double> relayRates;
    std::vector<double> rawRates;
    double memoryGrowth = 0;
    bool complete = true;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const auto measureRaw = [&] {
                QElapsedTimer timer;
                timer.start();
                complete = readAll(raw) == kLargeSize && complete;
                rawRates.push_back(256.0 / (double(timer.nsecsElapsed()) / 1e9));
            };
            if (round % 2 == 1) measureRaw();
            const auto source = openRelay(backend.base());
            const MemoryWatch memory;
            QElapsedTimer timer;
            timer.start();
            complete = readAll(source->uri()) == kLargeSize && complete;
            relayRates.push_back(256.0 / (double(timer.nsecsElapsed()) / 1e9));
            memoryGrowth = std::max(memoryGrowth, memory.growthMib());
            closeRelay(source);
            if (round % 2 == 0) measureRaw();
        }
    }
    if (!complete) state.SkipWithError("a read ended short");
    state.counters["relay_mib_per_second"] = median(relayRates);
    state.counters["raw_mib_per_second"] = median(rawRates);
    state.counters["ratio"] = median(relayRates) / median(rawRates);
    state.counters["memory_growth_mib"] = memoryGrowth;
}

BENCHMARK(FirstDecodedFrame)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RangedRead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace trivalo::media
