/*
 * Opens a demo page with three video playbacks and steps back from it. open() gathers the services
 * from the process container, the signed-in session and the navigator, and the page model shares
 * them among its playbacks. QML reaches the pages object through create(), which returns the
 * instance registered earlier with setShared().
 */
#include "shared/media/presentation/player/demo/video_demo_pages.h"

#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "shared/media/presentation/player/navigator_video_options.h"
#include "shared/media/presentation/player/relay_playback_opener.h"

#include <QQmlEngine>

namespace trivalo::media {

namespace {

// Returning a reference to the static pointer lets callers replace or clear it by assignment. It
// does not own the object.
VideoDemoPages*& sharedPages() {
    static VideoDemoPages* pages = nullptr;
    return pages;
}

const QUrl demoPage(QStringLiteral("qrc:/qt/qml/Trivalo/Media/VideoDemoPage.qml"));
const QUrl fullscreenPage(QStringLiteral("qrc:/qt/qml/Trivalo/Media/VideoFullscreenPage.qml"));

}  // namespace

VideoDemoPageModel::VideoDemoPageModel(const VideoPlayback::Services& services, QObject* parent) : QObject(parent) {
    _status = new VideoPlayback({statusPath, true, false, true}, services, this);
    _channelPost = new VideoPlayback({channelPostPath, false, false, false}, services, this);
    _communityPost = new VideoPlayback({communityPostPath, false, false, false}, services, this);
    // Starting begins only after all three playbacks exist, each a child of this model and so
    // deleted with it.
    for (VideoPlayback* playback : {_status, _channelPost, _communityPost}) {
        playback->start();
    }
}

VideoDemoPages::VideoDemoPages(state::ProviderContainer& process, navigation::Navigator& navigator,
                               platform::BinaryMessenger* host, QObject* parent)
    : QObject(parent), _process(process), _navigator(&navigator), _host(host) {}

VideoDemoPages::~VideoDemoPages() {
    // Another instance may have been registered since, and destroying this one must not clear that
    // registration.
    if (sharedPages() == this) {
        sharedPages() = nullptr;
    }
}

void VideoDemoPages::setShared(VideoDemoPages* pages) {
    sharedPages() = pages;
}

VideoDemoPages* VideoDemoPages::create(QQmlEngine*, QJSEngine*) {
    VideoDemoPages* pages = sharedPages();
    if (pages) {
        // Without this the QML engine could take ownership of the returned singleton and delete an
        // object that C++ manages. When nothing is registered, create() returns null.
        QQmlEngine::setObjectOwnership(pages, QQmlEngine::CppOwnership);
    }
    return pages;
}

void VideoDemoPages::open() {
    // The video opener is bound to a session, so without an open one no page is pushed.
    state::ProviderContainer* session = auth::openSessionContainer(_process);
    if (!session || !_navigator) {
        return;
    }
    VideoPlayback::Services services;
    services.opener = std::make_shared<RelayPlaybackOpener>(session->read(trivaloVideoSourceProvider));
    services.makePlayer = makePlatformVideoPlayer;
    services.clock = _process.read(platform::clockProvider);
    services.lifecycle = _process.read(platform::appLifecycleProvider);
    services.host = _host;
    services.navigator = _navigator;
    services.options = std::make_shared<NavigatorVideoOptions>(session, _navigator);
    services.fullscreenPage = fullscreenPage;
    // The route's property carries a raw pointer, which keeps nothing alive, so the shared pointer
    // is passed to push() beside the route.
    std::shared_ptr<QObject> model = navigation::sharePageModel(std::make_unique<VideoDemoPageModel>(services));
    const navigation::Route route(QStringLiteral("video-demo"), demoPage,
                                  {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    // Both the page's result and a failed push are deliberately dropped: open() reports nothing to
    // its caller.
    _navigator->push(route, model).then([](const QVariant&) {}, [](std::exception_ptr) {});
}

void VideoDemoPages::back() {
    if (_navigator) {
        _navigator->maybePop();
    }
}

}  // namespace trivalo::media
