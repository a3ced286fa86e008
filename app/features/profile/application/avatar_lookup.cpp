/*
 * Finds the picture for an avatar request and gives a view something to draw. avatarRequestFor()
 * turns the view's inputs into a request, the provider at the end makes the AvatarLookup for it,
 * and avatarImageToShow() and drawableAvatar() turn the lookup's state into an image. The lookup
 * itself is a coroutine that goes from cache to download to cache write and publishes one final
 * state if it still exists. It asks isCurrent() again along the way, since the session scope can
 * change during a wait.
 */
#include "features/profile/application/avatar_lookup.h"

#include "core/async/scheduler.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/profile/application/avatar_providers.h"
#include "features/profile/data/avatar_exception.h"

#include <QPointer>

namespace trivalo::profile {

AvatarLookup::AvatarLookup(AvatarRequest request, Dependencies dependencies)
    : _request(std::move(request)), _dependencies(std::move(dependencies)) {}

void AvatarLookup::start() {
    // Never inside the provider's creation: a memory hit would publish before anyone listens.
    async::scheduleMicrotask(this, [this] { run(QPointer<AvatarLookup>(this), _request, _dependencies); });
}

bool AvatarLookup::isCurrent() const {
    // With nobody signed in, currentScope() yields an empty optional, which equals no scope, so
    // the lookup is not current.
    return _active && _dependencies.currentScope && _dependencies.currentScope() == _request.scope;
}

// Static, with the request and the dependencies by value, so that they live in the coroutine's
// frame and stay valid when the lookup is destroyed during a wait.
QCoro::Task<void> AvatarLookup::run(QPointer<AvatarLookup> self, AvatarRequest request, Dependencies dependencies) {
    using Status = AvatarLookupState::Status;
    const auto current = [&self] { return self && self->isCurrent(); };
    if (request.cacheKey) {
        std::optional<AvatarImageData> cached;
        try {
            auto reading = dependencies.cache->read(*request.cacheKey);
            cached = co_await reading;
        } catch (...) {
            // A cache that cannot be read counts as a miss, and the download below gets its turn.
            cached.reset();
        }
        if (!current()) {
            // An outdated lookup still leaves the running state, so that a remaining observer does
            // not wait forever.
            if (self) self->finish({Status::nothing, std::nullopt, {}});
            co_return;
        }
        if (cached) {
            self->finish({Status::found, std::move(cached), {}});
            co_return;
        }
    }
    // The repository is asked for only now, after the cache wait, because the session may have
    // closed meanwhile. A null one ends like a forbidden download: as nothing, not as a failure.
    const std::shared_ptr<AvatarRepository> repository =
        current() && request.allowDownload && request.scope.live && dependencies.repository
            ? dependencies.repository()
            : nullptr;
    if (!repository) {
        if (self) self->finish({Status::nothing, std::nullopt, {}});
        co_return;
    }
    AvatarImageData image;
    try {
        auto downloading = repository->downloadAvatar(request.url);
        image = co_await downloading;
    } catch (const Exception& error) {
        if (self) self->finish({Status::failed, std::nullopt, error.message()});
        co_return;
    } catch (...) {
        if (self) self->finish({Status::failed, std::nullopt, avatar_texts::loadFailed});
        co_return;
    }
    if (current() && request.cacheKey) {
        // The write asks again before and after each disk step, so a session that ends while the
        // write waits in the disk queue leaves nothing behind.
        const QPointer<AvatarLookup> writer = self;
        // A failed write is ignored: the picture is already in hand and is still published below.
        try {
            auto writing = dependencies.cache->write(*request.cacheKey, image,
                                                     [writer] { return writer && writer->isCurrent(); });
            co_await writing;
        } catch (...) {
        }
    }
    if (!self) co_return;
    // Asked once more because the write was a wait too; a picture fetched for a scope that has
    // since changed ends as nothing.
    if (current())
        self->finish({Status::found, std::move(image), {}});
    else
        self->finish({Status::nothing, std::nullopt, {}});
}

std::optional<AvatarRequest> avatarRequestFor(const QString& avatarUrl, int64_t revision, bool allowDownload,
                                              bool fullView, const std::optional<AvatarSessionScope>& scope,
                                              bool cacheEnabled, const std::optional<QString>& environmentId,
                                              const QUrl& apiBaseUrl) {
    const QString url = avatarUrl.trimmed();
    if (url.isEmpty() || !scope) return std::nullopt;
    AvatarRequest request{url, revision, *scope, allowDownload, std::nullopt, fullView};
    try {
        // With the cache on and an environment known, a full view that may download gets no key,
        // while one that may not gets a key. In the other branch the resolved address is dropped:
        // the call is made for the exception that turns an unusable address into no request.
        if (cacheEnabled && environmentId && !(fullView && allowDownload))
            request.cacheKey = avatarCacheKey(url, apiBaseUrl, *environmentId, revision, *scope);
        else
            RemoteAvatarRepository::resolveAvatarUri(url, apiBaseUrl);
    } catch (const AvatarException&) {
        return std::nullopt;
    }
    return request;
}

std::optional<AvatarImageData> avatarImageToShow(const AvatarLookupState& lookup, const AvatarRequest& request,
                                                 AvatarImageCache& cache) {
    if (lookup.image) return lookup.image;
    // Without a key there is no memory entry to look under, so such a view waits for its lookup.
    if (!request.cacheKey) return std::nullopt;
    return cache.peek(*request.cacheKey);
}

std::optional<QImage> drawableAvatar(const AvatarImageData& image, const AvatarRequest& request,
                                     AvatarImageCache& cache) {
    QImage decoded;
    // No format is named, so Qt recognizes it from the bytes.
    if (decoded.loadFromData(image.bytes) && !decoded.isNull()) return decoded;
    if (request.cacheKey) cache.evict(*request.cacheKey);
    return std::nullopt;
}

// Builds the lookup and ties it to its session: a change of scope, the invalidation signal or
// disposal each end its right to publish a picture.
const state::ControllerFamily<AvatarLookup, AvatarRequest> authenticatedAvatarProvider{
    [](state::Ref& ref, const AvatarRequest& request) {
        // A new scope disposes this lookup: whatever it still finds belongs to the old session.
        ref.watch(avatarSessionScopeProvider);
        state::ProviderContainer& container = ref.container();
        const auto sessions = ref.read(auth::sessionScopeProvider);
        AvatarLookup::Dependencies dependencies{
            .cache = ref.read(avatarImageCacheProvider),
            .currentScope = [&container] { return container.read(avatarSessionScopeProvider); },
            .repository = [weak = std::weak_ptr<auth::SessionScope>(sessions)]() -> std::shared_ptr<AvatarRepository> {
                // Held weakly, so a lookup does not keep a closed session alive; once it is gone,
                // run() gets a null repository.
                const auto scope = weak.lock();
                state::ProviderContainer* session = scope ? scope->container() : nullptr;
                return session ? session->read(avatarRepositoryProvider) : nullptr;
            }};
        auto lookup = std::make_unique<AvatarLookup>(request, std::move(dependencies));
        AvatarLookup* raw = lookup.get();
        const auto signal = ref.read(auth::authSessionInvalidationProvider);
        // raw is also the receiver, so Qt drops the connection with the lookup and the captured
        // pointer is not used after it.
        QObject::connect(signal.get(), &auth::AuthSessionInvalidationSignal::invalidated, raw,
                         [raw] { raw->deactivate(); });
        ref.onDispose([held = QPointer<AvatarLookup>(raw)] {
            if (held) held->deactivate();
        });
        // Can precede the return because start() only schedules run(); nothing is published before
        // the provider has its lookup.
        raw->start();
        return lookup;
    },
    {.name = QStringLiteral("authenticatedAvatar"), .autoDispose = true}};

}  // namespace trivalo::profile
