#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

enum class HistorySyncChangeScope { history, conversation };

// "history" or "conversation".
QString toWire(HistorySyncChangeScope scope);

// One entry of the changes feed: the whole history, or one conversation, changed at `revision`.
struct HistorySyncChange {
    HistorySyncChangeScope scope = HistorySyncChangeScope::conversation;
    std::optional<QString> conversationId;  // none for scope history
    std::int64_t revision = 1;

    friend bool operator==(const HistorySyncChange&, const HistorySyncChange&) = default;
};

// One validated page of the changes feed.
struct HistorySyncChangesPage {
    QString epoch;                     // the next cursor's epoch
    QList<HistorySyncChange> changes;  // ascending revisions
    std::int64_t revision = 0;         // the next cursor's revision: the feed position after this page
    QString nextCursor;
    bool hasMore = false;

    // Validates the whole body against the request it answers (user, epoch and cursor sent) and
    // throws HistorySyncProtocolException with the broken rule's code.
    static HistorySyncChangesPage parse(const nlohmann::ordered_json& body,
                                        const std::optional<QString>& requestEpoch,
                                        const QString& userId,
                                        const std::optional<QString>& requestCursor);
};

}  // namespace trivalo::conversations
