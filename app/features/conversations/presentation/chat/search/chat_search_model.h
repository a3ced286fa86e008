#pragma once

#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/search/in_chat_search.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

// Where the messages controller's own paging stands: its history generation and, while it
// reports older messages, the cursor of its next older page.
struct InChatSearchCursor {
    std::int64_t generation = 0;
    std::optional<QString> cursor;
};

// One older page as the search reads it: the conversation's messages (oldest first, none deleted
// or hidden) and the cursor of the next older page, none at the start of the history.
struct InChatSearchPage {
    QList<ChatMessage> messages;
    std::optional<QString> next;
};

// The chat page's search: the InChatSearch state, the operations the header and the bar run on
// it (typing, Enter, the arrows, the older scan, bringing a result into view) and the bar's
// values. Everything of the page comes in as Hooks, so tests drive it on FakeClock without one.
class ChatSearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    // The bar under the header: the search is open with a query that is not blank.
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool olderFailed READ olderFailed NOTIFY olderFailedChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool olderOffered READ olderOffered NOTIFY olderOfferedChanged)
    Q_PROPERTY(QString olderText READ olderText NOTIFY olderTextChanged)
    Q_PROPERTY(bool olderEnabled READ olderEnabled NOTIFY olderEnabledChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY counterTextChanged)
    Q_PROPERTY(bool stepsEnabled READ stepsEnabled NOTIFY stepsEnabledChanged)

public:
    struct Hooks {
        template <class F>
        using Fn = std::function<F>;
        Fn<bool()> mounted;
        // The page's messages controller now, and where its paging stands (none: nothing older).
        Fn<QObject*()> controller;
        Fn<std::optional<InChatSearchCursor>(QObject* controller)> cursor;
        Fn<QCoro::Task<InChatSearchPage>(QObject* controller, QString cursor, std::int64_t generation)> readPage;
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        Fn<QString()> conversationId;
        // The page's matching rule for the query as it is now.
        Fn<bool(const ChatMessage& message, const QString& query)> matches;
        // A build of the page, which presents the list again through present().
        Fn<void()> rebuild;
        // Brings the result (a search identity) into view, highlighted, while `stillCurrent` holds.
        Fn<void(QString searchIdentity, std::function<bool()> stillCurrent)> scrollTo;
        // Stops the jumps under way (a new query, a close, a reveal).
        Fn<void()> stopJumps;
    };

    static constexpr int kOlderPagesPerRequest = 10;

    explicit ChatSearchModel(Hooks hooks, QObject* parent = nullptr);
    ~ChatSearchModel() override;

    const InChatSearch& state() const { return _search; }
    std::int64_t generation() const { return _generation; }
    // The messages the search last ran over (empty while closed).
    const QList<ChatMessage>& scope() const { return _scope; }

    bool open() const { return _search.isOpen(); }
    bool controlsVisible() const { return _search.isOpen() && _search.hasQuery(); }
    bool olderFailed() const { return controlsVisible() && _search.olderFailed(); }
    QString errorText() const;
    bool olderOffered() const { return controlsVisible() && _search.olderCursor().has_value(); }
    QString olderText() const;
    bool olderEnabled() const { return olderOffered() && !_search.searchingOlder(); }
    QString counterText() const;
    bool stepsEnabled() const { return controlsVisible() && _search.total() > 0; }
    // Open with a query: the list neither follows the newest message nor pages by itself.
    bool active() const { return controlsVisible(); }
    // The query every shown text marks, none when nothing is marked.
    std::optional<QString> markQuery() const;
    // The current result is an older match: the list shows it first.
    bool olderFirst() const { return _search.isOpen() && _search.selectedOlder() != nullptr; }

    // ---- the page's operations ----
    // Both rebuild the page; the field takes the focus as it appears.
    void openSearch();
    void closeSearch();
    // Closes without a build (the session changed and the page rebuilds anyway).
    void reset();
    // The field's text changed: the results follow, the list does not move.
    void edit(const QString& text);
    // Enter: the next result, else the older scan when older pages remain.
    void submit();
    // Every build: the displayed messages with the search applied.
    QList<ChatMessage> present(const QList<ChatMessage>& displayed);

    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void searchOlder();

    QCoro::Task<void> moveResult(int step);
    QCoro::Task<void> revealResult();
    QCoro::Task<void> scanOlder();

    void publish() { _changes.publish(); }

signals:
    void openChanged();
    void controlsVisibleChanged();
    void olderFailedChanged();
    void errorTextChanged();
    void olderOfferedChanged();
    void olderTextChanged();
    void olderEnabledChanged();
    void counterTextChanged();
    void stepsEnabledChanged();

private:
    using Self = QPointer<ChatSearchModel>;

    bool mounted() const { return !_hooks.mounted || _hooks.mounted(); }
    void raiseGeneration();
    void refreshSearch(const QList<ChatMessage>& messages);
    void rebuild();
    void run(QCoro::Task<void> task, const char* what);

    static QCoro::Task<void> runMove(Self self, int step);
    static QCoro::Task<void> runReveal(Self self);
    static QCoro::Task<void> runOlderScan(Self self);

    Hooks _hooks;
    InChatSearch _search;
    QList<ChatMessage> _scope;
    std::int64_t _generation = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
