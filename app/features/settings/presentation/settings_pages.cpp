/*
 * Builds the settings screens' view-models, owns them while their routes live, and feeds the open
 * session to the row models. Each open method makes a model and hands it to push(), which files it
 * in _models under the route's id and passes the page a bare pointer. The navigator's stackChanged
 * signal then leads to dropLeft(), which lets go of models whose route has left. The row models
 * last as long as this object and are given the session container when it opens and null when it
 * closes.
 */
#include "features/settings/presentation/settings_pages.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/received_media_providers.h"
#include "features/settings/presentation/appearance_page_model.h"
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"
#include "features/settings/presentation/interface_gallery_model.h"
#include "features/settings/presentation/voice_transcript_preference_tile_model.h"
#include "features/conversations/application/voice_transcripts.h"

#include <QDebug>
#include <QQmlEngine>

namespace trivalo::settings {
namespace {

// A plain pointer that owns nothing: null until setShared() is called, and again once the
// registered instance is destroyed.
SettingsPages*& sharedPages() {
    static SettingsPages* pages = nullptr;
    return pages;
}

QUrl page(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Settings/") + QLatin1String(file)); }

}  // namespace

// The account is made before the tile that takes a reference to it. The notice callbacks capture a
// copy of the QPointer, so a message arriving after the messenger is gone is dropped.
SettingsPages::SettingsPages(state::ProviderContainer& container, navigation::Navigator& navigator,
                             navigation::Messenger& messenger, bool platformDark, QObject* parent)
    : QObject(parent), _container(container), _navigator(&navigator), _messenger(&messenger), _platformDark(platformDark) {
    connect(&navigator, &navigation::Navigator::stackChanged, this, &SettingsPages::dropLeft);
    _transcriptAccount = std::make_unique<conversations::SessionVoiceTranscriptAccount>(container, false);
    _transcriptTile = std::make_unique<VoiceTranscriptPreferenceTileModel>(
        *_transcriptAccount, [messenger = _messenger](const QString& text) {
            if (messenger) messenger->showSnackBar(text);
        });
    followSessionTiles();
}

// Both tiles must exist before the signals are connected, as the handlers dereference them without
// a check. The signals report only later changes, so the session already open, if there is one, is
// handed over at the end.
void SettingsPages::followSessionTiles() {
    _attachmentCacheTile = std::make_unique<AttachmentCacheTileModel>([messenger = _messenger](const QString& text) {
        if (messenger) {
            // This tile's notice replaces the snack bar on screen instead of being shown after it.
            messenger->hideCurrent();
            messenger->showSnackBar(text);
        }
    });
    _saveReceivedMediaTile = std::make_unique<SaveReceivedMediaTileModel>(
        _container.read(conversations::supportsMediaGalleryProvider), *_container.read(platform::clockProvider),
        [messenger = _messenger](const QString& text) {
            if (messenger) messenger->showSnackBar(text);
        });
    try {
        if (const std::shared_ptr<auth::SessionScope> scope = _container.read(auth::sessionScopeProvider)) {
            connect(scope.get(), &auth::SessionScope::opened, this,
                    [this](state::ProviderContainer* session) {
                        _saveReceivedMediaTile->setSession(session);
                        _attachmentCacheTile->setSession(session);
                    });
            // The tile holds the session as a raw pointer, so it has to let go while the session
            // is closing and not afterwards.
            connect(scope.get(), &auth::SessionScope::closing, this, [this] {
                _saveReceivedMediaTile->setSession(nullptr);
                _attachmentCacheTile->setSession(nullptr);
            });
        }
    } catch (const std::exception& error) {
        // Without the scope the rows miss later sessions, but the calls below still give them the
        // current one.
        qWarning() << "settings: the session's rows cannot follow the session:" << error.what();
    }
    _saveReceivedMediaTile->setSession(auth::openSessionContainer(_container));
    _attachmentCacheTile->setSession(auth::openSessionContainer(_container));
}

SettingsPages::~SettingsPages() {
    // Compared first so that destroying an older instance does not unregister a newer one.
    if (sharedPages() == this) sharedPages() = nullptr;
}

void SettingsPages::setShared(SettingsPages* pages) { sharedPages() = pages; }

SettingsPages* SettingsPages::shared() { return sharedPages(); }

SettingsPages* SettingsPages::create(QQmlEngine*, QJSEngine*) {
    SettingsPages* pages = sharedPages();
    // An engine would otherwise take ownership of the object its singleton factory returns and
    // delete it. Null is returned as it is when nothing is registered.
    if (pages) QQmlEngine::setObjectOwnership(pages, QQmlEngine::CppOwnership);
    return pages;
}

void SettingsPages::openAppearance() {
    // Captured by value, because the model may call the gallery factory long after this function
    // has returned.
    const ChatWallpaperGalleryHost host{&_container, _navigator, _messenger};
    push(QStringLiteral("appearance"), page("AppearancePage.qml"),
         std::make_unique<AppearancePageModel>(_container, _messenger, _platformDark, [host](const QString& userId) {
             return makeChatWallpaperGallery(host, userId, true);
         }));
}

void SettingsPages::openInterfaceGallery() {
    push(QStringLiteral("interface-gallery"), page("InterfaceGalleryPage.qml"),
         std::make_unique<InterfaceGalleryModel>(_container, _platformDark, [this](theme::TrivaloUiLayout layout) {
             openInterfacePreview(layout);
         }));
}

void SettingsPages::openInterfacePreview(theme::TrivaloUiLayout layout) {
    // The route is known only once pushed; the model closes whichever route it ended up on.
    auto route = std::make_shared<navigation::Route>();
    // The callback shares the Route object with this function, so it sees the value assigned after
    // push(). If push() had no navigator, there is nothing for it to remove.
    auto model = std::make_unique<InterfacePreviewModel>(_container, layout, _platformDark,
                                                         [navigator = _navigator, route] {
                                                             if (navigator && route->isValid()) navigator->removeRoute(*route);
                                                         });
    *route = push(QStringLiteral("interface-preview"), page("InterfacePreviewPage.qml"), std::move(model));
}

// Null is refused up front because modelOf() also gives null for routes pushed elsewhere, and the
// first of those would match and be removed. The loop returns right after the removal, since the
// list it walks may have changed.
void SettingsPages::close(QObject* model) {
    if (!_navigator || model == nullptr) return;
    for (const navigation::Route& route : _navigator->routes()) {
        if (modelOf(route) == model) {
            _navigator->removeRoute(route);
            return;
        }
    }
}

QObject* SettingsPages::modelOf(const navigation::Route& route) const {
    const auto found = _models.find(route.id());
    return found == _models.end() ? nullptr : found->second.get();
}

// Without a navigator the model is destroyed here and a default route is returned. Otherwise the
// model is stored before the route is pushed, so it is already owned and can be found when
// stackChanged fires. The page's result and errors are deliberately dropped by the two empty
// handlers.
navigation::Route SettingsPages::push(const QString& name, const QUrl& component, std::unique_ptr<QObject> model) {
    if (!_navigator) return {};
    navigation::Route route(name, component, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    _models.emplace(route.id(), std::move(model));
    _navigator->push(route).then([](const QVariant&) {}, [](std::exception_ptr) {});
    return route;
}

// With models for routes A and B, popping B leaves A untouched and hands B's model to
// deleteLater().
void SettingsPages::dropLeft() {
    for (auto it = _models.begin(); it != _models.end();) {
        bool onStack = false;
        for (const navigation::Route& route : _navigator->routes()) onStack = onStack || route.id() == it->first;
        // The page that binds to the model may still be on its way out (an exit transition).
        if (!onStack) {
            // release() comes before erase(), which would otherwise delete the model at once.
            // deleteLater() waits for the event loop, and erase() gives the next valid iterator.
            it->second.release()->deleteLater();
            it = _models.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace trivalo::settings
