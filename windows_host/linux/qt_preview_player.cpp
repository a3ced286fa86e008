#include "qt_preview_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace trivalo::host {
namespace {

class QtPreviewPlayer final : public QObject, public voice::PreviewPlayer {
public:
    QtPreviewPlayer(const std::filesystem::path& path, std::function<void(bool failed)> ended)
        : _ended(std::move(ended)) {
        _player.setAudioOutput(&_output);
        connect(&_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) end(false);
            if (status == QMediaPlayer::InvalidMedia) end(true);
        });
        connect(&_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError) end(true);
        });
        _player.setSource(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        _player.play();
    }
    ~QtPreviewPlayer() override {
        // Stopped before the signals go, so no end is reported for a preview that was stopped.
        disconnect(&_player, nullptr, this, nullptr);
        _player.stop();
    }

private:
    // Queued on this object: the session may destroy the player from its handler, and a
    // destroyed player's queued end is dropped with it.
    void end(bool failed) {
        if (_ending) return;
        _ending = true;
        QMetaObject::invokeMethod(
            this, [this, failed] { _ended(failed); }, Qt::QueuedConnection);
    }

    QAudioOutput _output;
    QMediaPlayer _player;
    std::function<void(bool failed)> _ended;
    bool _ending = false;
};

}  // namespace

std::unique_ptr<voice::PreviewPlayer> QtPreviewPlayers::create(const std::filesystem::path& path,
                                                               std::function<void(bool failed)> ended) {
    try {
        return std::make_unique<QtPreviewPlayer>(path, std::move(ended));
    } catch (const std::bad_alloc&) {
        throw voice::Error("playback_failed", static_cast<std::int32_t>(0x8007000Eu));
    }
}

}  // namespace trivalo::host
