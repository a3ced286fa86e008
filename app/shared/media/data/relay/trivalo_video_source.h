#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QTcpServer;

namespace trivalo::media {

namespace relay_texts {
inline const QString invalidVideoAddress = QStringLiteral("Endereço de vídeo inválido.");
inline const QString sessionEnded = QStringLiteral("Sessão encerrada");
}  // namespace relay_texts

// The opener was used after its session ended.
class VideoSessionEndedError : public Exception {
public:
    VideoSessionEndedError() : Exception(relay_texts::sessionEnded) {}
};

// The backend address of one media path: `apiBaseUrl` resolved against `mediaPath` exactly as
// given (a quality query included). Only the three media path forms are accepted, a quality only
// on the channel and community forms, and the base must be https or plain http on this machine:
// the address receives the user's bearer token. Throws formatting::FormatException
// (relay_texts::invalidVideoAddress) otherwise.
QUrl videoOrigin(const QUrl& apiBaseUrl, const QString& mediaPath);

// Gives the platform player a plain loopback URL for one backend video and adds, out of the
// player's reach, what the backend needs: the bearer token, one refresh on 401, and the end of all
// reading when the session ends. It is an allow-list, not a proxy: the only address it reaches is
// the origin it was opened for, with the player's Range as the only header taken from the player,
// and every refusal is decided before the backend is contacted.
//
// One request per local connection; chunks pass through as they arrive and are not kept, and the
// backend is read no faster than the player takes the bytes.
class TrivaloVideoSource final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double buffered READ buffered NOTIFY bufferedChanged)
public:
    using AccessToken = std::function<std::optional<QString>()>;
    using Refresh = std::function<QCoro::Task<std::optional<QString>>()>;
    using IsCurrent = std::function<bool()>;

    static constexpr std::chrono::milliseconds connectLimit{15000};
    static constexpr std::chrono::milliseconds headLimit{30000};
    static constexpr std::chrono::milliseconds chunkLimit{35000};

    // Opens the relay on 127.0.0.1 at a port the system picks. `clock` must outlive the source.
    // Throws base Exception with the bind error when the server cannot listen.
    static QCoro::Task<std::shared_ptr<TrivaloVideoSource>> relay(QUrl origin, AccessToken accessToken,
                                                                 Refresh refresh, IsCurrent isCurrent,
                                                                 async::Clock& clock);

    ~TrivaloVideoSource() override;

    // http://127.0.0.1:<port>/<token>/video.mp4
    QUrl uri() const;
    // The headers to give the player with the URL: always none, the relay adds the credentials.
    QVariantMap httpHeaders() const { return {}; }

    // The fraction of the file, from byte 0 without gaps, that has been relayed to the player.
    double buffered() const { return _buffered; }

    // Aborts transfers in progress, drops the local connections and stops listening. Closing a
    // closed source does nothing.
    QCoro::Task<void> close();
    bool isClosed() const { return _closed; }

signals:
    void bufferedChanged();

private:
    struct Range {
        int64_t start = 0;
        int64_t end = 0;
    };
    class Exchange;
    friend class Exchange;

    TrivaloVideoSource(QUrl origin, AccessToken accessToken, Refresh refresh, IsCurrent isCurrent,
                       async::Clock& clock);

    void accept();
    void received(int64_t start, int64_t end, int64_t total);
    void shutDown();

    QUrl _origin;
    AccessToken _accessToken;
    Refresh _refresh;
    IsCurrent _isCurrent;
    async::Clock& _clock;
    QUrl _uri;
    QByteArray _localPath;
    QByteArray _authority;
    std::unique_ptr<QNetworkAccessManager> _upstream;
    std::unique_ptr<QTcpServer> _server;
    std::vector<std::weak_ptr<Exchange>> _exchanges;
    bool _closed = false;
    double _buffered = 0.0;
    std::vector<Range> _ranges;
};

// Opens a relay for a media path, bound to the signed-in session it was made in.
using TrivaloVideoOpener = std::function<QCoro::Task<std::shared_ptr<TrivaloVideoSource>>(QString)>;

// The opener of the open session. Its relays stop serving when the session ends; opening after
// that fails with relay_texts::sessionEnded.
extern const state::Provider<TrivaloVideoOpener> trivaloVideoSourceProvider;

}  // namespace trivalo::media
