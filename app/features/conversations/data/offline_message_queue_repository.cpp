/*
 * Keeps the queue of unsent messages as one JSON array text under a single preferences key. Each
 * repository method copies the store pointer and its argument into a job for one serial queue, and
 * awaitTurn turns the queue's future into the caller's task. The job reads the whole list, and a
 * job that changes it writes the whole list back, so the stored text is the only state and nothing
 * is cached between calls.
 */
#include "features/conversations/data/offline_message_queue_repository.h"

#include <algorithm>
#include <type_traits>

namespace trivalo::conversations {

using formatting::Json;
using Store = std::shared_ptr<platform::Preferences>;

namespace {

const QString writeRefused = QStringLiteral("The offline message queue could not be stored.");

QList<OfflineMessage> readQueue(const platform::Preferences& preferences) {
    const std::optional<QString> text =
        preferences.getString(SharedPreferencesOfflineMessageQueueRepository::storageKey);
    if (!text || text->isEmpty()) return {};
    // A malformed text gives a discarded value instead of an exception. That is not an array, so
    // it ends as an empty queue just as a missing text does.
    const Json decoded = Json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!decoded.is_array()) return {};
    QList<OfflineMessage> entries;
    for (const Json& element : decoded) {
        // For [entry, 7, entry] the number is skipped and the two readable entries come back in
        // their stored order.
        if (!element.is_object()) continue;
        try {
            entries.append(OfflineMessage::fromJson(element));
        } catch (const Exception&) {
            // One unreadable entry must not cost the user the others.
        }
    }
    return entries;
}

void writeQueue(platform::Preferences& preferences, const QList<OfflineMessage>& entries) {
    Json list = Json::array();
    for (const OfflineMessage& entry : entries) list.push_back(entry.toJson());
    // A refused write becomes an exception, so that a change does not end as if it had been kept.
    if (!preferences.setString(SharedPreferencesOfflineMessageQueueRepository::storageKey,
                               QString::fromStdString(list.dump()))) {
        throw OfflineQueueWriteError(writeRefused);
    }
}

qsizetype indexOf(const QList<OfflineMessage>& entries, const QString& clientId) {
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [&clientId](const OfflineMessage& entry) { return entry.clientId == clientId; });
    return found == entries.cend() ? -1 : found - entries.cbegin();
}

QCoro::Task<QList<OfflineMessage>> readAll(Store store) {
    co_return readQueue(*store);
}

QCoro::Task<bool> holds(Store store, QString clientId) {
    co_return indexOf(readQueue(*store), clientId) >= 0;
}

QCoro::Task<void> append(Store store, OfflineMessage entry) {
    QList<OfflineMessage> entries = readQueue(*store);
    // A duplicate ends the task normally and without a write, so the caller cannot tell it from an
    // append.
    if (indexOf(entries, entry.clientId) >= 0) co_return;
    entries.append(std::move(entry));
    writeQueue(*store, entries);
}

QCoro::Task<void> replace(Store store, OfflineMessage entry) {
    QList<OfflineMessage> entries = readQueue(*store);
    // Looked up before the entry is moved from, since the move may empty its client id.
    const qsizetype index = indexOf(entries, entry.clientId);
    if (index < 0) co_return;
    entries[index] = std::move(entry);
    writeQueue(*store, entries);
}

QCoro::Task<void> drop(Store store, QString clientId) {
    QList<OfflineMessage> entries = readQueue(*store);
    entries.removeIf([&clientId](const OfflineMessage& entry) { return entry.clientId == clientId; });
    // Written even when nothing matched, which also clears entries that readQueue could not read.
    writeQueue(*store, entries);
    co_return;
}

// The queue's future as a task of the caller's.
template<class T>
QCoro::Task<T> awaitTurn(async::Future<T> turn) {
    // Awaiting a void future gives no value to hold, so it needs a branch of its own.
    if constexpr (std::is_void_v<T>) {
        co_await turn;
    } else {
        T value = co_await turn;
        co_return value;
    }
}

}  // namespace

SharedPreferencesOfflineMessageQueueRepository::SharedPreferencesOfflineMessageQueueRepository(
    std::shared_ptr<platform::Preferences> preferences)
    : _preferences(std::move(preferences)), _operations(std::make_unique<async::SerialQueue>()) {}

// The turn is taken during the call, not when the returned task is awaited, so operations queue in
// call order. The lambda's own store pointer keeps the preferences alive while it waits.
QCoro::Task<QList<OfflineMessage>> SharedPreferencesOfflineMessageQueueRepository::getAll() {
    return awaitTurn(_operations->enqueue([store = _preferences] { return readAll(store); }));
}

QCoro::Task<bool> SharedPreferencesOfflineMessageQueueRepository::contains(QString clientId) {
    return awaitTurn(_operations->enqueue([store = _preferences, clientId] { return holds(store, clientId); }));
}

QCoro::Task<void> SharedPreferencesOfflineMessageQueueRepository::enqueue(OfflineMessage entry) {
    return awaitTurn(_operations->enqueue([store = _preferences, entry] { return append(store, entry); }));
}

QCoro::Task<void> SharedPreferencesOfflineMessageQueueRepository::update(OfflineMessage entry) {
    return awaitTurn(_operations->enqueue([store = _preferences, entry] { return replace(store, entry); }));
}

QCoro::Task<void> SharedPreferencesOfflineMessageQueueRepository::remove(QString clientId) {
    return awaitTurn(_operations->enqueue([store = _preferences, clientId] { return drop(store, clientId); }));
}

}  // namespace trivalo::conversations
