#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/attachments/media_export_controllers.h"
#include "features/conversations/application/attachments/received_media_handler.h"
#include "features/conversations/domain/attachment.h"

#include <QSet>
#include <QString>

#include <deque>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

namespace trivalo::conversations::testing {

inline Attachment attachmentOf(QString id, AttachmentKind kind, QString mimeType, QString fileName,
                               std::int64_t size = 1024) {
    Attachment attachment;
    attachment.id = std::move(id);
    attachment.kind = kind;
    attachment.status = AttachmentStatus::attached;
    attachment.mimeType = std::move(mimeType);
    attachment.fileName = std::move(fileName);
    attachment.size = size;
    return attachment;
}

inline Attachment photo(QString id) {
    return attachmentOf(std::move(id), AttachmentKind::image, QStringLiteral("image/jpeg"), QStringLiteral("beach.jpg"));
}

inline Attachment video(QString id) {
    return attachmentOf(std::move(id), AttachmentKind::video, QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"));
}

// An export service whose answers the test gives: at once (`answer`) or later, one held save at a
// time (`hold`, then `finish`). Like the real services, it asks `stillAllowed` right before the
// copy and answers discarded when the save is no longer wanted.
template <class Result>
class ScriptedExporter final : public MediaExporter<Result> {
public:
    using Answer = std::variant<Result, std::exception_ptr>;

    std::optional<Answer> answer = Result::saved;
    bool hold = false;
    std::vector<Attachment> calls;
    int copies = 0;

    QCoro::Task<Result> save(Attachment attachment, StillAllowed stillAllowed) override {
        calls.push_back(attachment);
        if (hold) {
            _held.emplace_back();
            return settle(this, _held.back().future(), std::move(stillAllowed));
        }
        return settle(this, async::Future<Answer>::ready(*answer), std::move(stillAllowed));
    }

    int heldCount() const { return static_cast<int>(_held.size()); }
    void finish(Answer outcome) {
        auto next = _held.front();
        _held.pop_front();
        next.complete(std::move(outcome));
    }

private:
    static QCoro::Task<Result> settle(ScriptedExporter* self, async::Future<Answer> outcome, StillAllowed stillAllowed) {
        const Answer answered = co_await outcome;
        if (const auto* error = std::get_if<std::exception_ptr>(&answered)) {
            std::rethrow_exception(*error);
        }
        if (stillAllowed && !stillAllowed()) {
            co_return Result::discarded;
        }
        if (std::get<Result>(answered) == Result::saved) {
            ++self->copies;
        }
        co_return std::get<Result>(answered);
    }

    std::deque<async::Completer<Answer>> _held;
};

// The download manager: files the test marks as cached, automatic starts that end at once or when
// the test lets them (`holdDownloads`, then `finishDownload`).
class FakeDownloads final : public ReceivedMediaDownloads {
public:
    QSet<QString> cached;
    bool holdDownloads = false;
    std::vector<QString> starts;

    QCoro::Task<void> ensureAvailable(Attachment attachment) override {
        starts.push_back(attachment.id);
        if (!holdDownloads) {
            return wait(async::Future<void>::ready());
        }
        _held.emplace_back();
        return wait(_held.back().future());
    }
    bool hasCachedFile(const QString& attachmentId) const override { return cached.contains(attachmentId); }

    // Ends the oldest held download, with its file when `arrived`.
    void finishDownload(const QString& attachmentId, bool arrived) {
        if (arrived) {
            cached.insert(attachmentId);
        }
        auto next = _held.front();
        _held.pop_front();
        next.complete();
        emit changed();
    }
    void fileArrived(const QString& attachmentId) {
        cached.insert(attachmentId);
        emit changed();
    }
    int heldCount() const { return static_cast<int>(_held.size()); }

private:
    static QCoro::Task<void> wait(async::Future<void> done) { co_await done; }
    std::deque<async::Completer<void>> _held;
};

}  // namespace trivalo::conversations::testing
