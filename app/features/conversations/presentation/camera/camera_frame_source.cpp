/*
 * Stores the given picture and signals on each call, even for an equal picture.
 */
#include "features/conversations/presentation/camera/camera_frame_source.h"

namespace trivalo::conversations {

void CameraFrameSource::setImage(QImage image) {
    _image = std::move(image);
    emit imageChanged();
}

}  // namespace trivalo::conversations
