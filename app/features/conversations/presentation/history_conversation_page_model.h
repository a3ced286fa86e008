#pragma once

#include "core/async/clock.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/navigation/navigator.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/chat/chat_page_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// One row of the retained chat's timeline, newest first.
struct HistoryMessageRow {
    QString id;
    bool own = false;
    bool continuation = false;
    QString dayLabel;  // empty: the previous row is on the same day
    QString senderName;
    bool forwarded = false;
    QString quote;
    QString text;
    bool deleted = false;
    QStringList attachments;  // file names
    QStringList reactions;    // "emoji count"
    bool edited = false;
    QString time;
    QString status;       // the own message's mark ("pending", "sent", …), else empty
    QString outboxState;  // the outbox record's state behind the message, else empty
    // live locations: a live-location message's conversation, sender and times (ISO-8601), shown
    // as its card; empty for every other message.
    QString liveConversationId;
    QString liveSenderId;
    QString liveCreatedAt;
    QString liveExpiresAt;
    QString liveStoppedAt;
    QString pointContent;  // a shared point's message text, drawn as its card; else empty

    friend bool operator==(const HistoryMessageRow&, const HistoryMessageRow&) = default;
};

// The chat pane of the home for one conversation over the open local history. While a session
// restores (or the home runs without a session) it shows the conversation from the history merged
// with the outbox, searchable, and queues typed text into the outbox; once the live session takes
// over it hands the pane to the live chat page. Everything it shows is bound to one history
// controller, one history identity and one conversation: a change of any of the three starts it
// afresh, and every read or send that comes back after the binding moved is dropped.
class HistoryConversationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home for the selected conversation")
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(Timeline timeline READ timeline NOTIFY timelineChanged)
    Q_PROPERTY(trivalo::models::IdListModel* messages READ messages CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool isDirect READ isDirect CONSTANT)
    Q_PROPERTY(bool callsEnabled READ callsEnabled CONSTANT)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(bool hasOlderPage READ hasOlderPage NOTIFY hasOlderPageChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    Q_PROPERTY(QString composerText READ composerText NOTIFY composerTextChanged)
    Q_PROPERTY(bool composerEnabled READ composerEnabled NOTIFY composerEnabledChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(trivalo::conversations::ChatPageModel* liveChat READ liveChat NOTIFY liveChatChanged)

public:
    // Nothing: an empty pane. LiveChat: the live chat page. Retained: this view's own screen.
    // Background: retained, but the app is not in the foreground, so nothing is shown.
    enum class Mode { Nothing, LiveChat, Retained, Background };
    Q_ENUM(Mode)
    // Retry: nothing shown and the last read failed. Blank: nothing read yet. Empty: an empty
    // conversation. NotFound: the search matches nothing. List: the rows.
    enum class Timeline { Retry, Blank, Empty, NotFound, List };
    Q_ENUM(Timeline)

    // What the page reads. The host calls refresh() whenever the session state, the history's
    // state or the outbox changes.
    struct Sources {
        std::function<bool()> localHistoryEnabled;
        std::function<auth::AuthState()> auth;
        std::function<LocalHistoryViewState()> history;
        // The history controller the app has now: the page's binding names it.
        std::function<const QObject*()> historyController;
        // A page of the conversation's messages, newest first.
        std::function<QCoro::Task<LocalHistoryPage<ChatMessage>>(QString conversationId,
                                                                 std::optional<QString> pageToken)>
            readMessages;
        std::function<LocalOutboxView()> outbox;
        std::function<const QObject*()> outboxController;
        // `sentDraft`: the composer's text as sent, whose stored draft leaves with the commit.
        std::function<QCoro::Task<ChatMessage>(QString conversationId, QString text, QString sentDraft)> enqueue;
        std::function<void(const QString& text)> showNotice;
        // The drafts of the history's owner as they stand now (the store is made afresh per owner),
        // and the key this page keeps its draft under.
        std::function<std::shared_ptr<ConversationDrafts>()> drafts;
        std::function<QString(const auth::StoredAuthenticatedSession& identity, const QString& conversationId)>
            draftKey;
        platform::AppLifecycle* lifecycle = nullptr;
        async::Clock* clock = nullptr;
        // The live chat page of the conversation, made when the live session takes the pane over.
        // `routeIsCurrent` tells whether the pane's route is the navigator's current one, `route`
        // which route that is (none until the pane is placed on one).
        std::function<std::unique_ptr<ChatPageModel>(ChatPageParameters parameters, std::function<bool()> routeIsCurrent,
                                                     std::function<std::optional<navigation::Route>()> route)>
            makeLiveChat;
    };

    HistoryConversationPageModel(Conversation conversation, bool signedOut, Sources sources, QObject* parent = nullptr);
    ~HistoryConversationPageModel() override;

    void refresh();
    // The pane's own route, when it has one (the new-conversation chat); without it the pane
    // counts as on the current route.
    void setRouteCheck(std::function<bool()> isCurrent) { _routeIsCurrent = std::move(isCurrent); }
    // The pane's place: `route` of `navigator`, current while on top.
    void setRoute(QPointer<navigation::Navigator> navigator, navigation::Route route);

    Mode mode() const;
    Timeline timeline() const;
    models::IdListModel* messages() const;
    const std::vector<HistoryMessageRow>& rows() const;
    QString title() const;
    QString subtitle() const;
    bool isDirect() const { return !_conversation.isGroup(); }
    // The calls need a live session: in this view they are always shown disabled.
    bool callsEnabled() const { return false; }
    bool searchOpen() const { return _bound && _bound->search.has_value(); }
    bool hasOlderPage() const { return _bound && _bound->nextPageToken.has_value(); }
    bool reading() const { return _bound && _bound->reading; }
    QString composerText() const { return _bound ? _bound->composerText : QString(); }
    bool composerEnabled() const;
    bool sending() const { return _bound && _bound->sending; }
    // The live chat while the pane shows it, else none.
    ChatPageModel* liveChat() const { return _liveChat; }

    Q_INVOKABLE void setComposerText(const QString& text);
    Q_INVOKABLE void send();
    Q_INVOKABLE void readMore();
    Q_INVOKABLE void retryRead();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void closeSearch();

signals:
    void modeChanged();
    void timelineChanged();
    void titleChanged();
    void subtitleChanged();
    void searchOpenChanged();
    void hasOlderPageChanged();
    void readingChanged();
    void composerTextChanged();
    void composerEnabledChanged();
    void sendingChanged();
    void liveChatChanged();
    // The live chat's back action.
    void liveChatCloseRequested();

private:
    struct BoundKey {
        const QObject* controller = nullptr;
        auth::StoredAuthenticatedSession identity;
        friend bool operator==(const BoundKey&, const BoundKey&) = default;
    };
    // The state of one binding (controller, identity, conversation).
    struct Bound {
        BoundKey key;
        LocalHistoryViewState carried;
        bool retained = false;
        std::shared_ptr<ConversationDrafts> drafts;
        std::unique_ptr<QObject> draftsListening;  // its end stops the store's notifications
        QString draftKey;
        QString composerText;
        QList<ChatMessage> messages;  // newest first
        std::optional<QString> nextPageToken;
        std::optional<std::int64_t> readRevision;
        bool holding = false;
        bool reading = false;
        bool readFailed = false;
        std::optional<QString> search;
        bool sending = false;
        bool foreground = true;
    };
    struct Outcome;

    bool current(std::int64_t revision) const;
    bool bindingHolds(const BoundKey& key, const QObject* outboxController) const;
    bool matchesOutbox(const LocalOutboxView& view) const;
    bool listsConversation(const LocalHistoryViewState& state) const;
    void bind(BoundKey key, const LocalHistoryViewState& state, bool retained);
    void update(const LocalHistoryViewState& state, bool retained);
    void onLifecycle(platform::AppLifecycleState state);
    void attachDrafts();
    void onDraftChanged(const QString& conversationId);
    QString draftText() const;
    void read(bool more);
    void dropMessages();
    QList<ChatMessage> shownMessages() const;
    void publish();
    void followLiveChat();

    static QCoro::Task<void> runRead(QPointer<HistoryConversationPageModel> self, std::uint64_t counter,
                                     std::int64_t revision, bool more, std::optional<QString> token);
    static QCoro::Task<void> runSend(QPointer<HistoryConversationPageModel> self, BoundKey key,
                                     const QObject* outboxController, QString text, QString remembered);

    Conversation _conversation;
    bool _signedOut;
    Sources _src;
    std::optional<Bound> _bound;
    // Raised by every read and every reset, over all bindings: a read that comes back under
    // another counter is stale.
    std::uint64_t _readCounter = 0;
    std::unique_ptr<models::IdListModelOf<HistoryMessageRow>> _rows;
    // A child of this model; let go of with deleteLater, so a page still drawn from it while the
    // pane changes never reads a deleted model.
    QPointer<ChatPageModel> _liveChat;
    std::function<bool()> _routeIsCurrent;
    std::optional<navigation::Route> _route;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
