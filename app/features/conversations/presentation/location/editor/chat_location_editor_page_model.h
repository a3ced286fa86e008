#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/network/api_operations.h"
#include "core/platform/chat_location.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/live_location_shares.h"
#include "features/conversations/application/nearby_places.h"
#include "features/conversations/presentation/chat/structured/chat_structured_messages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One row of the nearby places as the section shows it.
struct NearbyPlaceRow {
    QString key;  // "nearby-place-" + the place's position in the last answer
    QString name;
    QString distance;

    friend bool operator==(const NearbyPlaceRow&, const NearbyPlaceRow&) = default;
};

// The page on which the user shares a place in a conversation: a point (the device's fix, a map
// tap, a nearby place or typed coordinates) goes to the chat as a point message, or a live share
// of the conversation is started or ended. The page itself sends nothing: the chat puts the point
// into the conversation and takes the live share's message.
//
// Every action checks that the page is still current (open, the chat still usable, the session it
// opened in still the signed-in one) before it starts and again after each wait; an answer that
// comes back after that, or after the user chose another point, is dropped without a word. The
// device's position, a live start and the nearby lookup each reveal something, so each asks a
// consent question first (`consentOpen`, answered through answerConsent).
class ChatLocationEditorPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the chat")
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY sessionEndedChanged)
    Q_PROPERTY(bool reviewing READ reviewing NOTIFY reviewingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString pointContent READ pointContent NOTIFY pointContentChanged)
    Q_PROPERTY(int mapRevision READ mapRevision NOTIFY mapRevisionChanged)
    Q_PROPERTY(bool mapPickable READ mapPickable NOTIFY mapPickableChanged)
    Q_PROPERTY(QString mapLabel READ mapLabel NOTIFY mapLabelChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool locating READ locating NOTIFY locatingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool startingLive READ startingLive NOTIFY startingLiveChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canLocate READ canLocate NOTIFY canLocateChanged)
    // The chooser's point row.
    Q_PROPERTY(QString pointTitle READ pointTitle NOTIFY pointTitleChanged)
    Q_PROPERTY(QString pointSubtitle READ pointSubtitle NOTIFY pointSubtitleChanged)
    // The chooser's live row and its duration chips.
    Q_PROPERTY(bool sharing READ sharing NOTIFY sharingChanged)
    Q_PROPERTY(QString liveTitle READ liveTitle NOTIFY liveTitleChanged)
    Q_PROPERTY(QString liveSubtitle READ liveSubtitle NOTIFY liveSubtitleChanged)
    Q_PROPERTY(int durationMinutes READ durationMinutes NOTIFY durationMinutesChanged)
    // The review view.
    Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY reviewTitleChanged)
    Q_PROPERTY(QString reviewLabel READ reviewLabel NOTIFY reviewLabelChanged)
    Q_PROPERTY(QString reviewTarget READ reviewTarget NOTIFY reviewTargetChanged)
    // The consent question waiting for an answer.
    Q_PROPERTY(bool consentOpen READ consentOpen NOTIFY consentOpenChanged)
    Q_PROPERTY(QString consentTitle READ consentTitle NOTIFY consentTitleChanged)
    Q_PROPERTY(QString consentText READ consentText NOTIFY consentTextChanged)
    Q_PROPERTY(QString consentConfirm READ consentConfirm NOTIFY consentConfirmChanged)
    // The nearby places.
    Q_PROPERTY(trivalo::models::IdListModel* places READ places CONSTANT)
    Q_PROPERTY(bool placesKnown READ placesKnown NOTIFY placesKnownChanged)
    Q_PROPERTY(QString nearbyMessage READ nearbyMessage NOTIFY nearbyMessageChanged)
    Q_PROPERTY(QString nearbyEmptyText READ nearbyEmptyText NOTIFY nearbyEmptyTextChanged)
    Q_PROPERTY(bool querying READ querying NOTIFY queryingChanged)
    Q_PROPERTY(QString nearbyButtonText READ nearbyButtonText NOTIFY nearbyButtonTextChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(QString filterText READ filterText NOTIFY filterTextChanged)

public:
    struct Sources {
        // The conversation, the chat's still-usable test, the point send and the live hand-over.
        ChatLocationEditorInput input;
        platform::ChatLocationOperations location;
        // The session the page opened in; none when the app runs without the server.
        std::optional<auth::AuthenticatedSessionIdentity> session;
        std::function<std::optional<auth::AuthenticatedSessionIdentity>()> currentSession;
        // The open session's live sender, or null.
        std::function<LiveLocationSharing*()> sharing;
        // The lookup of the places around a point; `isCurrent` is the request's validity check.
        std::function<QCoro::Task<std::vector<NearbyPlace>>(ChatMapPoint point, network::IsCurrent isCurrent)> nearby;
        // Closes the page; the back action (which the route's guard may refuse).
        std::function<void()> close;
        std::function<void()> leave;
        // A new UUID v4; empty: QUuid's.
        std::function<QString()> newClientId;
    };

    explicit ChatLocationEditorPageModel(Sources sources, QObject* parent = nullptr);
    ~ChatLocationEditorPageModel() override;

    bool sessionEnded() const;
    bool reviewing() const { return _review && _point.has_value(); }
    QString title() const;
    QString pointContent() const { return _point ? _point->content() : QString(); }
    int mapRevision() const { return _mapRevision; }
    bool mapPickable() const { return !reviewing() && !busy(); }
    QString mapLabel() const;
    QString message() const;
    bool locating() const { return _locating; }
    bool sending() const { return _sending; }
    bool startingLive() const { return _startingLive; }
    bool busy() const { return _sending || _startingLive; }
    bool canLocate() const { return !busy() && !_locating; }
    QString pointTitle() const;
    QString pointSubtitle() const;
    bool sharing() const { return share().has_value(); }
    QString liveTitle() const;
    QString liveSubtitle() const;
    int durationMinutes() const { return _durationMinutes; }
    QString reviewTitle() const;
    QString reviewLabel() const { return _point ? _point->label() : QString(); }
    QString reviewTarget() const;
    bool consentOpen() const { return _consent.has_value(); }
    QString consentTitle() const { return _consent ? _consent->title : QString(); }
    QString consentText() const { return _consent ? _consent->text : QString(); }
    QString consentConfirm() const { return _consent ? _consent->confirm : QString(); }
    models::IdListModel* places() const;
    const std::vector<NearbyPlaceRow>& placeRows() const;
    bool placesKnown() const { return _places.has_value(); }
    QString nearbyMessage() const;
    QString nearbyEmptyText() const;
    bool querying() const { return _querying; }
    QString nearbyButtonText() const;
    bool searchOpen() const { return _searchOpen; }
    QString filterText() const { return _filterText; }
    // The back action may leave the page (not while a point is being sent).
    bool canLeave() const { return !_sending; }

    const std::optional<QString>& pointClientId() const { return _pointClientId; }
    const std::optional<QString>& liveClientId() const { return _liveClientId; }

    // The centre button: a device fix without review.
    Q_INVOKABLE void locate();
    // The point row: a device fix that goes to review, or the review of the chosen point.
    Q_INVOKABLE void choosePoint();
    // The live row: starts a share, or ends the running one.
    Q_INVOKABLE void toggleLive();
    Q_INVOKABLE void chooseDuration(int minutes);
    // A point picked on the map, or typed in the coordinates dialog (both as message texts).
    Q_INVOKABLE void pick(const QString& pointContent);
    Q_INVOKABLE void chooseTyped(const QString& pointContent);
    Q_INVOKABLE void choosePlace(const QString& key);
    Q_INVOKABLE void send();
    Q_INVOKABLE void changePoint();
    // "Cancelar" in the review view; the bar's back button.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void back();
    Q_INVOKABLE void answerConsent(bool yes);
    Q_INVOKABLE void lookupNearby();
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void setFilter(const QString& text);

    // The signed-in session or the live shares changed.
    void refresh();
    // The page has closed: nothing it started counts from now on.
    void dispose();

signals:
    void sessionEndedChanged();
    void reviewingChanged();
    void titleChanged();
    void pointContentChanged();
    void mapRevisionChanged();
    void mapPickableChanged();
    void mapLabelChanged();
    void messageChanged();
    void locatingChanged();
    void sendingChanged();
    void startingLiveChanged();
    void busyChanged();
    void canLocateChanged();
    void pointTitleChanged();
    void pointSubtitleChanged();
    void sharingChanged();
    void liveTitleChanged();
    void liveSubtitleChanged();
    void durationMinutesChanged();
    void reviewTitleChanged();
    void reviewLabelChanged();
    void reviewTargetChanged();
    void consentOpenChanged();
    void consentTitleChanged();
    void consentTextChanged();
    void consentConfirmChanged();
    void placesKnownChanged();
    void nearbyMessageChanged();
    void nearbyEmptyTextChanged();
    void queryingChanged();
    void nearbyButtonTextChanged();
    void searchOpenChanged();
    void filterTextChanged();
    // After the filter opened: the list should bring the nearby heading into view.
    void nearbyHeadingRequested();

private:
    using Self = QPointer<ChatLocationEditorPageModel>;
    struct Consent {
        QString title;
        QString text;
        QString confirm;
        async::Completer<bool> answer;
    };

    static QCoro::Task<bool> ask(Self self, QString title, QString text, QString confirm);
    static QCoro::Task<void> runLocate(Self self, bool review);
    static QCoro::Task<void> runSend(Self self);
    static QCoro::Task<void> runLiveStart(Self self);
    static QCoro::Task<void> runStop(Self self);
    static QCoro::Task<void> runNearby(Self self);

    bool current() const;
    std::optional<LiveLocationShare> share() const;
    void select(const ChatMapPoint& point, bool gps, std::optional<QString> name, bool review);
    void cancelDeviceFix();
    void resetNearby();
    void showPlaces();
    QString newClientId() const;
    void publish();

    Sources _sources;
    bool _disposed = false;
    bool _ended = false;
    std::optional<ChatMapPoint> _point;
    std::optional<QString> _placeName;
    bool _fromDevice = false;
    bool _review = false;
    QString _message;
    int _durationMinutes = 60;
    std::optional<QString> _pointClientId;
    std::optional<QString> _liveClientId;
    std::function<void()> _cancelLiveStart;
    bool _locating = false;
    bool _sending = false;
    bool _startingLive = false;
    std::uint64_t _locateGeneration = 0;
    int _mapRevision = 0;
    std::optional<Consent> _consent;
    // Nearby places.
    std::optional<std::vector<NearbyPlace>> _places;
    QString _nearbyMessage;
    bool _querying = false;
    std::uint64_t _nearbyGeneration = 0;
    QString _filterText;
    bool _searchOpen = false;
    std::unique_ptr<models::IdListModelOf<NearbyPlaceRow>> _placeRows;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
