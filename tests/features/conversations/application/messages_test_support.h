#pragma once

#include "core/async/completer.h"
#include "core/session/session_guard.h"
#include "features/conversations/application/messages_controller.h"
#include "support/fake_clock.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations::testing {

inline const QString me = QStringLiteral("me");
inline const QString peer = QStringLiteral("peer");
inline const QString chatId = QStringLiteral("c1");

inline Conversation directChat() {
    Conversation conversation;
    conversation.id = chatId;
    conversation.title = QStringLiteral("Peer");
    Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Me");
    Contact theirs;
    theirs.id = peer;
    theirs.name = QStringLiteral("Pat");
    conversation.members = {mine, theirs};
    return conversation;
}

struct Msg {
    QString id{};
    QString clientId{};
    QString sender = peer;
    int minute = 0;  // creation time: minutes after 2024-01-01T00:00Z
    LocalMessageStatus status = LocalMessageStatus::sent;
    QStringList deliveredTo{};
    QStringList readBy{};
    QString content = QStringLiteral("hi");
    QString conversation = chatId;

    ChatMessage make() const {
        ChatMessage::Fields f;
        f.id = id;
        f.clientId = clientId;
        f.conversationId = conversation;
        f.senderId = sender;
        f.content = content;
        // The minute sets the creation time, so messages that must sort in a known order need
        // different values.
        f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, minute);
        f.deliveredTo = deliveredTo;
        f.readBy = readBy;
        f.localStatus = status;
        return ChatMessage(f);
    }
};

inline QStringList idsOf(const QList<ChatMessage>& list) {
    QStringList ids;
    for (const ChatMessage& m : list) ids.append(m.id());
    return ids;
}

// The outcome of a task driven by the fake clock.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Gives the message of an Exception, "?" for another exception type, and an empty string when
    // there is no error.
    QString errorText() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const Exception& e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("?");
        }
        return {};
    }
};

template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    // Both callbacks hold the shared pointer, so the outcome stays valid even when the task
    // settles after the caller has dropped its own.
    auto outcome = std::make_shared<Outcome<T>>();
    async::toFuture(std::move(task)).then(
        [outcome](const T& value) {
            outcome->done = true;
            outcome->value = value;
        },
        [outcome](std::exception_ptr error) {
            outcome->done = true;
            outcome->error = error;
        });
    return outcome;
}

inline std::shared_ptr<Outcome<bool>> startVoid(QCoro::Task<void> task) {
    auto outcome = std::make_shared<Outcome<bool>>();
    async::toFuture(std::move(task)).then(
        [outcome] {
            outcome->done = true;
            // A void task has no result, so true marks success; after a failure the value stays
            // empty.
            outcome->value = true;
        },
        [outcome](std::exception_ptr error) {
            outcome->done = true;
            outcome->error = error;
        });
    return outcome;
}

// A gate a fake holds its answer behind until the test opens it.
class Gate {
public:
    bool closed = false;
    QCoro::Task<void> pass() {
        if (!closed) co_return;
        async::Completer<void> waiting;
        // open() completes the stored copy while this coroutine awaits the local one, so the two
        // must share their state.
        _waiting.push_back(waiting);
        co_await waiting.future();
    }
    void open() {
        closed = false;
        // The list is moved out before completing, because a resumed coroutine may call pass() on
        // a gate closed again and would then grow the vector being iterated.
        auto waiting = std::move(_waiting);
        _waiting.clear();
        for (auto& completer : waiting) completer.complete();
    }
    std::size_t waiting() const { return _waiting.size(); }

private:
    std::vector<async::Completer<void>> _waiting;
};

// The local history of one conversation, newest first, served in pages of 50 behind a gate.
class FakeHistory {
public:
    QList<ChatMessage> newestFirst;
    Gate gate;
    bool failing = false;
    int reads = 0;
    std::vector<std::optional<QString>> tokens;
    // Pages for in-chat search: the next token to answer, when set.
    std::optional<std::optional<QString>> forcedNextToken;

    // Counts down so that the newest comes first: fill(3) gives m2, m1, m0 at minutes 2, 1, 0.
    void fill(int count, const QString& sender = peer) {
        newestFirst.clear();
        for (int i = count - 1; i >= 0; --i) {
            newestFirst.append(Msg{QStringLiteral("m%1").arg(i), QStringLiteral("k%1").arg(i), sender, i}.make());
        }
    }

    QCoro::Task<LocalHistoryPage<ChatMessage>> read(std::optional<QString> token) {
        // Counted before the gate, so a read that is still held already shows in reads and tokens.
        ++reads;
        tokens.push_back(token);
        co_await gate.pass();
        // Checked after the gate, so a test can decide on failure while the read is waiting.
        if (failing) throw LocalHistorySessionException(QStringLiteral("worker_unavailable"));
        // A token is one letter and an offset: "o50" starts at index 50. No token starts at the
        // newest message.
        const int from = token ? token->mid(1).toInt() : 0;
        LocalHistoryPage<ChatMessage> page;
        for (int i = from; i < newestFirst.size() && i < from + 50; ++i) page.items.push_back(newestFirst[i]);
        // With 120 messages the pages start at 0, 50 and 100, and the last has 20 items and no
        // token. Exactly 50 messages give a single page, since 50 < 50 is false.
        if (from + 50 < newestFirst.size()) page.nextPageToken = QStringLiteral("o%1").arg(from + 50);
        // The outer optional says whether to override, the inner one is the answer, so an inner
        // nullopt forces the end of the history.
        if (forcedNextToken) page.nextPageToken = *forcedNextToken;
        co_return page;
    }
};

// Records every realtime emission of the controller.
struct Emissions {
    std::vector<QStringList> delivered;
    std::vector<QStringList> read;
    int typingStarts = 0;
    int typingStops = 0;
};

inline void bindEmissions(MessagesOperations& ops, Emissions& emissions) {
    // The callbacks keep a reference to emissions, which must therefore outlive any use of ops.
    // The conversation id is dropped.
    ops.confirmDelivered = [&emissions](QString, QStringList ids) { emissions.delivered.push_back(ids); };
    ops.markReadRemotely = [&emissions](QString, QStringList ids) { emissions.read.push_back(ids); };
}

}  // namespace trivalo::conversations::testing
