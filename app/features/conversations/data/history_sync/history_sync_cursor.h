#pragma once

#include "base/instant.h"

#include <QString>

#include <cstdint>
#include <optional>

// The opaque cursors of the history-sync resources. The server issues them; the client decodes
// every cursor it receives or sends back, and refuses any that is not in canonical form, so a
// tampered or foreign cursor can never move a checkpoint.
namespace trivalo::conversations::history_sync {

enum class CursorKind { feed, catalog, projection };

struct DecodedCursor {
    QString raw;
    QString epoch;
    std::optional<std::int64_t> revision;             // feed cursors
    std::optional<QString> conversationId;            // catalogue and projection cursors
    std::optional<formatting::Instant> createdAt;     // projection cursors
    std::optional<QString> messageId;                 // projection cursors
};

// Decodes `raw` as a cursor of `kind` owned by `userId`, of `expectedEpoch` when one is given
// and, for projections, of `expectedConversationId`. Throws HistorySyncProtocolException.
DecodedCursor decodeCursor(CursorKind kind,
                           const QString& raw,
                           const QString& userId,
                           const std::optional<QString>& expectedEpoch,
                           const std::optional<QString>& expectedConversationId = std::nullopt);

}  // namespace trivalo::conversations::history_sync
