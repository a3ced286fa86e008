/*
 * Gives the picture's proportions and holds the player interface's destructor.
 */
#include "shared/media/presentation/player/video_player_controller.h"

namespace trivalo::media {

double VideoPlayerValue::aspectRatio() const {
    // Keeps zero out of the division; 1920 by 1080 gives about 1.78.
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0) {
        return 1.0;
    }
    return static_cast<double>(pictureSize.width()) / static_cast<double>(pictureSize.height());
}

VideoPlayerController::~VideoPlayerController() = default;

}  // namespace trivalo::media
