/*
 * Turns an avatar view's inputs and the session-wide settings into one request, watches the lookup
 * for it and publishes a face with an image. Every change of input or setting runs through
 * `follow`, which builds the request anew and swaps the subscription only when needed. Lookup
 * states arrive in `show`, which decodes when it must and signals only a visible change.
 */
#include "features/profile/avatar_view/authenticated_avatar_model.h"

#include "core/config/app_environment_providers.h"
#include "core/state/provider_container.h"
#include "features/profile/application/avatar_providers.h"

namespace trivalo::profile {
namespace {

state::ProviderContainer*& sharedSlot() {
    static state::ProviderContainer* container = nullptr;
    return container;
}

}  // namespace

AuthenticatedAvatarModel::AuthenticatedAvatarModel(QObject* parent)
    : AuthenticatedAvatarModel(sharedSlot(), parent) {}

AuthenticatedAvatarModel::AuthenticatedAvatarModel(state::ProviderContainer* container, QObject* parent)
    : QObject(parent), _container(container) {
    // Without a container nothing is watched, and `follow` later yields no request, so the view
    // stays on its empty face.
    if (!_container) return;
    // A new session, the caches switched on or off, or another backend: the request changes.
    _settings.push_back(_container->listen(avatarSessionScopeProvider, [this](const auto&, const auto&) { follow(); }));
    _settings.push_back(_container->listen(avatarDiskCacheEnabledProvider, [this](const auto&, const auto&) { follow(); }));
    _settings.push_back(_container->listen(avatarEnvironmentIdProvider, [this](const auto&, const auto&) { follow(); }));
    follow();
}

AuthenticatedAvatarModel::~AuthenticatedAvatarModel() {
    // The lookup first: with its last view gone it is disposed and drops what still arrives.
    _lookup.close();
    _settings.clear();
}

void AuthenticatedAvatarModel::setSharedContainer(state::ProviderContainer* container) {
    // Models copy the pointer when they are constructed, so a change here reaches only those made
    // afterwards.
    sharedSlot() = container;
}

state::ProviderContainer* AuthenticatedAvatarModel::sharedContainer() { return sharedSlot(); }

void AuthenticatedAvatarModel::setAvatarUrl(const QString& url) {
    if (url == _avatarUrl) return;
    _avatarUrl = url;
    inputChanged();
}

void AuthenticatedAvatarModel::setRevision(int revision) {
    if (revision == _revision) return;
    _revision = revision;
    inputChanged();
}

void AuthenticatedAvatarModel::setAllowDownload(bool allow) {
    if (allow == _allowDownload) return;
    _allowDownload = allow;
    inputChanged();
}

void AuthenticatedAvatarModel::setFullView(bool fullView) {
    if (fullView == _fullView) return;
    _fullView = fullView;
    inputChanged();
}

void AuthenticatedAvatarModel::componentComplete() {
    // QML sets the inputs one by one; only the whole set makes a request.
    _building = false;
    follow();
}

void AuthenticatedAvatarModel::inputChanged() {
    emit inputsChanged();
    follow();
}

void AuthenticatedAvatarModel::follow() {
    // Between `classBegin` and `componentComplete` changes are only stored; a model made in C++
    // never enters that state and follows each setter at once.
    if (_building) return;
    std::optional<AvatarRequest> next;
    if (_container) {
        next = avatarRequestFor(_avatarUrl, _revision, _allowDownload, _fullView,
                                _container->read(avatarSessionScopeProvider),
                                _container->read(avatarDiskCacheEnabledProvider),
                                _container->read(avatarEnvironmentIdProvider),
                                _container->read(config::appEnvironmentProvider).apiBaseUrl);
    }
    // An unchanged request keeps its live subscription. With no request the face is still worked
    // out again, since it depends on `_fullView`: switching that on turns Placeholder into
    // Unavailable although both requests are empty.
    if (next == _request && (!next || _lookup.isActive())) {
        if (!next) show({});
        return;
    }
    _lookup.close();
    _request = std::move(next);
    // Drawing depends on the request as well as the bytes, so equal bytes under a new request are
    // decoded again.
    _decodedBytes.clear();
    if (!_request) {
        show({});
        return;
    }
    // Equal requests share one lookup, which answers at once when it already has a state.
    _lookup = _container->listen(
        authenticatedAvatarProvider(*_request),
        [this](const std::optional<AvatarLookupState>&, const AvatarLookupState& lookup) { show(lookup); }, true);
}

void AuthenticatedAvatarModel::show(const AvatarLookupState& lookup) {
    Face face = _fullView ? Unavailable : Placeholder;
    QImage image;
    if (_request) {
        // `_container` needs no check here, because `_request` is only ever set when there is one.
        const auto cache = _container->read(avatarImageCacheProvider);
        const auto shown = avatarImageToShow(lookup, *_request, *cache);
        if (shown) {
            // The null check matters after a failed decode: `_image` is then empty while
            // `_decodedBytes` still names the earlier picture.
            if (shown->bytes == _decodedBytes && !_image.isNull()) {
                image = _image;
            } else if (const auto drawn = drawableAvatar(*shown, *_request, *cache)) {
                image = *drawn;
                _decodedBytes = shown->bytes;
            }
            face = !image.isNull() ? Picture : _fullView ? Unavailable : Person;
        } else if (lookup.status == AvatarLookupState::Status::running) {
            face = _fullView ? Loading : _request->cacheKey ? Person : PersonLoading;
        } else {
            face = _fullView ? Unavailable : Person;
        }
    }
    // Copies of a QImage share their cache key and null images have key 0, so this compares
    // without looking at pixels.
    if (face == _face && image.cacheKey() == _image.cacheKey()) return;
    _face = face;
    _image = image;
    emit shownChanged();
}

}  // namespace trivalo::profile
