#include "features/conversations/data/attachments/attachment_upload_queue.h"

#include "core/async/completer.h"

#include <QHash>
#include <QUrl>

#include <utility>

namespace trivalo::conversations {

using formatting::Json;

namespace {

// The last write of each key still pending, process-wide: two queues of one user (an old manager
// ending while the next starts) must not interleave their documents. The future only tells that the
// write is over, never whether it failed, so a refused write never holds up the next one.
struct PendingWrite {
    std::shared_ptr<const int> token;  // tells this write's entry from a later one's
    async::Future<void> finished;
};

QHash<QString, PendingWrite>& pendingWrites() {
    static QHash<QString, PendingWrite> table;
    return table;
}

std::optional<async::Future<void>> pendingWriteOf(const QString& key) {
    const auto found = pendingWrites().constFind(key);
    if (found == pendingWrites().constEnd()) return std::nullopt;
    return found->finished;
}

bool keptInQueue(const AttachmentUploadBatch& batch) {
    return batch.status != AttachmentBatchStatus::completed && batch.status != AttachmentBatchStatus::cancelled;
}

QString encode(const AttachmentUploadQueueState& state) {
    Json batches = Json::array();
    for (const AttachmentUploadBatch& batch : state.batches) {
        if (keptInQueue(batch)) batches.push_back(batch.toJson());
    }
    Json document = Json::object();
    document["version"] = 1;
    document["batches"] = std::move(batches);
    return QString::fromStdString(document.dump());
}

AttachmentUploadQueueState decode(const std::optional<QString>& text) {
    if (!text) return {};
    const std::optional<Json> document = formatting::parseJson(text->toUtf8());
    if (!document || !document->is_object()) return {{}, true};
    const Json* version = formatting::findField(*document, "version");
    const Json* batches = formatting::findField(*document, "batches");
    if (!version || formatting::integerValue(*version) != 1 || !batches || !batches->is_array()) return {{}, true};
    AttachmentUploadQueueState state;
    for (const Json& element : *batches) {
        try {
            AttachmentUploadBatch batch = AttachmentUploadBatch::fromJson(element);
            if (keptInQueue(batch)) {
                state.batches.append(std::move(batch));
                continue;
            }
        } catch (...) {
            // One unreadable batch must not cost the user the others.
        }
        state.rewrite = true;
    }
    return state;
}

}  // namespace

QString SharedPreferencesAttachmentUploadQueue::storageKeyFor(const QString& environmentId, const QString& owner) {
    // Encoded as a URI component, so an owner holding ":" cannot shift the key's fields.
    return keyPrefix + environmentId + QLatin1Char(':') +
           QString::fromLatin1(QUrl::toPercentEncoding(owner, QByteArrayLiteral("!*'()")));
}

SharedPreferencesAttachmentUploadQueue::SharedPreferencesAttachmentUploadQueue(
    std::shared_ptr<platform::Preferences> preferences, const QString& environmentId, const QString& owner)
    : _preferences(std::move(preferences)) {
    if (environmentId.isEmpty() || formatting::isBlank(owner)) {
        throw formatting::ArgumentError(QStringLiteral("An attachment queue requires an environment and an owner."));
    }
    _key = storageKeyFor(environmentId, owner);
}

QCoro::Task<AttachmentUploadQueueState> SharedPreferencesAttachmentUploadQueue::read() {
    // Held by value: the queue may be gone when the wait ends.
    const std::shared_ptr<platform::Preferences> preferences = _preferences;
    const QString key = _key;
    if (const std::optional<async::Future<void>> pending = pendingWriteOf(key)) {
        co_await *pending;
    }
    try {
        co_return decode(preferences->getString(key));
    } catch (...) {
        co_return AttachmentUploadQueueState{{}, true};
    }
}

QCoro::Task<void> SharedPreferencesAttachmentUploadQueue::write(AttachmentUploadQueueState state) {
    const std::shared_ptr<platform::Preferences> preferences = _preferences;
    const QString key = _key;
    const QString text = encode(state);
    const std::optional<async::Future<void>> previous = pendingWriteOf(key);
    async::Completer<void> finished;
    const auto token = std::make_shared<const int>(0);
    pendingWrites().insert(key, PendingWrite{token, finished.future()});
    if (previous) co_await *previous;
    bool saved = false;
    try {
        saved = preferences->setString(key, text);
    } catch (...) {
        // A store that throws has refused like one that says so.
    }
    finished.complete();
    const auto entry = pendingWrites().constFind(key);
    if (entry != pendingWrites().constEnd() && entry->token == token) pendingWrites().erase(entry);
    if (!saved) throw AttachmentQueueWriteError();
}

}  // namespace trivalo::conversations
