#pragma once

#include "core/models/id_list_model.h"
#include "core/session/auth_state.h"
#include "features/calls/application/call_history_controller.h"
#include "features/calls/domain/call_history.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::calls {

// ---- how one history item reads -------------------------------------------------------------

// The small arrows and marks of a history row, drawn by the tab's own glyph.
enum class CallHistoryGlyph { received, made, missed };
QString toName(CallHistoryGlyph glyph);  // "received", "made", "missed"

// The colour a status line takes.
enum class CallHistoryTone { normal, error, success, muted, primary };
QString toName(CallHistoryTone tone);  // "normal", "error", "success", "muted", "primary"

struct CallStatusPresentation {
    QString statusText;
    QString directionText;
    CallHistoryGlyph directionIcon = CallHistoryGlyph::received;
    // Missed, whichever side the user was on.
    bool missed = false;

    // In the active interface language.
    static CallStatusPresentation from(const CallHistoryItem& item);
};

// The one the call was with, as the user's conversations know them.
struct CallHistoryContact {
    QString name;
    std::optional<QString> avatarUrl;
};

// The unlisted peer first, then every direct conversation of the user that holds the peer (a later
// one wins). None when nobody is known.
std::optional<CallHistoryContact> callHistoryContact(
    const QString& peerUserId, const QString& currentUserId, const QList<conversations::Conversation>& conversations,
    const std::optional<conversations::Contact>& unlistedPeer);

// What the call-back button depends on.
struct CallBackConditions {
    bool usesApiServices = false;
    bool hasCallController = false;
    // The current call controller holds no call and runs no operation.
    bool callIdle = false;
    // The peer's block status, none when the lifecycle state does not know it.
    std::optional<conversations::DirectConnectionAvailability> blockStatus;
};
bool isCallBackEnabled(const CallBackConditions& conditions);

// Whether a list at `offset` of `maxExtent` is close enough to its end to ask for the next page.
bool isNearHistoryEnd(double maxExtent, double offset);
// Whether the state may ask for the next page at all (loaded, a cursor, nothing running).
bool canLoadMoreHistory(const CallHistoryState& state);

// The items shown: with the missed filter only the incoming missed calls.
QList<CallHistoryItem> shownHistoryItems(const QList<CallHistoryItem>& items, bool missedOnly);

// ---- the rows -------------------------------------------------------------------------------

struct CallHistoryRowView {
    QString callId;
    QString peerUserId;
    DirectCallKind kind = DirectCallKind::voice;
    // The plain row's title ("Contacto") and the panorama row's name.
    QString title;
    QString name;
    QString avatarUrl;
    QString statusText;
    QString directionText;
    QString directionIcon;
    QString kindText;
    QString kindIcon;  // "video" or "phone"
    bool missed = false;
    QString plainTone;
    QString statusIcon;
    QString statusTone;
    QString plainTime;
    QString panoramaTime;
    QString recallIcon;
    QString recallTone;
    QString recallTooltip;
    bool recallEnabled = false;

    friend bool operator==(const CallHistoryRowView&, const CallHistoryRowView&) = default;
};

// What the page reads, all in one go.
struct CallsPageInputs {
    // A session is open and its history is there; false while signed out.
    bool signedIn = false;
    CallHistoryState history;
    std::optional<auth::AuthenticatedSessionIdentity> session;
    QString currentUserId;
    // Empty while the conversation list is not loaded.
    QList<conversations::Conversation> conversations;
    std::function<std::optional<conversations::Contact>(const QString& userId)> unlistedDirectPeer;
    bool usesApiServices = false;
    bool hasCallController = false;
    bool callIdle = false;
    std::map<QString, conversations::DirectConnectionAvailability> blockStatuses;
};

// Where the page's inputs come from and where its actions go.
class CallsPageSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallsPageSources() override = default;

    virtual CallsPageInputs inputs() const = 0;
    virtual void loadInitial() = 0;
    virtual void refresh() = 0;
    virtual void loadMore() = 0;
    virtual void startCall(const QString& peerUserId, DirectCallKind kind) = 0;

signals:
    void changed();
};

// The app's sources over the process scope (the session's history, conversations and block
// statuses while a session is open).
std::unique_ptr<CallsPageSources> makeCallsPageSources(state::ProviderContainer& process, QObject* parent = nullptr);

// The page's fixed texts in the interface language.
class CallsPageTexts {
    Q_GADGET
    QML_VALUE_TYPE(callsPageTexts)
    Q_PROPERTY(QString all MEMBER all CONSTANT)
    Q_PROPERTY(QString missed MEMBER missed CONSTANT)
    Q_PROPERTY(QString refreshError MEMBER refreshError CONSTANT)
    Q_PROPERTY(QString loadMoreError MEMBER loadMoreError CONSTANT)
    Q_PROPERTY(QString noMissed MEMBER noMissed CONSTANT)
    Q_PROPERTY(QString loadMoreCalls MEMBER loadMoreCalls CONSTANT)
    Q_PROPERTY(QString avatarPlaceholder MEMBER avatarPlaceholder CONSTANT)
    Q_PROPERTY(QString initialError MEMBER initialError CONSTANT)
    Q_PROPERTY(QString initialErrorHint MEMBER initialErrorHint CONSTANT)
    Q_PROPERTY(QString retry MEMBER retry CONSTANT)
    Q_PROPERTY(QString emptyTitle MEMBER emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage CONSTANT)
    Q_PROPERTY(QString signedOut MEMBER signedOut CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)
public:
    QString all;
    QString missed;
    QString refreshError;
    QString loadMoreError;
    QString noMissed;
    QString loadMoreCalls;
    QString avatarPlaceholder;
    QString initialError;
    QString initialErrorHint;
    QString retry;
    QString emptyTitle;
    QString emptyMessage;
    QString signedOut;
    QString refresh;

    static CallsPageTexts current();
    friend bool operator==(const CallsPageTexts&, const CallsPageTexts&) = default;
};

// The Calls tab: the user's finished calls, a missed filter, the next page near the end, the
// reload and the call-back buttons. The page only lays out what this says.
class CallsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "signed-out", "loading", "failed" or "loaded".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(bool panorama READ panorama WRITE setPanorama NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool missedOnly READ missedOnly NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool hasRefreshError READ hasRefreshError NOTIFY changed)
    Q_PROPERTY(bool hasLoadMoreError READ hasLoadMoreError NOTIFY changed)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)
    Q_PROPERTY(bool showsNoMissed READ showsNoMissed NOTIFY changed)
    Q_PROPERTY(bool showsLoadMoreButton READ showsLoadMoreButton NOTIFY changed)
    Q_PROPERTY(trivalo::calls::CallsPageTexts texts READ texts NOTIFY changed)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)

public:
    // QML's instances follow the app's process scope given to setSharedContainer (signed out
    // without one) on callScreenClock().
    explicit CallsPageModel(QObject* parent = nullptr);
    CallsPageModel(std::unique_ptr<CallsPageSources> sources, async::Clock& clock, QObject* parent = nullptr);
    ~CallsPageModel() override;

    static void setSharedContainer(state::ProviderContainer* container);
    static state::ProviderContainer* sharedContainer();

    void classBegin() override {}
    // The first page is asked for after the first frame.
    void componentComplete() override;

    QString view() const;
    bool panorama() const { return _panorama; }
    void setPanorama(bool panorama);
    QString title() const;
    bool missedOnly() const { return _missedOnly; }
    bool refreshing() const { return _inputs.history.isRefreshing; }
    bool loadingMore() const { return _inputs.history.isLoadingMore; }
    bool hasRefreshError() const { return static_cast<bool>(_inputs.history.refreshError); }
    bool hasLoadMoreError() const { return static_cast<bool>(_inputs.history.loadMoreError); }
    bool showsEmpty() const;
    bool showsNoMissed() const;
    bool showsLoadMoreButton() const;
    CallsPageTexts texts() const { return _texts; }
    models::IdListModel* rows() const;
    const std::vector<CallHistoryRowView>& rowViews() const;

    Q_INVOKABLE void chooseFilter(bool missedOnly);
    Q_INVOKABLE void loadInitial();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // The list moved (or was dragged): asks for the next page when close to the end.
    Q_INVOKABLE void scrolled(double maxExtent, double offset);
    Q_INVOKABLE void callBack(const QString& callId);

signals:
    void changed();
    // The list goes back to its top (a new session's history).
    void jumpToTopRequested();

private:
    void update();
    void schedule(std::function<void()> step);
    std::vector<CallHistoryRowView> buildRows() const;

    std::unique_ptr<CallsPageSources> _sources;
    async::Clock& _clock;
    CallsPageInputs _inputs;
    CallsPageTexts _texts;
    bool _panorama = false;
    bool _missedOnly = false;
    bool _started = false;
    std::optional<std::optional<auth::AuthenticatedSessionIdentity>> _lastSession;
    models::IdListModelOf<CallHistoryRowView>* _rows = nullptr;
    std::vector<std::unique_ptr<async::Timer>> _pending;
};

}  // namespace trivalo::calls
