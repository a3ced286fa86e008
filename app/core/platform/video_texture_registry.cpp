#include "core/platform/video_texture_registry.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace trivalo::platform {

VideoTextureFrames::VideoTextureFrames(QObject* parent) : QObject(parent) {}

void VideoTextureFrames::present(QImage frame) {
    {
        QMutexLocker lock(&_mutex);
        _frame = std::move(frame);
        if (_notificationPending) return;
        _notificationPending = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                QMutexLocker lock(&_mutex);
                _notificationPending = false;
            }
            Q_EMIT frameAvailable();
        },
        Qt::QueuedConnection);
}

QImage VideoTextureFrames::latestFrame() const {
    QMutexLocker lock(&_mutex);
    return _frame;
}

VideoTextureRegistry& VideoTextureRegistry::instance() {
    static VideoTextureRegistry registry;
    return registry;
}

int64_t VideoTextureRegistry::registerTexture(std::shared_ptr<VideoTextureFrames> frames) {
    const int64_t id = _nextId++;
    _textures.emplace(id, std::move(frames));
    return id;
}

void VideoTextureRegistry::unregisterTexture(int64_t textureId) { _textures.erase(textureId); }

std::shared_ptr<VideoTextureFrames> VideoTextureRegistry::frames(int64_t textureId) const {
    const auto found = _textures.find(textureId);
    return found == _textures.end() ? nullptr : found->second;
}

}  // namespace trivalo::platform
