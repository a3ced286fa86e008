#pragma once

// Two devices of the app in processes of their own (trivalo_session_client), the development
// backend and coturn, all on the private network; the tests and the benchmark talk to each device
// by lines.

#include "support/dev_server.h"
#include "support/turn_server_fixture.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace trivalo::calls::testing {

using Json = nlohmann::ordered_json;

// Waiting for real network events (a call set up over the relay, a recovery after the engine gave
// up on the old relay): a guard against a hang, never a measure of speed.
inline constexpr std::chrono::seconds sessionEventBound{90};

// What one device's "stats" line said.
struct SessionDeviceStats {
    int64_t audiblePlayedFrames = 0;  // played frames as loud as the peer's tone (not concealment)
    int64_t playedFrames = 0;
    int64_t capturedFrames = 0;
    int64_t connections = 0;  // open peer connections of the engine
    // Frames drawn per texture still registered and showing a track, by the domain of the track
    // last bound to it; the ones the host let go of, and the ones whose renderer was cleared, apart.
    std::map<int64_t, int64_t> remoteFrames;
    std::map<int64_t, int64_t> localFrames;
    std::map<int64_t, int64_t> goneFrames;
    std::map<int64_t, int64_t> clearedFrames;
    // Frames drawn per texture of the shared screen (the sharer's preview, the watcher's picture),
    // whether or not it still draws.
    std::map<int64_t, int64_t> screenFrames;

    int64_t screenFrameCount() const {
        int64_t total = 0;
        for (const auto& [texture, count] : screenFrames) total += count;
        return total;
    }

    // The stats line, read; none when it is not one.
    static std::optional<SessionDeviceStats> read(const QString& line);
};

// The monotonic clock every process of the machine reads alike, in nanoseconds.
int64_t monotonicNanoseconds();

// One session client process. Its stdout is read as it comes; the destructor asks it to quit and
// kills it when it does not.
class SessionDevice {
public:
    // `extraArguments` go to the client after the sign-in ones (for example "--no-camera").
    SessionDevice(QString name, const QUrl& server, const QString& email, const QString& userId,
                  const QStringList& extraArguments = {});
    ~SessionDevice();
    SessionDevice(const SessionDevice&) = delete;
    SessionDevice& operator=(const SessionDevice&) = delete;

    const QString& name() const { return _name; }
    void send(const QString& command);
    // The first line from index `from` on that matches, running the event loop until it comes, the
    // process ends or the bound passes (then none). `from` is where the caller last looked.
    std::optional<QRegularExpressionMatch> waitForLine(const QRegularExpression& pattern, qsizetype from = 0,
                                                       std::chrono::milliseconds bound = sessionEventBound);
    // The same, giving the index of the line.
    std::optional<qsizetype> waitForLineIndex(const QRegularExpression& pattern, qsizetype from = 0,
                                              std::chrono::milliseconds bound = sessionEventBound);
    qsizetype lineCount() const { return _lines.size(); }
    const QString& line(qsizetype index) const { return _lines.at(index); }
    // Waits until the last "screen" line the device wrote matches, running the event loop; false
    // when it did not within the bound (or the process ended).
    bool waitForScreen(const QRegularExpression& pattern, std::chrono::milliseconds bound = sessionEventBound);
    // Asks for the stats and reads the answer; none when it did not come.
    std::optional<SessionDeviceStats> stats();
    bool running() const;
    // What the process wrote, for failure messages (stdout lines and the end of stderr).
    std::string transcript() const;

private:
    void readOutput();

    std::optional<qsizetype> lastScreenLine() const;

    QString _name;
    QProcess _process;
    QByteArray _partial;
    QStringList _lines;
    QByteArray _stderr;
};

// A device's "screen" line of `callId` with the status, role, media phase, frame and operations
// (each a pattern).
QRegularExpression screenLinePattern(const QString& callId, const QString& status,
                                     const QString& role = QStringLiteral("\\S+"),
                                     const QString& media = QStringLiteral("\\S+"),
                                     const QString& frame = QStringLiteral("\\S+"),
                                     const QString& operations = QStringLiteral("\\S+"));

// When a screen share was accepted and when its watcher drew the first frame (monotonic
// nanoseconds), or what went wrong.
struct ScreenShareTiming {
    int64_t acceptSentAt = 0;
    int64_t firstWatcherFrameAt = 0;
    std::string failure;
};

// The sharer asks to share `sourceId` in the call, once its device may (the state read, no earlier
// media running or retiring: can=request); empty once the watcher's device holds the invitation,
// otherwise what did not happen.
std::string invitedScreenShare(SessionDevice& sharer, SessionDevice& watcher, const QString& callId,
                               const QString& sourceId);
// The same, then the watcher accepts as soon as its device holds the invitation, and its screen
// renderer draws.
ScreenShareTiming acceptedScreenShare(SessionDevice& sharer, SessionDevice& watcher, const QString& callId,
                                      const QString& sourceId);
// The sharer stops; empty once both devices hold the stopped share with its media closed,
// otherwise what did not happen.
std::string stoppedScreenShare(SessionDevice& sharer, SessionDevice& watcher, const QString& callId);

// The backend, coturn, and Ana's and Bia's devices signed in. The backend hands out credentials
// under the coturn's own secret, which it reads from a file at start. The constructor throws
// std::runtime_error with the transcripts when something does not come up; it must run on a
// thread inside the private network.
class SessionCallWorld {
public:
    struct Options {
        // Bia's device has no camera.
        bool biaWithoutCamera = false;
        // Ana's engine captures the X session of DISPLAY instead of its generated desktop.
        bool anaSystemDesktop = false;
        // Bia's device answers by itself this long after a call, a media change or a screen
        // share came, as the demo run's device of its second user does.
        std::optional<int> biaAnswersAfterMs = std::nullopt;
    };

    SessionCallWorld() : SessionCallWorld(Options{}) {}
    explicit SessionCallWorld(Options options);
    ~SessionCallWorld();

    // Ana calls Bia by video and Bia accepts; → the call id once both devices report it accepted
    // (none, with `failure` set, otherwise). `acceptSentAt` gets the monotonic moment the accept
    // command went to Bia.
    std::optional<QString> acceptedVideoCall(std::string& failure, int64_t* acceptSentAt = nullptr) {
        return acceptedCall(QStringLiteral("video"), failure, acceptSentAt);
    }
    // The same for a call of `kind` ("video" or "voice").
    std::optional<QString> acceptedCall(const QString& kind, std::string& failure, int64_t* acceptSentAt = nullptr);
    // Ana ends the call; empty once both devices report it ended, otherwise what did not happen.
    std::string endCall(const QString& callId);
    // The call as GET /__dev/state shows it (status, peerGeneration, recoveryRequests, leases).
    Json callState(const QString& callId);
    // Waits until both devices' audio and every remote texture grew past what they have now, with
    // a remote texture on each; empty when so, otherwise what stalled.
    std::string mediaStall();
    std::string transcripts() const;

    std::unique_ptr<QTemporaryDir> directory;
    std::unique_ptr<trivalo::testing::TurnServerFixture> turn;
    std::unique_ptr<trivalo::testing::DevServer> server;
    QString anaId;
    QString biaId;
    std::unique_ptr<SessionDevice> ana;
    std::unique_ptr<SessionDevice> bia;
    // Whether both devices run the app's call runtime (without one no media flows).
    bool runtime = false;
};

}  // namespace trivalo::calls::testing
