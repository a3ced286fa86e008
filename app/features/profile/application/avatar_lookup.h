#pragma once

#include "core/state/controller.h"
#include "core/state/provider_family.h"
#include "features/profile/data/avatar_image_cache.h"
#include "features/profile/data/avatar_session_scope.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <compare>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::profile {

// What one avatar lookup is for. The size a view draws at is not part of it, so one person shown
// in several sizes is looked up (and downloaded) once.
struct AvatarRequest {
    QString url;  // trimmed
    int64_t revision = 0;
    AvatarSessionScope scope;
    bool allowDownload = false;
    std::optional<QString> cacheKey;  // none: the caches are neither read nor filled
    bool fullView = false;

    friend bool operator==(const AvatarRequest&, const AvatarRequest&) = default;
    friend auto operator<=>(const AvatarRequest& a, const AvatarRequest& b) {
        if (const auto url = QString::compare(a.url, b.url); url != 0) return url <=> 0;
        if (const auto revision = a.revision <=> b.revision; revision != 0) return revision;
        if (const auto scope = a.scope <=> b.scope; scope != 0) return scope;
        if (const auto download = a.allowDownload <=> b.allowDownload; download != 0) return download;
        if (const auto key = a.cacheKey.value_or(QString()).compare(b.cacheKey.value_or(QString())); key != 0)
            return key <=> 0;
        if (const auto hasKey = a.cacheKey.has_value() <=> b.cacheKey.has_value(); hasKey != 0) return hasKey;
        return a.fullView <=> b.fullView;
    }
};

struct AvatarLookupState {
    enum class Status { running, found, nothing, failed };
    Status status = Status::running;
    std::optional<AvatarImageData> image;
    QString error;  // the Portuguese user text of a failed download
};

// One lookup: memory, then disk, then (when allowed and the scope is live) a download that is
// written back to the cache. Its results count only while it is current: active (some view still
// watches it, the session was not invalidated) and the session scope still the request's.
class AvatarLookup final : public state::Controller<AvatarLookupState> {
public:
    struct Dependencies {
        std::shared_ptr<AvatarImageCache> cache;
        std::function<std::optional<AvatarSessionScope>()> currentScope;
        // The open session's avatar client, or null when none is open.
        std::function<std::shared_ptr<AvatarRepository>()> repository;
    };

    AvatarLookup(AvatarRequest request, Dependencies dependencies);

    void start();
    // No later result counts: its view went away or the session was invalidated.
    void deactivate() { _active = false; }
    bool isCurrent() const;

private:
    static QCoro::Task<void> run(QPointer<AvatarLookup> self, AvatarRequest request, Dependencies dependencies);
    void finish(AvatarLookupState state) { setState(std::move(state)); }

    AvatarRequest _request;
    Dependencies _dependencies;
    bool _active = true;
};

// What a view asks for: none (the placeholder) without an address, a session scope or a usable
// address. A full view that may download always shows the server's current picture, so it gets no
// cache key; a full view that may not shows only what the caches hold.
std::optional<AvatarRequest> avatarRequestFor(const QString& avatarUrl, int64_t revision, bool allowDownload,
                                              bool fullView, const std::optional<AvatarSessionScope>& scope,
                                              bool cacheEnabled, const std::optional<QString>& environmentId,
                                              const QUrl& apiBaseUrl);

// The picture a view draws now: the lookup's, else the memory level's, so that a picture held in
// memory shows in the view's first frame, before its lookup has answered.
std::optional<AvatarImageData> avatarImageToShow(const AvatarLookupState& lookup, const AvatarRequest& request,
                                                 AvatarImageCache& cache);

// The decoded picture, or none when the bytes cannot be drawn; those are evicted from the caches
// so that the next lookup fetches the picture again.
std::optional<QImage> drawableAvatar(const AvatarImageData& image, const AvatarRequest& request,
                                     AvatarImageCache& cache);

// Equal requests share one lookup; it is disposed (and so inactive) when no view watches it.
extern const state::ControllerFamily<AvatarLookup, AvatarRequest> authenticatedAvatarProvider;

}  // namespace trivalo::profile
