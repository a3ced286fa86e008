#pragma once

#include "core/async/clock.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/application/starred_messages.h"
#include "features/conversations/domain/chat_message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace trivalo::conversations {

// One starred message as its row shows it.
struct StarredMessageRow {
    QString id;  // the message's identity: its client id, else its server id
    QString content;
    QString sender;
    QString time;  // hour and minute in local time
};

// The conversation's message list as the page sees it.
struct StarredMessagesSnapshot {
    enum class Kind { loading, failed, loaded };
    Kind kind = Kind::loading;
    QString failure;
    // The controller's own list (shared, never copied), so the page can tell it is unchanged.
    std::shared_ptr<const QList<ChatMessage>> messages;
    bool hasOlder = false;
    bool lastLoadFailed = false;
    // Who the list comes from.
    const QObject* controller = nullptr;
};

// The starred messages of one conversation: the messages loaded so far that the store holds as
// starred, oldest first, with a row to load older pages while some starred ones may still be in
// them. Choosing a row answers its identity so the chat can bring it into view.
class StarredMessagesPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(Extra extraRow READ extraRow NOTIFY extraRowChanged)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)

public:
    enum class Body {
        RetryStars,   // the store's read failed: a button reads it again
        Unavailable,  // the store is locked
        Spinner,      // the store or the message list is still loading
        Failure,      // the message list failed: its text
        List,
        Empty,
    };
    Q_ENUM(Body)
    enum class Extra { None, Reload, Older };
    Q_ENUM(Extra)

    struct Sources {
        QString conversationId;
        std::function<std::shared_ptr<StarredMessages>()> stars;
        std::function<StarredMessagesSnapshot()> messages;
        // The conversation's local attachment messages; only asked when the local history is not
        // in use (the history already holds them otherwise).
        std::function<QList<ChatMessage>()> localAttachments;
        std::function<void()> load;
        std::function<void()> older;
        // The page closes with this identity.
        std::function<void(const QString& identity)> choose;
        std::function<void()> leave;
        // Times are shown in this zone, the system's unless a test says otherwise.
        async::Clock* clock = nullptr;
        QTimeZone zone = QTimeZone::systemTimeZone();
        bool use24Hours = true;
    };

    explicit StarredMessagesPageModel(Sources sources, QObject* parent = nullptr);
    ~StarredMessagesPageModel() override;

    // Reads the store and the message list again; the opener calls it whenever either changes.
    void refresh();

    Body body() const { return _body; }
    QString failureText() const { return _failureText; }
    Extra extraRow() const { return _extra; }
    models::IdListModel* rows() const { return _rows.get(); }
    const std::vector<StarredMessageRow>& rowItems() const { return _rows->items(); }

    Q_INVOKABLE void retryStars();
    // The extra row: reload after a failure, else the next older page.
    Q_INVOKABLE void activateExtraRow();
    Q_INVOKABLE void choose(const QString& identity);
    Q_INVOKABLE void back();

    // Keeps what the opener observes the inputs with for as long as the page model lives.
    void hold(std::shared_ptr<void> held) { _held.push_back(std::move(held)); }

signals:
    void bodyChanged();
    void failureTextChanged();
    void extraRowChanged();

private:
    void followStore(const std::shared_ptr<StarredMessages>& stars);
    void dropMissingAfterFrame(const StarredMessagesSnapshot& built, const QList<ChatMessage>& collected);
    QString timeOf(const ChatMessage& message) const;

    Sources _src;
    std::shared_ptr<StarredMessages> _stars;
    std::unique_ptr<QObject> _storeListening;
    std::unique_ptr<models::IdListModelOf<StarredMessageRow>> _rows;
    Body _body = Body::Spinner;
    QString _failureText;
    Extra _extra = Extra::None;
    std::vector<std::shared_ptr<void>> _held;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
