#pragma once

#include "core/theme/interface_catalog_selection.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace trivalo::async {
class Clock;
}

namespace trivalo::theme {

// Where the current interface publication comes from.
class UiCatalogRemote {
public:
    virtual ~UiCatalogRemote() = default;

    // A valid publication, or none for any failure; never throws.
    virtual QCoro::Task<std::optional<UiCatalogSelection>> fetch() = 0;
};

// Fetches the publication over HTTP. Each fetch gets a client of its own, closed when the fetch
// ends, so an abandoned exchange can never linger into the next one.
//
// The answer is trusted only as the backend's own: a redirect is refused rather than followed,
// the content type must be JSON and the body is cut off past the publication limit, whatever
// length the server declares.
class HttpUiCatalogRemote final : public UiCatalogRemote {
public:
    using ClientFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    static constexpr std::chrono::milliseconds fetchLimit{5000};

    // The clock must outlive the remote.
    HttpUiCatalogRemote(QUrl apiBaseUrl, ClientFactory clientFactory, async::Clock& clock);

    // The base URL's path without trailing "/" (or "/api" when nothing remains) +
    // "/ui-catalog/active", query exactly "includeAssistantBrand=1", no fragment.
    static QUrl endpointFor(const QUrl& apiBaseUrl);
    QUrl endpoint() const { return endpointFor(_apiBaseUrl); }

    QCoro::Task<std::optional<UiCatalogSelection>> fetch() override;

private:
    QUrl _apiBaseUrl;
    ClientFactory _clientFactory;
    async::Clock& _clock;
};

}  // namespace trivalo::theme
