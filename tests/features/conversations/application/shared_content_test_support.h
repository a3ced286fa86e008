/*
 * Builds shared content items and pages for tests, and stands in for the remote repository with
 * one whose answers the test gives by hand. A fetch logs itself, parks on a completer and resumes
 * once the test completes that completer by index, counted from 0 in the order of the fetches.
 * Pages can thus be answered late or out of order, and the log shows how fetches and session calls
 * interleaved.
 */
#pragma once

#include "core/async/completer.h"
#include "features/conversations/data/shared_content_remote_source.h"
#include "features/conversations/domain/shared_content.h"

#include <QStringList>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

inline const QString sharedChatId = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");

inline SharedContentItem sharedItem(const QString& id, const QString& mimeType = QStringLiteral("image/png")) {
    SharedContentItem value;
    value.attachmentId = id;
    value.messageId = QStringLiteral("m-") + id;
    value.mimeType = mimeType;
    // The kind follows the MIME prefix: image/png gives media, application/pdf gives document.
    value.kind = mimeType.startsWith(QStringLiteral("image/")) || mimeType.startsWith(QStringLiteral("video/")) ||
                         mimeType.startsWith(QStringLiteral("audio/"))
                     ? SharedContentKind::media
                     : SharedContentKind::document;
    return value;
}

inline SharedContentPage sharedPage(QStringList ids, std::optional<QString> next, bool hasMore) {
    SharedContentPage value;
    // Items made from bare ids take the default type, so the whole page is media; mixed pages need
    // sharedPageOf.
    for (const QString& id : ids) value.items.append(sharedItem(id));
    value.nextCursor = std::move(next);
    value.hasMore = hasMore;
    return value;
}

inline SharedContentPage sharedPageOf(QList<SharedContentItem> items, std::optional<QString> next, bool hasMore) {
    SharedContentPage value;
    value.items = std::move(items);
    value.nextCursor = std::move(next);
    value.hasMore = hasMore;
    return value;
}

// Holds every page until the test answers it; records what was asked and the session calls.
class HeldRepository final : public SharedContentRepository {
public:
    std::vector<std::string> calls;

    void activateSession(const auth::AuthenticatedSessionIdentity& identity) override {
        calls.push_back("activate " + identity.userId.toStdString());
    }
    void clearSession() override { calls.push_back("clear"); }
    QCoro::Task<SharedContentPage> fetchPage(QString conversationId, SharedContentFilter filter,
                                             std::optional<QString> after) override {
        calls.push_back("fetch " + toWire(filter).toStdString() + " after " +
                        after.value_or(QStringLiteral("-")).toStdString());
        _held.emplace_back();
        const async::Future<SharedContentPage> answer = _held.back().future();
        co_return co_await answer;
    }

    std::size_t asked() const { return _held.size(); }
    bool isAnswered(std::size_t index) const { return _held.at(index).isCompleted(); }
    // An index no fetch has reached yet throws std::out_of_range, so asked() must exceed it first.
    void answer(std::size_t index, SharedContentPage value) { _held.at(index).complete(std::move(value)); }
    void fail(std::size_t index) {
        _held.at(index).completeError(std::make_exception_ptr(SharedContentSessionChangedException()));
    }
    // Ends the fetches still waiting, with an error; those already answered are left alone.
    void failUnanswered() {
        for (auto& held : _held) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    // A deque keeps existing completers in place while new ones are added at the back.
    std::deque<async::Completer<SharedContentPage>> _held;
};

}  // namespace trivalo::conversations::testing
