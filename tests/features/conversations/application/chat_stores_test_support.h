#pragma once

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/chat_store_history.h"
#include "trivalo_local_history/history_exception.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <vector>

namespace trivalo::conversations::testing {

template <class T>
QCoro::Task<T> awaitFuture(async::Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        T value = co_await future;
        co_return value;
    }
}

// A local history whose every store call waits until the test answers it, in call order.
class ScriptedStoreHistory final : public ChatStoreHistory {
public:
    struct Call {
        QString what;  // "read drafts", "write c1=abc", "read stars", "star m1", "unstar m1", "clear g"
        Owner owner;
        async::Completer<void> answer;
    };

    // A call still waiting when the test ends would keep its caller suspended for good: it fails the
    // way a history whose worker went away would, and its callers run to their end.
    ~ScriptedStoreHistory() override {
        while (!waiting.empty()) {
            answer(QStringLiteral("worker_unavailable"));
            async::drainMicrotasks();
        }
    }

    View view() const override { return _view; }
    void show(View next) {
        _view = std::move(next);
        emit viewChanged();
    }

    QCoro::Task<std::map<QString, QString>> readConversationDrafts(Owner owner) override {
        return readDrafts(this, owner);
    }
    QCoro::Task<void> writeConversationDraft(Owner owner, QString conversationId, QString text) override {
        return awaitFuture(push(QStringLiteral("write ") + conversationId + u'=' + text, owner));
    }
    QCoro::Task<std::vector<history::StarReference>> readStars(Owner owner) override { return readStarList(this, owner); }
    QCoro::Task<void> setStar(Owner owner, history::StarReference star, bool starred) override {
        if (starred) stored.push_back(star);
        return awaitFuture(push((starred ? QStringLiteral("star ") : QStringLiteral("unstar ")) +
                                    (star.messageId.isEmpty() ? star.clientId : star.messageId),
                                owner));
    }
    QCoro::Task<void> clearStars(Owner owner, QString conversationId) override {
        return awaitFuture(push(QStringLiteral("clear ") + conversationId, owner));
    }

    // The calls made so far, oldest first, answered or not.
    QStringList made;
    std::deque<Call> waiting;
    // What the next answered "read drafts" / "read stars" gives.
    std::map<QString, QString> drafts;
    std::vector<history::StarReference> stars;
    // What "star" calls were asked for (the test decides what the history then holds).
    std::vector<history::StarReference> stored;

    // Answers the oldest waiting call; with `code` it fails with a history error of that code.
    QString answer(std::optional<QString> code = std::nullopt) {
        Call call = std::move(waiting.front());
        waiting.pop_front();
        if (code) {
            call.answer.completeError(std::make_exception_ptr(history::HistoryException(*code)));
        } else {
            call.answer.complete();
        }
        return call.what;
    }
    QStringList pendingCalls() const {
        QStringList calls;
        for (const Call& call : waiting) calls.append(call.what);
        return calls;
    }

private:
    async::Future<void> push(QString what, const Owner& owner) {
        made.append(what);
        waiting.push_back({std::move(what), owner, {}});
        return waiting.back().answer.future();
    }
    static QCoro::Task<std::map<QString, QString>> readDrafts(ScriptedStoreHistory* self, Owner owner) {
        const async::Future<void> answered = self->push(QStringLiteral("read drafts"), owner);
        co_await answered;
        std::map<QString, QString> copy = self->drafts;  // co_return moves what it is given
        co_return copy;
    }
    static QCoro::Task<std::vector<history::StarReference>> readStarList(ScriptedStoreHistory* self, Owner owner) {
        const async::Future<void> answered = self->push(QStringLiteral("read stars"), owner);
        co_await answered;
        std::vector<history::StarReference> copy = self->stars;
        co_return copy;
    }

    View _view;
};

}  // namespace trivalo::conversations::testing
