#pragma once

#include "shared/media/presentation/player/video_playback.h"

#include <QPointer>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::media {

// Shows the options sheet over everything, on the app's navigator, reading the catalogue in the
// player's session. The sheet's route leaves as soon as it has answered.
class NavigatorVideoOptions final : public VideoOptionsPresenter {
public:
    static inline const QString routeName = QStringLiteral("trivalo-video-options");

    // `session` may be null (nobody signed in: the sheet offers only the original).
    NavigatorVideoOptions(state::ProviderContainer* session, QPointer<navigation::Navigator> navigator)
        : _session(session), _navigator(std::move(navigator)) {}

    async::Future<std::optional<VideoChoice>> present(const QString& mediaPath, std::optional<int> quality, bool fill,
                                                      bool muted) override;

private:
    state::ProviderContainer* _session;
    QPointer<navigation::Navigator> _navigator;
};

}  // namespace trivalo::media
