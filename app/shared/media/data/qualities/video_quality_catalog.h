#pragma once

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider_family.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::media {

namespace quality_texts {
inline constexpr const char* sessionEnded = "Sessão encerrada";
inline constexpr const char* noQualityMenu = "Esta mídia não possui um menu de qualidades.";
inline constexpr const char* invalidAnswer = "Resposta de vídeo inválida.";
inline constexpr const char* invalidQualities = "Qualidades inválidas.";
inline constexpr const char* unavailable = "Não foi possível consultar as qualidades.";
}  // namespace quality_texts

// The lower qualities the backend has prepared for one video, and whether it is still preparing
// more. `heights` holds only 360 and 720, once each, ascending; the original is never listed.
struct VideoQualityCatalog {
    QList<int> heights;
    bool preparing = false;
    friend bool operator==(const VideoQualityCatalog&, const VideoQualityCatalog&) = default;
};

// The largest catalogue answer read; a longer one is refused while it arrives.
inline constexpr qsizetype maxVideoQualityAnswerBytes = 4096;
// How long the answer's head, and then each piece of its body, may take.
inline constexpr std::chrono::milliseconds videoQualityAnswerLimit{15000};
// How soon a catalogue that is still being prepared is asked again, while somebody watches it.
inline constexpr std::chrono::milliseconds videoQualityRepollDelay{3000};

// One catalogue request, with one repeat after a 401 once `refresh` renewed the token (the token
// store then holds the new one, which `accessToken` reads). Redirects are refused, never followed.
// Fails with async::StateError for an ended session, an oversized answer and a refused one,
// formatting::FormatException for a wrong shape, network::ApiException for a time-out.
// `http`, `clock` and `refresher` must outlive the request.
QCoro::Task<VideoQualityCatalog> fetchVideoQualityCatalog(std::shared_ptr<network::HttpClient> http,
                                                          async::Clock* clock, QUrl url,
                                                          std::function<std::optional<QString>()> accessToken,
                                                          std::shared_ptr<network::TokenRefresher> refresher,
                                                          network::IsCurrent isCurrent);

// The catalogue as its watchers see it: loading (neither set), the last fetched value (kept while
// a repoll runs), or the last failure's text.
struct VideoQualityCatalogState {
    std::optional<VideoQualityCatalog> value;
    std::optional<QString> error;
    bool loading() const { return !value && !error; }
    friend bool operator==(const VideoQualityCatalogState&, const VideoQualityCatalogState&) = default;
};

// One media path's catalogue in the open session: fetched when made and, while the answer says
// qualities are being prepared, fetched again every 3 s for as long as it lives. Its watchers
// keep it alive; once the last one goes, the repoll stops and a fetch still running is dropped.
class VideoQualityCatalogEntry final : public state::Controller<VideoQualityCatalogState> {
    Q_OBJECT
public:
    struct Context {
        std::shared_ptr<network::HttpClient> http;
        async::Clock* clock = nullptr;
        std::shared_ptr<auth::TokenStore> tokens;
        std::shared_ptr<network::TokenRefresher> refresher;
        auth::SessionGuard guard;
        QUrl url;
    };

    explicit VideoQualityCatalogEntry(Context context);
    // An entry that failed before anything was sent.
    explicit VideoQualityCatalogEntry(QString error);
    ~VideoQualityCatalogEntry() override;

private:
    QCoro::Task<void> fetch();

    Context _context;
    std::unique_ptr<async::Timer> _repoll;
};

// The quality catalogue of a media path (the player's path, without a quality query), one per
// path in the open session. A status video, a path with a query, or a path or base address the
// relay refuses fails at once, before anything is sent.
extern const state::ControllerFamily<VideoQualityCatalogEntry, QString> videoQualityCatalogProvider;

// The heights of a media path's catalogue: none while it loads, or the failure's text.
struct VideoQualities {
    std::optional<QList<int>> heights;
    std::optional<QString> error;
    bool loading() const { return !heights && !error; }
    friend bool operator==(const VideoQualities&, const VideoQualities&) = default;
};
extern const state::ProviderFamily<VideoQualities, QString> trivaloVideoQualitiesProvider;

// Whether the backend is still preparing qualities of the path; false while the catalogue
// loads or after it failed.
extern const state::ProviderFamily<bool, QString> trivaloVideoQualitiesPreparingProvider;

// Asks the catalogue of `mediaPath` again: its entry is made afresh in `session`, and whoever
// watches it follows.
void retryTrivaloVideoQualities(state::ProviderContainer& session, const QString& mediaPath);

}  // namespace trivalo::media
