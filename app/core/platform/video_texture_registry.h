#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

namespace trivalo::platform {

// The latest frame of one external video texture. The host draws into it from whatever thread
// decodes the video; views on the UI thread are told through a queued signal and read the frame
// when they paint, so a slow view skips frames instead of queueing them.
class VideoTextureFrames : public QObject {
    Q_OBJECT

public:
    explicit VideoTextureFrames(QObject* parent = nullptr);

    // Any thread. An empty image clears the texture.
    void present(QImage frame);
    // Any thread; the last presented frame (empty before the first one).
    QImage latestFrame() const;

Q_SIGNALS:
    // Emitted on the thread the object lives on, once per presented frame that it has not yet
    // reported (frames presented in between are folded into one notification).
    void frameAvailable();

private:
    mutable QMutex _mutex;
    QImage _frame;
    bool _notificationPending = false;
};

// The process's external textures by id, as the toolkit keeps them: the host registers the
// frames of a texture and hands the app only the id (over its channels); a view looks the id up
// when it is built. UI thread only.
class VideoTextureRegistry {
public:
    // Told of every registration as it happens, before its id can reach anyone: the media helper
    // mirrors its textures into the app's process this way.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void textureRegistered(int64_t textureId, const std::shared_ptr<VideoTextureFrames>& frames) = 0;
        virtual void textureUnregistered(int64_t textureId) = 0;
    };

    static VideoTextureRegistry& instance();

    // A new id, never 0 and never reused in the process.
    int64_t registerTexture(std::shared_ptr<VideoTextureFrames> frames);
    // Under an id another process handed out (the media helper's); false when it is taken. Later
    // new ids lie above it.
    bool registerTextureAs(int64_t textureId, std::shared_ptr<VideoTextureFrames> frames);
    // The id the next registration gets; ids below it are never handed out again.
    int64_t nextId() const { return _nextId; }
    // New ids start at `firstId` or above: a helper started again must not repeat an id that the
    // app's process still remembers from the one before.
    void startIdsAt(int64_t firstId);
    void setObserver(Observer* observer) { _observer = observer; }
    void unregisterTexture(int64_t textureId);
    // Null for an id that is not (or no longer) registered.
    std::shared_ptr<VideoTextureFrames> frames(int64_t textureId) const;
    std::size_t size() const { return _textures.size(); }

private:
    VideoTextureRegistry() = default;

    int64_t _nextId = 1;
    Observer* _observer = nullptr;
    std::map<int64_t, std::shared_ptr<VideoTextureFrames>> _textures;
};

}  // namespace trivalo::platform
