/*
 * Shows the options sheet as a see-through route and hands back a future for the viewer's choice.
 * The model owns that future, the navigator holds the model together with the route, and the two
 * ends are tied both ways: a route that leaves dismisses the model, and a settled choice removes
 * the route.
 */
#include "shared/media/presentation/player/navigator_video_options.h"

#include "core/navigation/navigator.h"

namespace trivalo::media {

namespace {

const QUrl sheetPage(QStringLiteral("qrc:/qt/qml/Trivalo/Media/VideoOptionsRoute.qml"));

}  // namespace

async::Future<std::optional<VideoChoice>> NavigatorVideoOptions::present(const QString& mediaPath,
                                                                         std::optional<int> quality, bool fill,
                                                                         bool muted) {
    if (!_navigator) {
        // Without a navigator the answer is ready at once and empty, which the caller treats like
        // a sheet closed without a choice.
        return async::Future<std::optional<VideoChoice>>::ready(std::nullopt);
    }
    auto owned = std::make_unique<VideoOptionsModel>(_session, mediaPath, quality, fill, muted);
    VideoOptionsModel* model = owned.get();
    const async::Future<std::optional<VideoChoice>> choice = model->choice();
    const std::shared_ptr<VideoOptionsModel> shared = navigation::sharePageModel(std::move(owned));
    // Weak, so the callbacks below do not keep the model alive once the route has let go of it.
    const std::weak_ptr<VideoOptionsModel> weak = shared;

    navigation::RoutePresentation presentation;
    presentation.opaque = false;
    presentation.barrierColor = QColor(0, 0, 0, 82);
    const navigation::Route route(routeName, sheetPage, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}},
                                  presentation);
    const QPointer<navigation::Navigator> navigator = _navigator;
    // The route leaving some other way (the navigator cleared, the page failing) closes the sheet
    // without a choice, so the player never waits for an answer that cannot come.
    navigator->push(route, shared).then(
        [weak](const QVariant&) {
            if (const auto left = weak.lock()) left->dismiss();
        },
        [weak](std::exception_ptr) {
            if (const auto left = weak.lock()) left->dismiss();
        });
    choice.then(
        [navigator, route](const std::optional<VideoChoice>&) {
            // The route may already have left, since its leaving can itself be what settled the
            // choice.
            if (navigator && navigator->contains(route)) navigator->removeRoute(route);
        },
        [](std::exception_ptr) {});
    return choice;
}

}  // namespace trivalo::media
