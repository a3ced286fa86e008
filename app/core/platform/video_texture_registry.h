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
    static VideoTextureRegistry& instance();

    // A new id, never 0 and never reused in the process.
    int64_t registerTexture(std::shared_ptr<VideoTextureFrames> frames);
    void unregisterTexture(int64_t textureId);
    // Null for an id that is not (or no longer) registered.
    std::shared_ptr<VideoTextureFrames> frames(int64_t textureId) const;
    std::size_t size() const { return _textures.size(); }

private:
    VideoTextureRegistry() = default;

    int64_t _nextId = 1;
    std::map<int64_t, std::shared_ptr<VideoTextureFrames>> _textures;
};

}  // namespace trivalo::platform
