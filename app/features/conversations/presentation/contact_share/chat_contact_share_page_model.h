#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/contacts/data/contact_directory.h"
#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One row of the share page: a contact or a conversation, keyed "share-row-" + its id.
struct ShareRow {
    QString key;
    QString id;
    QString title;
    QString subtitle;
    QString avatarUrl;
    bool group = false;
    bool selected = false;
    friend bool operator==(const ShareRow&, const ShareRow&) = default;
};

// The conversation list as the page watches it.
struct ShareConversations {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    // Whether a list is there to show (a reload keeps the last one).
    bool hasValue = false;
    QList<Conversation> list;
};

// The dialog that shows what will be sent and sends it. Its client id is made once, when it
// opens, so a retry after a failure is the same message to the server, never a second card.
class ShareContactReviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the contact share page opens its review")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString publicName READ publicName CONSTANT)
    Q_PROPERTY(QString cardText READ cardText NOTIFY cardTextChanged)
    Q_PROPERTY(QString targetText READ targetText NOTIFY targetTextChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(QString sendText READ sendText NOTIFY sendTextChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY cancelTextChanged)

public:
    using SendAction = std::function<QCoro::Task<void>(QString clientId)>;

    ShareContactReviewModel(contacts::ShareableContact contact, QString targetTitle, SendAction send,
                            QString clientId, QObject* parent = nullptr);
    ~ShareContactReviewModel() override;

    // Completes true after a confirmed send, false when cancelled.
    async::Future<bool> result() const { return _result.future(); }
    const QString& clientId() const { return _clientId; }

    QString title() const;
    QString publicName() const { return _contact.publicName; }
    QString cardText() const;
    QString targetText() const;
    bool sending() const { return _sending; }
    bool failed() const { return _failed; }
    QString failureText() const;
    QString sendText() const;
    QString cancelText() const;

    Q_INVOKABLE void send();
    // "Cancelar" and a back request: refused while a send runs.
    Q_INVOKABLE void cancel();

signals:
    void titleChanged();
    void cardTextChanged();
    void targetTextChanged();
    void sendingChanged();
    void failedChanged();
    void failureTextChanged();
    void sendTextChanged();
    void cancelTextChanged();

private:
    static QCoro::Task<void> run(QPointer<ShareContactReviewModel> self);

    contacts::ShareableContact _contact;
    QString _targetTitle;
    SendAction _send;
    QString _clientId;
    bool _sending = false;
    bool _failed = false;
    async::Completer<bool> _result;
    models::PropertyChanges _changes{*this};
};

// The page that sends a contact card: from a chat (the conversation is fixed, the user picks one
// of the saved contacts) or from a contact (the contact is fixed, the user picks the
// conversation). It is pinned to the session it opened in: once that session or the opener's own
// test is no longer current it only says "Esta sessão terminou." and every late answer is dropped.
class ChatContactSharePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened through openChatContactSharePage")
    Q_PROPERTY(bool choosingContact READ choosingContact CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY bodyTextChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY searchHintChanged)
    Q_PROPERTY(QString closeSearchText READ closeSearchText NOTIFY closeSearchTextChanged)
    Q_PROPERTY(bool showRecent READ showRecent NOTIFY showRecentChanged)
    Q_PROPERTY(QString contactsSegmentText READ contactsSegmentText NOTIFY contactsSegmentTextChanged)
    Q_PROPERTY(QString recentSegmentText READ recentSegmentText NOTIFY recentSegmentTextChanged)
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY progressShownChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(QString loadRetryText READ loadRetryText NOTIFY loadRetryTextChanged)
    Q_PROPERTY(bool conversationsRetryShown READ conversationsRetryShown NOTIFY conversationsRetryShownChanged)
    Q_PROPERTY(QString conversationsRetryText READ conversationsRetryText NOTIFY conversationsRetryTextChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY reviewEnabledChanged)
    Q_PROPERTY(QString reviewButtonText READ reviewButtonText NOTIFY reviewButtonTextChanged)
    Q_PROPERTY(trivalo::conversations::ShareContactReviewModel* review READ review NOTIFY reviewChanged)

public:
    // Ended: the session or the opener moved on. NotSaved: the fixed contact is not among the
    // saved ones. List: the switch, the rows and the button.
    enum class Body { Ended, NotSaved, List };
    Q_ENUM(Body)

    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        // The directory the page opened with is still the session's (and still the one provided).
        Fn<bool()> directoryCurrent;
        Fn<QCoro::Task<contacts::ShareablePage>(std::optional<QString> cursor)> listShareable;
        Fn<ShareConversations()> conversations;
        // Starts the list again after it failed.
        Fn<void()> reloadConversations;
        // The signed-in user (the own notes conversation and the recent contacts read it).
        Fn<std::optional<QString>()> userId;
        Fn<QCoro::Task<void>(Conversation conversation, QString clientId, std::function<bool()> isCurrent,
                             QString contactId)>
            shareContact;
        // The page's route is the navigator's top one; none counts as on top.
        Fn<bool()> routeIsCurrent;
        // Closes the page with its result.
        Fn<void(bool shared)> finish;
        // A fresh UUID v4 per review; tests give fixed ones.
        Fn<QString()> newClientId;
    };

    // Exactly one of `conversation` and `contactId` is given. Starts loading at once.
    ChatContactSharePageModel(std::optional<Conversation> conversation, std::optional<QString> contactId,
                              std::function<bool()> isCurrent, Sources sources, QObject* parent = nullptr);
    ~ChatContactSharePageModel() override;

    // Something the page watches changed (the conversation list, the session).
    void refresh();

    bool current() const;
    bool choosingContact() const { return _conversation.has_value(); }
    Body body() const;
    QString bodyText() const;
    QString title() const;
    bool searchOpen() const { return _searchOpen; }
    QString searchHint() const;
    QString closeSearchText() const;
    bool showRecent() const { return _showRecent; }
    QString contactsSegmentText() const;
    QString recentSegmentText() const;
    bool loading() const { return _loading; }
    bool progressShown() const;
    bool loadFailed() const { return _loadFailed; }
    QString loadRetryText() const;
    bool conversationsRetryShown() const;
    QString conversationsRetryText() const;
    QString emptyText() const;
    models::IdListModel* rows() const;
    const std::vector<ShareRow>& rowItems() const;
    bool reviewEnabled() const;
    QString reviewButtonText() const;
    ShareContactReviewModel* review() const { return _review.get(); }
    const std::optional<QString>& selectedId() const { return _selectedId; }
    const QString& query() const { return _query; }
    QList<contacts::ShareableContact> loadedContacts() const;

    // The rules the rows follow.
    static bool matches(const contacts::ShareableContact& contact, const QString& query);
    static QList<contacts::ShareableContact> recent(const QList<Conversation>& conversations,
                                                   const QList<contacts::ShareableContact>& contacts,
                                                   const std::optional<QString>& userId);

    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void retryConversations();
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void setShowRecent(bool recent);
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void openReview();

signals:
    void bodyChanged();
    void bodyTextChanged();
    void titleChanged();
    void searchOpenChanged();
    void searchHintChanged();
    void closeSearchTextChanged();
    void showRecentChanged();
    void contactsSegmentTextChanged();
    void recentSegmentTextChanged();
    void progressShownChanged();
    void loadFailedChanged();
    void loadRetryTextChanged();
    void conversationsRetryShownChanged();
    void conversationsRetryTextChanged();
    void emptyTextChanged();
    void reviewEnabledChanged();
    void reviewButtonTextChanged();
    void reviewChanged();

private:
    using Self = QPointer<ChatContactSharePageModel>;

    void load();
    static QCoro::Task<void> runLoad(Self self, std::uint64_t generation);
    static QCoro::Task<void> runReview(Self self, contacts::ShareableContact contact, Conversation conversation);
    static QCoro::Task<void> sendCard(Self self, Conversation conversation, QString contactId, QString clientId);
    bool watchesConversations() const { return !choosingContact() || _showRecent; }
    ShareConversations watchedConversations() const;
    QString chatTitle(const Conversation& conversation) const;
    std::optional<contacts::ShareableContact> contactToSend() const;
    std::optional<Conversation> receivingConversation() const;
    std::vector<ShareRow> buildRows() const;
    void publish();

    std::optional<Conversation> _conversation;
    std::optional<QString> _contactId;
    std::function<bool()> _isCurrent;
    Sources _src;

    // Contacts by id in the order they first arrived.
    QList<contacts::ShareableContact> _contacts;
    std::optional<QString> _nextCursor;
    QString _query;
    bool _searchOpen = false;
    bool _showRecent = false;
    std::optional<QString> _selectedId;
    bool _loading = true;
    bool _loadFailed = false;
    std::uint64_t _loadGeneration = 0;
    std::unique_ptr<models::IdListModelOf<ShareRow>> _rows;
    std::unique_ptr<ShareContactReviewModel> _review;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
