/*
 * Builds fixed test data for a direct chat and runs a conversation page against sources that a
 * test controls. The page's sources are lambdas over one PageHarness, so a changed field is what
 * the page gets the next time it asks. Message reads and enqueues are parked as completers in
 * arrival order, and a test decides when they finish. Message and outbox builders share the same
 * ids and clock base, so records and history copies can be matched on purpose.
 */
#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/presentation/history_conversation_page_model.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <deque>
#include <memory>

namespace trivalo::conversations::testing {

using auth::AuthState;
using auth::StoredAuthenticatedSession;
using history::OutboxRecord;
using history::OutboxState;

inline const QString me = QStringLiteral("user-me");
inline const QString peer = QStringLiteral("user-peer");
inline const QString chatId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
inline const StoredAuthenticatedSession identity{me, 3};

// The number is padded to twelve digits: uuid(7) gives 00000000-0000-4000-8000-000000000007.
inline QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// Tests fill this aggregate by position, so reordering the fields would silently change what their
// values mean. With just an id it is an incoming message from the peer in the default chat.
struct Msg {
    QString id;
    QString sender = peer;
    QString content = QStringLiteral("olá");
    // The one part of createdAt that varies, so it alone decides chronological order. Keep it
    // within 0 to 59, as make() dereferences the resulting instant unchecked.
    int minute = 0;
    QString clientId{};
    bool hidden = false;
    QString conversation = chatId;

    ChatMessage make() const {
        ChatMessage::Fields f;
        f.id = id;
        f.clientId = clientId;
        f.conversationId = conversation;
        f.senderId = sender;
        f.content = content;
        f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, minute);
        if (hidden) f.hiddenForMeAt = *formatting::Instant::utc(2024, 1, 2);
        return ChatMessage(f);
    }
};

// An outbox record of `me` whose payload is the message as the outbox stores it.
inline OutboxRecord record(int n, const QString& content, int minute, OutboxState state = OutboxState::queued,
                           std::optional<QString> serverId = std::nullopt, const QString& conversation = chatId) {
    // The message id carries a "local:" prefix while the client id is the bare uuid. A history
    // copy built with clientId uuid(n) can therefore match record n although the ids differ.
    const ChatMessage payload =
        Msg{QStringLiteral("local:") + uuid(n), me, content, minute, uuid(n), false, conversation}.make();
    std::optional<history::VersionedPayload> confirmation;
    // The confirmation is the same message under its server id. It is not derived from the state,
    // so a confirmed record needs both arguments.
    if (serverId) confirmation = history::VersionedPayload(Msg{*serverId, me, content, minute, uuid(n), false, conversation}.make().toJson());
    return OutboxRecord(uuid(n), conversation, payload.createdAt().millisecondsSinceEpoch(),
                        history::VersionedPayload(payload.toJson()), state, confirmation);
}

inline Conversation directChat() {
    Conversation c;
    c.id = chatId;
    c.title = QStringLiteral("Ana");
    Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    Contact theirs;
    theirs.id = peer;
    theirs.name = QStringLiteral("Ana");
    c.members = {mine, theirs};
    return c;
}

// Everything the page reads, held as plain values the test moves; reads and enqueues wait until
// the test answers them.
struct PageHarness {
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // Reads environment, which must stay declared above it because members are initialised in
    // declaration order.
    std::shared_ptr<ConversationDrafts> drafts =
        std::make_shared<ConversationDrafts>(conversationDraftPrefix(environment, identity));
    // Two bare objects that differ by address alone; pointing controller at the other one makes
    // the page see a different history controller.
    QObject controllerA;
    QObject controllerB;
    QObject outboxController;

    bool enabled = true;
    AuthState auth = AuthState::initial();
    LocalHistoryViewState history;
    const QObject* controller = &controllerA;
    LocalOutboxView outbox{identity, true, {}};
    std::deque<async::Completer<LocalHistoryPage<ChatMessage>>> reads;
    // Tokens stay here after their read is answered, so index n is still the nth read. An empty
    // optional is a read without a token.
    std::vector<std::optional<QString>> readTokens;
    std::deque<async::Completer<ChatMessage>> enqueues;
    std::vector<QString> enqueued;
    // The composer text each send hands over, whose stored draft leaves with the commit.
    std::vector<QString> sentDrafts;
    std::vector<QString> notices;

    PageHarness() {
        history.identity = identity;
        history.localRevision = 1;
        history.conversations = {ConversationSummary::fromConversation(directChat())};
    }

    // Taking the future by value keeps it in the coroutine frame while the task is suspended.
    static QCoro::Task<LocalHistoryPage<ChatMessage>> awaitPage(async::Future<LocalHistoryPage<ChatMessage>> f) {
        co_return co_await f;
    }
    static QCoro::Task<ChatMessage> awaitMessage(async::Future<ChatMessage> f) { co_return co_await f; }

    // The lambdas capture this, and the clock and lifecycle are passed by address, so the harness
    // must outlive its pages and stay where it is.
    HistoryConversationPageModel::Sources sources() {
        HistoryConversationPageModel::Sources s;
        s.localHistoryEnabled = [this] { return enabled; };
        s.auth = [this] { return auth; };
        s.history = [this] { return history; };
        s.historyController = [this] { return controller; };
        s.readMessages = [this](QString, std::optional<QString> token) {
            readTokens.push_back(token);
            reads.emplace_back();
            return awaitPage(reads.back().future());
        };
        s.outbox = [this] { return outbox; };
        s.outboxController = [this] { return static_cast<const QObject*>(&outboxController); };
        s.enqueue = [this](QString, QString text, QString sentDraft) {
            enqueued.push_back(text);
            sentDrafts.push_back(sentDraft);
            enqueues.emplace_back();
            return awaitMessage(enqueues.back().future());
        };
        s.showNotice = [this](const QString& text) { notices.push_back(text); };
        s.drafts = [this] { return drafts; };
        s.draftKey = [this](const StoredAuthenticatedSession& owner, const QString& conversationId) {
            return localConversationDraftKey(environment, owner, conversationId);
        };
        s.lifecycle = &lifecycle;
        s.clock = &clock;
        return s;
    }

    std::unique_ptr<HistoryConversationPageModel> page(bool signedOut = false, Conversation c = directChat()) {
        return std::make_unique<HistoryConversationPageModel>(std::move(c), signedOut, sources());
    }

    // Answers the oldest waiting read.
    void answerRead(const QList<ChatMessage>& messages, std::optional<QString> next = std::nullopt) {
        // A read must already be waiting, since the front of an empty deque is undefined.
        LocalHistoryPage<ChatMessage> p;
        for (const ChatMessage& m : messages) p.items.push_back(m);
        p.nextPageToken = std::move(next);
        // The completer leaves the queue before it completes, so a follow-up read started by the
        // answer cannot be mistaken for the one being answered.
        auto c = reads.front();
        reads.pop_front();
        c.complete(std::move(p));
        clock.pump();
    }
};

inline QStringList shownIds(const HistoryConversationPageModel& page) {
    QStringList ids;
    for (const HistoryMessageRow& row : page.rows()) ids.append(row.id);
    return ids;
}

}  // namespace trivalo::conversations::testing
