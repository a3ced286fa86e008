#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/network/api_client.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/presentation/location/live/live_location_environment.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class ChatMessage;

// One live-location message as a participant sees it: inline in the chat (the card's bubble) or
// as its own page. It reads the sender's latest position from the server every 12 s while it is
// shown, the app is in the foreground, the share runs and, inline, the user revealed it (the
// sender's own running share reveals itself) and its route is on top: a card under its open page
// does not read, the page does. The share ends here when it expires, the server says it is over,
// or (page, sender only) a confirmed stop ends it; `ended` never turns back.
//
// Every event that makes running work obsolete (leaving the foreground, selection mode, retained
// history, the end) raises a generation; a read or stop started under another generation, another
// session, in the background or after the view went changes nothing.
//
// QML sets the inputs, then calls appear() once they are all set (the card in Component.onCompleted);
// a later change of the message, `interactive` or `retained` counts as new parameters.
class LiveLocationDetailsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(trivalo::conversations::LiveLocationEnvironment* environment READ environment WRITE setEnvironment
                   NOTIFY environmentChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(QString senderId READ senderId WRITE setSenderId NOTIFY senderIdChanged)
    // ISO-8601 texts; "" for a stop time the message does not have.
    Q_PROPERTY(QString createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QString expiresAt READ expiresAt WRITE setExpiresAt NOTIFY expiresAtChanged)
    Q_PROPERTY(QString stoppedAt READ stoppedAt WRITE setStoppedAt NOTIFY stoppedAtChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(bool retained READ retained WRITE setRetained NOTIFY retainedChanged)
    Q_PROPERTY(bool inlineView READ inlineView WRITE setInlineView NOTIFY inlineViewChanged)

    // ---- both forms ----
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool ended READ ended NOTIFY endedChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // ---- the card's bubble ----
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString openLabel READ openLabel CONSTANT)
    Q_PROPERTY(QString pointContent READ pointContent NOTIFY pointContentChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    // ---- the page ----
    Q_PROPERTY(int pageBody READ pageBody NOTIFY pageBodyChanged)
    Q_PROPERTY(QString positionContent READ positionContent NOTIFY positionContentChanged)
    Q_PROPERTY(QString positionLabel READ positionLabel NOTIFY positionLabelChanged)
    Q_PROPERTY(bool mapShown READ mapShown NOTIFY mapShownChanged)
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY progressShownChanged)
    Q_PROPERTY(QString updatedLine READ updatedLine NOTIFY updatedLineChanged)
    Q_PROPERTY(bool revealNoticeShown READ revealNoticeShown NOTIFY revealNoticeShownChanged)
    Q_PROPERTY(QString revealNotice READ revealNotice NOTIFY revealNoticeChanged)
    Q_PROPERTY(bool openInShown READ openInShown NOTIFY openInShownChanged)
    Q_PROPERTY(QString openInLabel READ openInLabel NOTIFY openInLabelChanged)
    Q_PROPERTY(bool stopShown READ stopShown NOTIFY stopShownChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY stoppingChanged)
    Q_PROPERTY(bool stopQuestionOpen READ stopQuestionOpen NOTIFY stopQuestionOpenChanged)
    Q_PROPERTY(QString lastPositionHeading READ lastPositionHeading CONSTANT)
    Q_PROPERTY(QString stopQuestion READ stopQuestion CONSTANT)
    Q_PROPERTY(QString stopExplanation READ stopExplanation CONSTANT)

public:
    // What the page shows: only the session's end, only the share's end, or the running share.
    enum PageBody { SessionEnded = 0, ShareEnded = 1, Running = 2 };
    Q_ENUM(PageBody)

    static constexpr std::chrono::milliseconds pollInterval{12000};

    explicit LiveLocationDetailsModel(QObject* parent = nullptr);
    ~LiveLocationDetailsModel() override;

    LiveLocationEnvironment* environment() const { return _env.data(); }
    void setEnvironment(LiveLocationEnvironment* environment);
    QString messageId() const { return _message.messageId; }
    void setMessageId(const QString& id);
    QString conversationId() const { return _message.conversationId; }
    void setConversationId(const QString& id);
    QString senderId() const { return _message.senderId; }
    void setSenderId(const QString& id);
    QString createdAt() const;
    void setCreatedAt(const QString& iso);
    QString expiresAt() const;
    void setExpiresAt(const QString& iso);
    QString stoppedAt() const;
    void setStoppedAt(const QString& iso);
    bool interactive() const { return _interactive; }
    void setInteractive(bool interactive);
    bool retained() const { return _retained; }
    void setRetained(bool retained);
    bool inlineView() const { return _inline; }
    void setInlineView(bool inlineView);

    // The whole message at once (one change of parameters).
    void setMessage(const LiveLocationMessage& message);
    const LiveLocationMessage& message() const { return _message; }
    // The page's own route check; the card asks the chat's route.
    void setRouteCheck(std::function<bool()> routeIsCurrent);
    // The zone whose time of day the texts show (the computer's by default).
    void setTimeZone(const QTimeZone& zone);

    bool active() const;
    bool ended() const { return _ended; }
    bool loading() const { return _loading; }
    bool foreground() const { return _foreground; }
    QString notice() const { return _notice.value_or(QString()); }
    bool revealedHere() const { return _revealed; }
    const std::optional<ChatMapPoint>& position() const { return _position; }
    const std::optional<QDateTime>& updatedAt() const { return _updatedAt; }
    const QDateTime& expiry() const { return _expiry; }
    bool pollTimerRunning() const { return _pollTimer && _pollTimer->isActive(); }

    QString title() const;
    QString subtitle() const;
    QString status() const;
    QString openLabel() const;
    QString pointContent() const;
    // The bubble may show the map: revealed while active.
    bool revealed() const { return _revealed && active(); }

    int pageBody() const;
    QString positionContent() const { return _position ? _position->content() : QString(); }
    QString positionLabel() const { return _position ? _position->label() : QString(); }
    bool mapShown() const { return _revealed && _position.has_value(); }
    bool progressShown() const { return _loading && !_position; }
    QString updatedLine() const;
    bool revealNoticeShown() const;
    QString revealNotice() const;
    bool openInShown() const;
    QString openInLabel() const;
    bool stopShown() const;
    bool stopping() const { return _stopping; }
    bool stopQuestionOpen() const { return _stopAnswer.has_value(); }
    QString lastPositionHeading() const;
    QString stopQuestion() const;
    QString stopExplanation() const;

    // The view is on screen with all its inputs set: reads the session, the expiry and the app's
    // state, and after the first frame reveals the sender's own share and starts reading.
    Q_INVOKABLE void appear();
    // Card: the user revealed the map (while active).
    Q_INVOKABLE void reveal();
    // Card: pushes the page form (while active).
    Q_INVOKABLE void open();
    // Page: "Mostrar no mapa".
    Q_INVOKABLE void revealMap();
    // Page: "Atualizar posição".
    Q_INVOKABLE void refresh();
    // Page: opens the position on the outside map the configuration names.
    Q_INVOKABLE void openInMaps();
    // Page, sender only: asks, then ends the share through this device's sender.
    Q_INVOKABLE void stop();
    // The stop question's answer ("Encerrar" true; "Cancelar" and closing false).
    Q_INVOKABLE void answerStop(bool stop);

signals:
    void environmentChanged();
    void messageIdChanged();
    void conversationIdChanged();
    void senderIdChanged();
    void createdAtChanged();
    void expiresAtChanged();
    void stoppedAtChanged();
    void interactiveChanged();
    void retainedChanged();
    void inlineViewChanged();
    void activeChanged();
    void endedChanged();
    void loadingChanged();
    void foregroundChanged();
    void noticeChanged();
    void titleChanged();
    void subtitleChanged();
    void statusChanged();
    void pointContentChanged();
    void revealedChanged();
    void pageBodyChanged();
    void positionContentChanged();
    void positionLabelChanged();
    void mapShownChanged();
    void progressShownChanged();
    void updatedLineChanged();
    void revealNoticeShownChanged();
    void revealNoticeChanged();
    void openInShownChanged();
    void openInLabelChanged();
    void stopShownChanged();
    void stoppingChanged();
    void stopQuestionOpenChanged();

private:
    using Self = QPointer<LiveLocationDetailsModel>;

    QDateTime now() const;
    bool sessionMatches() const;
    bool current(std::uint64_t generation) const;
    bool routeOnTop() const;
    bool isSender() const;
    QString timeOfDay(const QDateTime& at) const;
    QString untilText() const;
    std::optional<ChatMapConfigState> mapConfig() const;

    void afterFirstFrame();
    void resume();
    void armExpiry();
    void end();
    void read();
    void tick();
    void lifecycleChanged(platform::AppLifecycleState state);
    // The parameters changed from `wasInteractive` and `wasRetained` to the ones held now.
    void parametersChanged(bool wasInteractive, bool wasRetained);
    void hide();
    void restart();
    void publish();
    void followConfig();
    // What an answer of the position read says; throws a format error for anything else.
    void applyAnswer(const network::Json& answer);
    void readFailed(std::exception_ptr error);

    static QCoro::Task<void> runRead(Self self, std::uint64_t generation, std::shared_ptr<network::ApiClient> client,
                                     QString messageId);
    static QCoro::Task<void> runStop(Self self, std::uint64_t generation);

    QPointer<LiveLocationEnvironment> _env;
    QMetaObject::Connection _envConnection;
    QMetaObject::Connection _lifecycleConnection;
    LiveLocationMessage _message;
    bool _interactive = true;
    bool _retained = false;
    bool _inline = true;
    std::function<bool()> _routeCheck;
    QTimeZone _zone = QTimeZone::systemTimeZone();

    bool _created = false;
    bool _shown = false;
    std::optional<auth::AuthenticatedSessionIdentity> _sessionAtStart;
    std::optional<ChatMapPoint> _position;
    std::optional<QDateTime> _updatedAt;
    QDateTime _expiry;
    std::unique_ptr<async::Timer> _pollTimer;
    std::unique_ptr<async::Timer> _expiryTimer;
    std::uint64_t _generation = 0;
    bool _foreground = true;
    bool _loading = false;
    bool _revealed = false;
    bool _stopping = false;
    bool _ended = false;
    std::optional<QString> _notice;
    std::optional<async::Completer<bool>> _stopAnswer;
    bool _holdsConfig = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
