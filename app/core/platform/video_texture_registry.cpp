/*
 * Passes video frames from whichever thread produces them to the thread the holder lives on, and
 * keeps the holders in a map by id. present() replaces the stored image and queues at most one
 * notification, so readers get the newest frame. The map and the id counter have no lock.
 */
#include "core/platform/video_texture_registry.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>

namespace trivalo::platform {

VideoTextureFrames::VideoTextureFrames(QObject* parent) : QObject(parent) {}

void VideoTextureFrames::present(QImage frame) {
    {
        QMutexLocker lock(&_mutex);
        _frame = std::move(frame);
        // The notification already queued covers this frame too: three frames before the event
        // loop runs give one signal, and latestFrame() then returns the third.
        if (_notificationPending) return;
        _notificationPending = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                QMutexLocker lock(&_mutex);
                // Cleared before the signal, so a frame presented while slots run queues a new
                // notification. The lock ends first because a slot calling latestFrame() would
                // otherwise deadlock.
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
    const auto [entry, inserted] = _textures.emplace(id, std::move(frames));
    if (_observer) _observer->textureRegistered(id, entry->second);
    return id;
}

bool VideoTextureRegistry::registerTextureAs(int64_t textureId, std::shared_ptr<VideoTextureFrames> frames) {
    if (textureId <= 0 || !_textures.emplace(textureId, std::move(frames)).second) return false;
    // With _nextId at 5, taking id 9 moves it to 10, while taking id 3 leaves it at 5.
    _nextId = std::max(_nextId, textureId + 1);
    return true;
}

void VideoTextureRegistry::startIdsAt(int64_t firstId) { _nextId = std::max(_nextId, firstId); }

void VideoTextureRegistry::unregisterTexture(int64_t textureId) {
    if (_textures.erase(textureId) && _observer) _observer->textureUnregistered(textureId);
}

std::shared_ptr<VideoTextureFrames> VideoTextureRegistry::frames(int64_t textureId) const {
    const auto found = _textures.find(textureId);
    return found == _textures.end() ? nullptr : found->second;
}

}  // namespace trivalo::platform
