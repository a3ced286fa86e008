#pragma once

// A history of one conversation for the benchmarks that need a full encrypted store: the message
// envelopes the app writes and the staged scan that lands them, which is how a large history
// arrives on a new computer.
#include "trivalo_local_history/local_history_store.h"
#include "trivalo_local_history/sqlite_database.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::history::seed {

inline constexpr std::int64_t kRequired = 5;
inline constexpr std::int64_t kObserved = 10;

inline const QString kConversation = QStringLiteral("conversation-1");
inline const QString kStream = QStringLiteral("history-sync-v2");
inline const QString kPlan = QStringLiteral("benchmark-plan");
inline const QString kEpoch = QStringLiteral("0123abcd-ef01-2345-6789-abcdef012345");

inline std::vector<int> benchmarkKey() {
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back((i * 37 + 11) % 256);
    return key;
}

inline OwnerScope benchmarkOwner() {
    return OwnerScope(QStringLiteral("benchmark-environment"), QStringLiteral("user-1"), QStringLiteral("device-1"));
}

// A message envelope shaped like the ones the app writes (a short text message with receipts),
// one second after the one before it.
inline MessageRecord messageAt(int index) {
    const std::string id = "message-" + std::to_string(index);
    const std::string sender = index % 2 == 0 ? "user-1" : "user-2";
    const std::int64_t createdAtMs = 1767225600000 + std::int64_t{index} * 1000;
    const Json model = {
        {"id", id},
        {"clientId", "client-" + std::to_string(index)},
        {"conversationId", kConversation.toStdString()},
        {"senderId", sender},
        {"content", "Mensagem de teste número " + std::to_string(index) + ", com um pouco de texto."},
        {"createdAt", "2026-01-01T00:00:00.000Z"},
        {"deliveredTo", Json::array({"user-1", "user-2"})},
        {"readBy", Json::array({"user-2"})},
        {"reactions", Json::array()},
        {"attachments", Json::array()},
        {"retryCount", 0},
        {"localStatus", "sent"},
    };
    const Json data = {{"schemaVersion", 1}, {"kind", "chat-message"}, {"serverRevision", kRequired},
                       {"deleted", false}, {"model", model}};
    return MessageRecord(QString::fromStdString(id), kConversation, QString::fromStdString(sender), kRequired,
                         createdAtMs, VersionedPayload(data), false, false);
}

inline std::vector<MessageRecord> messages(int count) {
    std::vector<MessageRecord> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(messageAt(i));
    return out;
}

inline std::optional<QString> pageCursor(int page) {
    if (page == 0) return std::nullopt;
    return QStringLiteral("page-%1").arg(page);
}

// `messages` as a staged projection scan of pages of `pageSize`; the last page promotes them all.
inline std::vector<ProjectionImport> stagedScan(const std::vector<MessageRecord>& messages, int pageSize) {
    const int pages = static_cast<int>(messages.size()) / pageSize;
    const ConversationRecord conversation(kConversation, kRequired, 1767225600000,
                                          VersionedPayload(Json{{"kind", "conversation-summary"}}), false);
    const ConversationVisibility visibility(kConversation, kRequired, true, false, std::nullopt,
                                            VersionedPayload(Json{{"kind", "history-visibility"}}));
    std::vector<ProjectionImport> scan;
    scan.reserve(static_cast<std::size_t>(pages));
    for (int page = 0; page < pages; ++page) {
        const bool hasMore = page + 1 < pages;
        std::vector<MessageRecord> batch(messages.begin() + page * pageSize, messages.begin() + (page + 1) * pageSize);
        scan.emplace_back(QStringLiteral("import-%1").arg(page), benchmarkOwner(), kEpoch, kRequired, kObserved,
                          ReconciliationPage(kPlan, page, pageCursor(page), hasMore), true, std::nullopt,
                          kConversation, kStream, pageCursor(page), hasMore ? pageCursor(page + 1) : std::nullopt,
                          visibility, conversation, std::move(batch));
    }
    return scan;
}

// A plain SQLCipher connection to a store file with the store's own key and pragmas: the floor
// the store's bookkeeping adds to.
inline std::unique_ptr<SqliteDatabase> openRaw(const QString& path) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string key = "PRAGMA key = \"x'";
    for (const int value : benchmarkKey()) {
        key.push_back(digits[(value >> 4) & 0xF]);
        key.push_back(digits[value & 0xF]);
    }
    key += "'\"";
    auto db = std::make_unique<SqliteDatabase>(path);
    db->executeSecret(key);
    db->execute("PRAGMA cipher_memory_security = ON");
    db->execute("PRAGMA foreign_keys = ON");
    db->execute("PRAGMA temp_store = MEMORY");
    db->execute("PRAGMA synchronous = FULL");
    db->queryText("PRAGMA journal_mode = WAL");
    return db;
}

// Opens the plan the scan's pages belong to.
inline void beginScan(LocalHistoryStore& store) {
    store.beginReconciliation(kPlan, kStream, std::nullopt, HistoryFeedCheckpoint(kEpoch, kObserved, "feed"), false,
                              std::nullopt, {{kConversation, kRequired}}, 10);
}

}  // namespace trivalo::history::seed
