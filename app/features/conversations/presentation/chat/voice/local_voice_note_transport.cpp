/*
 * Drives a single QMediaPlayer for one file and turns what it reports into position, ended and
 * failed signals. prepare() has to come first: it builds the player, output and poll timer and
 * waits for the media. The other playback calls reach the player through ready(), which throws
 * when there is none. _closed goes from false to true once and is checked before a signal is
 * emitted; close() and the destructor share release().
 */
#include "features/conversations/presentation/chat/voice/local_voice_note_transport.h"

#include "core/async/completer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace trivalo::conversations {

namespace {

const QString sourceUnavailable = QStringLiteral("Fonte local de voz indisponível.");
const QString playerUnavailable = QStringLiteral("Player indisponível.");
const QString playbackInterrupted = QStringLiteral("Reprodução de voz interrompida.");

}  // namespace

LocalVoiceNoteTransport::LocalVoiceNoteTransport(async::Clock& clock, QObject* parent)
    : InlineVoiceNoteTransport(parent), _clock(clock) {}

LocalVoiceNoteTransport::~LocalVoiceNoteTransport() {
    // Set before release(), so a callback caused by stopping the player finds the transport closed
    // and emits nothing.
    _closed = true;
    release();
}

QMediaPlayer& LocalVoiceNoteTransport::ready() const {
    if (_closed || !_player) throw VoiceNoteTransportError(playerUnavailable);
    return *_player;
}

QCoro::Task<void> LocalVoiceNoteTransport::prepare(QString file) {
    // An existing player means prepare() already ran, even if loading failed, so a second try
    // needs a new transport.
    if (_closed || _player || !QFileInfo(file).isAbsolute()) throw VoiceNoteTransportError(sourceUnavailable);
    _player = new QMediaPlayer(this);
    _output = new QAudioOutput(this);
    _player->setAudioOutput(_output);
    _poll = _clock.createPeriodicTimer(positionInterval, [this] { reportPosition(); });
    _subscriptions.push_back(connect(_player, &QMediaPlayer::errorOccurred, this, [this] { breakOff(); }));
    _subscriptions.push_back(connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia && !_closed) emit ended();
    }));

    // Loading ends with the media loaded, or with an error that the caller receives.
    async::Completer<void> loaded;
    QPointer<QMediaPlayer> player = _player;
    // Runs on either signal and once directly; the first decisive state wins. Errors are tested
    // before the loaded states, and an intermediate status such as loading leaves the completer
    // open. The QPointer covers a player deleted in the meantime.
    auto settle = [loaded, player]() mutable {
        if (loaded.isCompleted() || !player) return;
        const QMediaPlayer::MediaStatus status = player->mediaStatus();
        if (player->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
            const QString text = player->errorString().isEmpty() ? sourceUnavailable : player->errorString();
            loaded.completeError(std::make_exception_ptr(VoiceNoteTransportError(text)));
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            loaded.complete();
        }
    };
    const QMetaObject::Connection onStatus = connect(_player, &QMediaPlayer::mediaStatusChanged, this, settle);
    const QMetaObject::Connection onError = connect(_player, &QMediaPlayer::errorOccurred, this, settle);
    _player->setSource(QUrl::fromLocalFile(file));
    // Catches a result that is already there when setSource() returns, without depending on a
    // further signal.
    settle();
    // The exception is held back so that both loading connections are removed on success and on
    // failure alike.
    std::exception_ptr failure;
    try {
        co_await loaded.future();
    } catch (...) {
        failure = std::current_exception();
    }
    disconnect(onStatus);
    disconnect(onError);
    if (failure) std::rethrow_exception(failure);
    // close() may have run while the load was awaited, and the caller must not take this transport
    // for a usable one.
    if (_closed) throw VoiceNoteTransportError(playerUnavailable);
}

QCoro::Task<void> LocalVoiceNoteTransport::resume() {
    ready().play();
    co_return;
}

QCoro::Task<void> LocalVoiceNoteTransport::seek(std::int64_t positionMs) {
    ready().setPosition(positionMs);
    co_return;
}

QCoro::Task<void> LocalVoiceNoteTransport::setRate(double rate) {
    ready().setPlaybackRate(rate);
    co_return;
}

QCoro::Task<std::optional<std::int64_t>> LocalVoiceNoteTransport::pauseAt() {
    QMediaPlayer& player = ready();
    player.pause();
    // Checked again because pausing can emit signals, and a listener may close the transport
    // before the position is read.
    co_return _closed || !_player ? std::nullopt : std::optional<std::int64_t>(player.position());
}

void LocalVoiceNoteTransport::reportPosition() {
    if (_closed || !_player) return;
    if (_player->error() != QMediaPlayer::NoError) {
        breakOff();
        return;
    }
    emit position(_player->position());
}

void LocalVoiceNoteTransport::breakOff() {
    if (!_closed) emit failed(playbackInterrupted);
}

QCoro::Task<void> LocalVoiceNoteTransport::close() {
    if (_closed) co_return;
    _closed = true;
    release();
}

void LocalVoiceNoteTransport::release() {
    _poll.reset();
    // Disconnecting before stop() keeps status changes caused by the stop from being taken for
    // events of the playback.
    for (const QMetaObject::Connection& c : _subscriptions) disconnect(c);
    _subscriptions.clear();
    if (_player) {
        _player->stop();
        // The player may be inside one of its own signals: it goes after this turn.
        _player->deleteLater();
        _output->deleteLater();
        _player = nullptr;
        _output = nullptr;
    }
}

std::unique_ptr<InlineVoiceNoteTransport> createLocalVoiceNoteTransport(async::Clock& clock) {
    return std::make_unique<LocalVoiceNoteTransport>(clock);
}

}  // namespace trivalo::conversations
