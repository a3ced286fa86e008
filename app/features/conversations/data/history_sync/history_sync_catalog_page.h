#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::conversations {

// One validated page of the conversation catalogue.
struct HistorySyncCatalogPage {
    QStringList conversationIds;  // strictly ascending
    std::optional<QString> nextCursor;
    bool hasMore = false;

    // Throws HistorySyncProtocolException with the broken rule's code.
    static HistorySyncCatalogPage parse(const nlohmann::ordered_json& body,
                                        const std::optional<QString>& requestEpoch,
                                        const QString& userId,
                                        const std::optional<QString>& requestCursor);
};

}  // namespace trivalo::conversations
