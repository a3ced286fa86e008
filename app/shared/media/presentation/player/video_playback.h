#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/navigation/route.h"
#include "shared/media/presentation/options/video_options_model.h"
#include "shared/media/presentation/player/playback_source.h"
#include "shared/media/presentation/player/video_player_controller.h"
#include "shared/media/presentation/player/video_window_requests.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::platform {
class AppLifecycle;
class BinaryMessenger;
enum class AppLifecycleState;
}

namespace trivalo::media {

class VideoSession;

// Shows the options sheet for a player and hands back what was picked (none when dismissed).
class VideoOptionsPresenter {
public:
    virtual ~VideoOptionsPresenter() = default;
    virtual async::Future<std::optional<VideoChoice>> present(const QString& mediaPath, std::optional<int> quality,
                                                              bool fill, bool muted) = 0;
};

// What the player tells the person over the picture.
enum class VideoQualityNotice {
    none,
    previous,  // a quality change failed; the quality in use before stays
    original,  // the quality in use failed; the video goes back to the original
};

// The state of one stream video on screen: its loads (one at a time, each with a generation that
// every step after a wait checks, so a newer load or the view going away makes older results
// inert and closes their sessions), the fallback between qualities that keeps the place, the
// notices, full screen through the root navigator and the host window, and the pause when the
// app leaves the foreground (nothing resumes by itself). The QML view only lays this out.
class VideoPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a video playback is made by the screen that embeds the video")
    Q_PROPERTY(bool bare READ bare CONSTANT)
    // Raised on every change of the state below (not of the player's value).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY revisionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY revisionChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY revisionChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY revisionChanged)
    Q_PROPERTY(bool fill READ fill NOTIFY revisionChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY revisionChanged)
    // 0: none, 1: previous, 2: original (VideoQualityNotice).
    Q_PROPERTY(int notice READ noticeValue NOTIFY revisionChanged)
    // The height in use, 0 for the original.
    Q_PROPERTY(int quality READ qualityValue NOTIFY revisionChanged)
    Q_PROPERTY(bool fullscreenOpen READ fullscreenOpen NOTIFY revisionChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY revisionChanged)
    // The player's value, rebuilt on each of its changes.
    Q_PROPERTY(trivalo::media::VideoPlayerValue value READ value NOTIFY valueChanged)
    // The player on screen (its view attaches its picture to it), or null.
    Q_PROPERTY(trivalo::media::VideoPlayerController* player READ player NOTIFY revisionChanged)
    Q_PROPERTY(double buffered READ buffered NOTIFY bufferedChanged)
    // What the surface shows; every one follows from the state and the value.
    Q_PROPERTY(bool pictureFills READ pictureFills NOTIFY revisionChanged)
    Q_PROPERTY(bool busyShown READ busyShown NOTIFY valueChanged)
    Q_PROPERTY(bool centreButtonShown READ centreButtonShown NOTIFY valueChanged)
    // The seek bar and the time text.
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY valueChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY valueChanged)
    Q_PROPERTY(bool canDrag READ canDrag NOTIFY valueChanged)
    Q_PROPERTY(bool canSeek READ canSeek NOTIFY valueChanged)

public:
    static constexpr std::chrono::milliseconds initialiseLimit{30000};
    static constexpr std::chrono::milliseconds noticeShown{5000};
    static inline const QString fullscreenRouteName = QStringLiteral("trivalo-video-fullscreen");
    static inline const QString startFailedText = QStringLiteral("Falha ao iniciar vídeo.");

    struct Inputs {
        QString mediaPath;  // without a quality query
        bool autoplay = false;
        bool paused = false;
        bool bare = false;
    };
    // What the playback works with. The opener, lifecycle and options presenter are shared with
    // the screen; the clock, host and navigator must outlive the playback.
    struct Services {
        std::shared_ptr<PlaybackOpener> opener;
        VideoPlayerFactory makePlayer;
        async::Clock* clock = nullptr;
        std::shared_ptr<platform::AppLifecycle> lifecycle;
        platform::BinaryMessenger* host = nullptr;
        QPointer<navigation::Navigator> navigator;
        std::shared_ptr<VideoOptionsPresenter> options;
        // The page the full-screen route shows; it gets this playback as `playback`.
        QUrl fullscreenPage;
    };

    VideoPlayback(Inputs inputs, Services services, QObject* parent = nullptr);
    ~VideoPlayback() override;

    // The view is on screen: follows the lifecycle and loads the original.
    void start();
    // The view is leaving: drops every result still to come, leaves full screen and closes the
    // sessions. The destructor calls it; calling it twice does nothing.
    void dispose();

    // The embedding screen holds the video paused while this is set.
    Q_INVOKABLE void setPaused(bool paused);

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void skip(int seconds);
    // The end of a seek-bar drag: to round(fraction × duration).
    Q_INVOKABLE void seek(double fraction);
    Q_INVOKABLE void drag(double fraction);
    Q_INVOKABLE void mute();
    Q_INVOKABLE void openOptions();
    Q_INVOKABLE void openFullscreen();
    Q_INVOKABLE void closeFullscreen();
    // The retry button: loads the original.
    Q_INVOKABLE void retry();
    // The time text of a fraction of the duration (the seek bar's spoken value).
    Q_INVOKABLE QString timeAt(double fraction) const;

    // Loads a quality (none: the original); dropped while a load runs.
    void load(std::optional<int> quality, bool recovering = false);
    void seekToMs(qint64 positionMs);
    void applyChoice(const VideoChoice& choice);

    bool bare() const { return _inputs.bare; }
    int revision() const { return _revision; }
    bool failed() const { return _failed; }
    bool loading() const { return _loading; }
    bool hasSession() const { return _session != nullptr; }
    bool completed() const { return _completed; }
    bool fill() const { return _fill; }
    bool muted() const { return _muted; }
    bool wantsPlay() const { return _wantsPlay; }
    bool foreground() const { return _foreground; }
    VideoQualityNotice notice() const { return _notice; }
    std::optional<int> quality() const { return _quality; }
    int noticeValue() const { return static_cast<int>(_notice); }
    int qualityValue() const { return _quality.value_or(0); }
    bool fullscreenOpen() const { return _fullscreenRoute.has_value(); }
    std::optional<double> dragValue() const { return _dragValue; }
    bool dragging() const { return _dragValue.has_value(); }
    qint64 rememberedPositionMs() const { return _positionMs; }
    VideoPlayerValue value() const;
    VideoPlayerController* player() const;
    double buffered() const;
    bool pictureFills() const { return _fill && !_inputs.bare; }
    bool busyShown() const;
    bool centreButtonShown() const;
    double sliderValue() const;
    QString timeText() const;
    bool canDrag() const;
    bool canSeek() const;

signals:
    void revisionChanged();
    void valueChanged();
    void bufferedChanged();
    // Once each time the video reaches its end.
    void completedReached();
    // A load succeeded while no session was on screen.
    void ready();
    // The played fraction, 0..1.
    void progress(double fraction);

private:
    // The one "is this result still wanted?" of a load: the playback still exists, is still
    // mounted, and no newer load (or disposal) has begun.
    struct LoadTicket {
        QPointer<VideoPlayback> owner;
        quint64 generation = 0;
        bool valid() const;
    };

    QCoro::Task<void> runLoad(std::optional<int> quality, bool recovering);
    // Steps of a load up to adoption; throws on failure. False when the ticket ran out.
    QCoro::Task<bool> prepare(LoadTicket ticket, std::shared_ptr<VideoSession> candidate,
                              std::shared_ptr<VideoSession> previous, bool recovering, bool* previousWasPlaying);
    void adopt(std::shared_ptr<VideoSession> candidate, std::shared_ptr<VideoSession> previous,
               std::optional<int> quality);
    void notify();
    void giveUp();
    void showNotice(VideoQualityNotice notice);
    void follow(const std::shared_ptr<VideoSession>& session);
    void unfollow(const std::shared_ptr<VideoSession>& session);
    void onLifecycle(platform::AppLifecycleState state);
    bool mayPlay() const { return _foreground && !_inputs.paused; }
    void bump();

    QCoro::Task<void> runToggle(std::shared_ptr<VideoSession> session, bool play, bool fromStart);
    QCoro::Task<void> runSeek(std::shared_ptr<VideoSession> session, qint64 positionMs);
    QCoro::Task<void> runMute(std::shared_ptr<VideoSession> session, bool muted);
    QCoro::Task<void> runOptions();
    QCoro::Task<void> runFullscreen(navigation::Route route);

    static void closeDetached(const std::shared_ptr<VideoSession>& session);
    static void runDetached(QCoro::Task<void> task);

    Inputs _inputs;
    Services _services;
    VideoWindowRequests _window;
    bool _mounted = false;
    bool _disposed = false;
    int _revision = 0;
    std::shared_ptr<VideoSession> _session;
    std::shared_ptr<VideoSession> _pending;
    std::optional<navigation::Route> _fullscreenRoute;
    bool _failed = false;
    bool _loading = false;
    bool _foreground = true;
    bool _completed = false;
    bool _fill = false;
    bool _muted = false;
    bool _wantsPlay = false;
    double _lastProgress = -1;
    qint64 _positionMs = 0;
    std::optional<double> _dragValue;
    std::optional<int> _quality;
    VideoQualityNotice _notice = VideoQualityNotice::none;
    std::unique_ptr<async::Timer> _noticeTimer;
    quint64 _generation = 0;
    QMetaObject::Connection _lifecycleConnection;
};

}  // namespace trivalo::media
