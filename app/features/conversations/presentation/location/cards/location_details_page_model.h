#pragma once

#include "core/models/property_changes.h"
#include "core/network/api_client.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/conversations/domain/chat_map_point.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The details page of a shared point: its name and coordinates, the outside web map, on request
// the point on the embedded map, and with a Google-backed server the address the server looks up.
// It belongs to the session it was opened in (or, over retained history, to that history's
// owner): once that changes it shows only that the session has ended, and every answer that
// arrives after the change, or after the page closed, changes nothing.
class LocationDetailsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by a location card")
    Q_PROPERTY(bool bodyShown READ bodyShown NOTIFY bodyShownChanged)
    Q_PROPERTY(QString pointContent READ pointContent CONSTANT)
    Q_PROPERTY(QString placeName READ placeName CONSTANT)
    Q_PROPERTY(QString coordinates READ coordinates CONSTANT)
    Q_PROPERTY(bool retained READ retained CONSTANT)
    Q_PROPERTY(bool google READ google NOTIFY googleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool lookingUp READ lookingUp NOTIFY lookingUpChanged)
    Q_PROPERTY(bool mapShown READ mapShown NOTIFY mapShownChanged)
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString openMapText READ openMapText NOTIFY openMapTextChanged)
    Q_PROPERTY(bool mapOffered READ mapOffered NOTIFY mapOfferedChanged)
    Q_PROPERTY(bool lookupOffered READ lookupOffered NOTIFY lookupOfferedChanged)
    Q_PROPERTY(QString lookupText READ lookupText NOTIFY lookupTextChanged)

public:
    // What the page reaches outside itself. Left empty, a source answers "no".
    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        // The signed-in session now.
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> identity;
        Fn<bool()> useApiServices;
        // The open session's authenticated client, null without a session.
        Fn<std::shared_ptr<network::ApiClient>()> api;
        // Whose retained history the app may show now.
        Fn<std::optional<auth::StoredAuthenticatedSession>()> historyOwner;
        // Opens an outside address; false (or a throw) when nothing was opened.
        Fn<bool(const QUrl&)> openUrl;
    };

    LocationDetailsPageModel(ChatMapPoint point, bool retained, Sources sources, QObject* parent = nullptr);
    ~LocationDetailsPageModel() override;

    // The session or the history owner may have changed: the page looks again.
    void refresh();
    // Keeps `held` (a subscription feeding refresh) for as long as the page lives.
    void hold(std::shared_ptr<void> held) { _held.push_back(std::move(held)); }

    bool bodyShown() const;
    QString pointContent() const { return _point.content(); }
    QString placeName() const { return _point.placeName().value_or(QString()); }
    QString coordinates() const { return _point.label(); }
    bool retained() const { return _retained; }
    bool google() const { return _google; }
    bool loading() const { return _loading; }
    bool lookingUp() const { return _lookingUp; }
    bool mapShown() const { return _mapShown; }
    QString address() const { return _address.value_or(QString()); }
    QString notice() const;
    QString openMapText() const;
    bool mapOffered() const { return !_mapShown && !_google && !_loading && !_retained; }
    bool lookupOffered() const { return _google && !_address; }
    QString lookupText() const;

    Q_INVOKABLE void showMap();
    Q_INVOKABLE void lookup();
    Q_INVOKABLE void openMap();

signals:
    void bodyShownChanged();
    void googleChanged();
    void loadingChanged();
    void lookingUpChanged();
    void mapShownChanged();
    void addressChanged();
    void noticeChanged();
    void openMapTextChanged();
    void mapOfferedChanged();
    void lookupOfferedChanged();
    void lookupTextChanged();

private:
    using Self = QPointer<LocationDetailsPageModel>;

    std::optional<auth::AuthenticatedSessionIdentity> identity() const;
    bool current() const;
    static QCoro::Task<void> loadConfig(Self self, std::shared_ptr<network::ApiClient> api);
    static QCoro::Task<void> runLookup(Self self, std::shared_ptr<network::ApiClient> api);

    ChatMapPoint _point;
    bool _retained = false;
    Sources _src;
    std::optional<auth::AuthenticatedSessionIdentity> _sessionAtStart;
    std::optional<auth::StoredAuthenticatedSession> _retainedSession;
    bool _google = false;
    bool _loading = false;
    bool _lookingUp = false;
    bool _mapShown = false;
    std::optional<QString> _address;
    std::optional<QString> _notice;
    std::vector<std::shared_ptr<void>> _held;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
