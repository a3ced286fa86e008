#pragma once

#include "core/async/clock.h"
#include "core/platform/binary_messenger.h"
#include "quorvel/media_helper_link.h"
#include "quorvel/media_helper_wire.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QProcess;
class QTemporaryDir;

namespace trivalo::quorvel {

class SharedFrameReader;

struct MediaHelperOptions {
    // The helper's program and its arguments (its media choices).
    QString program;
    QStringList arguments;
    // How long a started helper may take to connect.
    std::chrono::milliseconds startBound{20000};
    // A helper that leaves this many pings in a row unanswered is taken for hung.
    std::chrono::milliseconds pingPeriod{1000};
    int missedPings = 5;
};

// The media engine in a process of its own, behind the binding's channels. The app's side of the
// channels stays where it was (the host's messenger); this object answers "Quorvel.Method" there
// and every channel the helper gives a handler, carrying their messages over a private local
// socket to the helper, and what the helper sends back to the app's handlers. The helper's
// textures appear in this process's texture registry under the same ids, their frames read from
// shared memory.
//
// The helper starts on demand (start(), or the first message) and a message that comes while it
// starts waits for it. When it dies, hangs or never connects, everything it had goes with it as
// a lost connection does: requests still unanswered get no answer, the streams it served end
// (the binding takes that for a lost engine), its textures go; the next message starts a new one.
class MediaHelper final : public QObject {
    Q_OBJECT

public:
    enum class State { idle, starting, ready };

    MediaHelper(platform::BinaryMessenger& hostSide, MediaHelperOptions options, async::Clock& clock);
    ~MediaHelper() override;

    // Starts the helper unless it runs or starts.
    void start();
    // Ends the helper (and what it served, as a loss does).
    void stop();
    // The app's "prepare" (someone signed in: a call may come) starts the helper ahead of the first
    // request and again after a loss; "release" (signed out) ends it. While preparing is held
    // (until the window's first frame, say), a "prepare" waits; a request still starts it at once.
    void holdPreparing();
    void allowPreparing();
    State state() const { return _state; }
    // The helper's process id while it runs, else 0.
    qint64 processId() const;
    // The helper's counters; none when it is not ready or goes before it answers.
    void requestCounters(std::function<void(std::optional<HelperCounters>)> done);

Q_SIGNALS:
    void ready();
    // The helper went (or was stopped) with what it served.
    void lost();

private:
    struct Texture;
    struct Queued {
        QString channel;
        QByteArray message;
        platform::BinaryReply reply;
    };

    void forward(const QString& channel, const QByteArray& message, platform::BinaryReply reply);
    void acceptConnection();
    void readFrames();
    void handle(const HelperFrame& frame);
    void handleTexture(const HelperFrame& frame);
    void write(const HelperFrame& frame);
    void ping();
    void loseHelper(const char* why);

    platform::BinaryMessenger& _hostSide;
    MediaHelperOptions _options;
    async::Clock& _clock;
    State _state = State::idle;
    // Rises with every helper, so that a reply owed by a former one goes nowhere.
    uint64_t _generation = 0;

    std::unique_ptr<QTemporaryDir> _folder;
    QLocalServer* _server = nullptr;
    QProcess* _process = nullptr;
    QLocalSocket* _socket = nullptr;
    QByteArray _token;
    bool _greeted = false;
    HelperFrameReader _reader;
    std::unique_ptr<async::Timer> _startTimer;
    std::unique_ptr<async::Timer> _pingTimer;
    std::unique_ptr<async::Timer> _restartTimer;
    bool _prepared = false;
    bool _preparingAllowed = true;
    int _unansweredPings = 0;

    quint64 _nextId = 1;
    std::deque<Queued> _queued;
    std::map<quint64, platform::BinaryReply> _pending;
    std::map<quint64, std::function<void(std::optional<HelperCounters>)>> _countersPending;
    // The channels the helper handles, mirrored onto the host's messenger.
    QSet<QString> _mirrored;
    std::map<int64_t, std::unique_ptr<Texture>> _textures;
};

}  // namespace trivalo::quorvel
