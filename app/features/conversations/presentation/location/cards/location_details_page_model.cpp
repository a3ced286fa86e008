/*
 * Runs the details page's state: which session or history owner it belongs to, the server's map
 * configuration, the address lookup and the outside map. The constructor records the owner and
 * starts the configuration request; a lookup is possible only after that request has answered that
 * Google is available. Both requests are coroutines that hold the page weakly and check it again
 * after waiting. State changes are followed by a publish so the bound properties can be looked at
 * again.
 */
#include "features/conversations/presentation/location/cards/location_details_page_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/application/chat_map_lookups.h"
#include "features/conversations/presentation/location/cards/location_card_texts.h"

#include <QLoggingCategory>

#include <exception>
#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(locationDetailsLog, "trivalo.location.details")

namespace trivalo::conversations {

namespace texts = location_card_texts;

LocationDetailsPageModel::LocationDetailsPageModel(ChatMapPoint point, bool retained, Sources sources, QObject* parent)
    : QObject(parent), _point(std::move(point)), _retained(retained), _src(std::move(sources)) {
    std::shared_ptr<network::ApiClient> api;
    if (_retained) {
        if (_src.historyOwner) _retainedSession = _src.historyOwner();
    } else if (_src.useApiServices && _src.useApiServices()) {
        // The identity stays empty for a retained page, without API services or when signed out.
        // No configuration is then requested, and current() stays false, which also rules out
        // lookups.
        _sessionAtStart = identity();
        if (_sessionAtStart && _src.api) api = _src.api();
    }
    _changes.start();
    if (_sessionAtStart) {
        _loading = true;
        _changes.publish();
        loadConfig(Self(this), std::move(api));
    }
}

LocationDetailsPageModel::~LocationDetailsPageModel() = default;

std::optional<auth::AuthenticatedSessionIdentity> LocationDetailsPageModel::identity() const {
    return _src.identity ? _src.identity() : std::nullopt;
}

bool LocationDetailsPageModel::current() const {
    // The recorded session must exist: without that test, two empty identities would compare equal
    // and count as current.
    return !_retained && _sessionAtStart && identity() == _sessionAtStart;
}

void LocationDetailsPageModel::refresh() { _changes.publish(); }

bool LocationDetailsPageModel::bodyShown() const {
    if (_retained) {
        if (!_retainedSession) return false;
        const std::optional<auth::StoredAuthenticatedSession> owner = _src.historyOwner ? _src.historyOwner() : std::nullopt;
        // The generation must match as well as the user, so the same user under a new generation
        // still hides the body.
        return owner && owner->userId == _retainedSession->userId && owner->generation == _retainedSession->generation;
    }
    if (_sessionAtStart) return identity() == _sessionAtStart;
    // A page opened without a recorded session has nothing to outlive, so its body stays visible.
    return true;
}

QString LocationDetailsPageModel::notice() const {
    return _notice ? localization::translate(*_notice) : QString();
}

QString LocationDetailsPageModel::openMapText() const {
    return localization::translate(_google ? QStringLiteral("Abrir no Google Maps") : QStringLiteral("Abrir no OpenStreetMap"));
}

QString LocationDetailsPageModel::lookupText() const {
    return localization::translate(_lookingUp ? QStringLiteral("Consultando…")
                                              : QStringLiteral("Consultar endereço no Google Maps"));
}

void LocationDetailsPageModel::showMap() {
    if (_mapShown || !mapOffered() || !bodyShown()) return;
    _mapShown = true;
    _changes.publish();
}

QCoro::Task<void> LocationDetailsPageModel::loadConfig(Self self, std::shared_ptr<network::ApiClient> api) {
    try {
        if (!api) throw std::runtime_error("no session client");
        QCoro::Task<bool> asked = requestChatMapGoogle(std::move(api));
        const bool google = co_await std::move(asked);
        // The page may have been destroyed or the session replaced during the wait, so self is
        // tested before it is used and a late answer is dropped.
        if (self && self->current()) self->_google = google;
    } catch (const std::exception& error) {
        qCInfo(locationDetailsLog) << "map configuration failed:" << error.what();
        if (self && self->current()) self->_notice = texts::providerUnavailable;
    }
    if (!self) co_return;
    // Loading ends even when the answer was dropped or the request failed; otherwise the map offer
    // would stay hidden.
    self->_loading = false;
    self->_changes.publish();
}

void LocationDetailsPageModel::lookup() {
    // One lookup runs at a time; a second call during it returns before touching the notice.
    if (!current() || _lookingUp || !_google) return;
    _lookingUp = true;
    _notice.reset();
    _changes.publish();
    runLookup(Self(this), _src.api ? _src.api() : nullptr);
}

QCoro::Task<void> LocationDetailsPageModel::runLookup(Self self, std::shared_ptr<network::ApiClient> api) {
    const auto isCurrent = [self] { return self && self->current(); };
    try {
        if (!api) throw std::runtime_error("no session client");
        // A QCoro task runs at once up to its first suspension, so the page that called lookup is
        // still alive when its point is read here. The request also receives the check, so it can
        // ask whether the page is still current.
        QCoro::Task<std::optional<QString>> asked = requestChatMapAddress(std::move(api), isCurrent, self->_point);
        std::optional<QString> address = co_await std::move(asked);
        if (isCurrent()) {
            if (address) {
                self->_address = std::move(address);
            } else {
                // An empty answer is a normal result with its own notice, distinct from a failed
                // request.
                self->_notice = texts::noAddress;
            }
        }
    } catch (const std::exception& error) {
        qCInfo(locationDetailsLog) << "address lookup failed:" << error.what();
        if (isCurrent()) self->_notice = texts::lookupFailed;
    }
    if (!self) co_return;
    self->_lookingUp = false;
    self->_changes.publish();
}

void LocationDetailsPageModel::openMap() {
    bool opened = false;
    try {
        const QUrl url(_point.mapUrl(_google), QUrl::StrictMode);
        // An invalid address stops here before the launcher is called. That case, an empty source,
        // a refusal and an exception all leave opened false and end in the same notice.
        opened = url.isValid() && _src.openUrl && _src.openUrl(url);
    } catch (const std::exception& error) {
        qCInfo(locationDetailsLog) << "opening the map failed:" << error.what();
    }
    if (opened) return;
    _notice = texts::openFailed;
    _changes.publish();
}

}  // namespace trivalo::conversations
