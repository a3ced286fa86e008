#pragma once

#include "trivalo_local_history/canonical_json.h"
#include "trivalo_local_history/versioned_payload.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::history {

// Every constructor checks its fields in the order they are declared and fails with the value rule
// of the first one that breaks it, so a record that exists is always storable.

// The owner of one history file: environment, signed-in user and installation.
class OwnerScope {
public:
    OwnerScope(QString environmentId, QString userId, QString deviceId);

    const QString& environmentId() const noexcept { return _environmentId; }
    const QString& userId() const noexcept { return _userId; }
    const QString& deviceId() const noexcept { return _deviceId; }

    friend bool operator==(const OwnerScope&, const OwnerScope&) = default;

private:
    QString _environmentId;
    QString _userId;
    QString _deviceId;
};

class ConversationRecord {
public:
    ConversationRecord(QString id, std::int64_t version, std::int64_t updatedAtMs, VersionedPayload payload,
                       bool deleted, std::optional<bool> hasLocalMessageHistory = std::nullopt,
                       std::optional<VersionedPayload> visibilityPayload = std::nullopt);

    const QString& id() const noexcept { return _id; }
    std::int64_t version() const noexcept { return _version; }
    std::int64_t updatedAtMs() const noexcept { return _updatedAtMs; }
    const VersionedPayload& payload() const noexcept { return _payload; }
    bool deleted() const noexcept { return _deleted; }
    // Filled only by the conversation list read.
    std::optional<bool> hasLocalMessageHistory() const noexcept { return _hasLocalMessageHistory; }
    const std::optional<VersionedPayload>& visibilityPayload() const noexcept { return _visibilityPayload; }

    Json toJson() const;
    // canonicalText(toJson()) at any depth limit a record is fingerprinted with, written around the
    // payload's text (see CanonicalObjectText).
    std::string canonicalText() const;

private:
    QString _id;
    std::int64_t _version;
    std::int64_t _updatedAtMs;
    VersionedPayload _payload;
    bool _deleted;
    std::optional<bool> _hasLocalMessageHistory;
    std::optional<VersionedPayload> _visibilityPayload;
};

class MessageRecord {
public:
    MessageRecord(QString id, QString conversationId, QString senderId, std::int64_t version,
                  std::int64_t createdAtMs, VersionedPayload payload, bool deleted, bool hiddenForMe);

    const QString& id() const noexcept { return _id; }
    const QString& conversationId() const noexcept { return _conversationId; }
    const QString& senderId() const noexcept { return _senderId; }
    std::int64_t version() const noexcept { return _version; }
    std::int64_t createdAtMs() const noexcept { return _createdAtMs; }
    const VersionedPayload& payload() const noexcept { return _payload; }
    bool deleted() const noexcept { return _deleted; }
    bool hiddenForMe() const noexcept { return _hiddenForMe; }

    // "hiddenForMe" appears only when true, so fingerprints of visible messages never mention it.
    Json toJson() const;
    // canonicalText(toJson()) at any depth limit a record is fingerprinted with, written around the
    // payload's text (see CanonicalObjectText).
    std::string canonicalText() const;

private:
    QString _id;
    QString _conversationId;
    QString _senderId;
    std::int64_t _version;
    std::int64_t _createdAtMs;
    VersionedPayload _payload;
    bool _deleted;
    bool _hiddenForMe;
};

// The newest message the user cleared in a conversation; everything at or before it is gone.
class ClearBoundary {
public:
    ClearBoundary(std::int64_t createdAtMs, QString messageId);

    std::int64_t createdAtMs() const noexcept { return _createdAtMs; }
    const QString& messageId() const noexcept { return _messageId; }

    Json toJson() const;
    std::string canonicalText() const;
    // By time, then by the ids' UTF-8 bytes as unsigned values (a prefix sorts first).
    static int compare(const ClearBoundary& a, const ClearBoundary& b);

    friend bool operator==(const ClearBoundary&, const ClearBoundary&) = default;

private:
    std::int64_t _createdAtMs;
    QString _messageId;
};

class ConversationVisibility {
public:
    // An available visibility needs a payload ("incomplete_visibility").
    ConversationVisibility(QString conversationId, std::int64_t revision, bool available, bool removed,
                           std::optional<ClearBoundary> clearThrough, std::optional<VersionedPayload> payload);

    const QString& conversationId() const noexcept { return _conversationId; }
    std::int64_t revision() const noexcept { return _revision; }
    bool available() const noexcept { return _available; }
    bool removed() const noexcept { return _removed; }
    const std::optional<ClearBoundary>& clearThrough() const noexcept { return _clearThrough; }
    const std::optional<VersionedPayload>& payload() const noexcept { return _payload; }

    Json toJson() const;
    // canonicalText(toJson()), written around the payload's text.
    std::string canonicalText() const;

private:
    QString _conversationId;
    std::int64_t _revision;
    bool _available;
    bool _removed;
    std::optional<ClearBoundary> _clearThrough;
    std::optional<VersionedPayload> _payload;
};

// A position in the server's change feed.
class HistoryFeedCheckpoint {
public:
    HistoryFeedCheckpoint(QString epoch, std::int64_t revision, QString cursor);

    const QString& epoch() const noexcept { return _epoch; }
    std::int64_t revision() const noexcept { return _revision; }
    const QString& cursor() const noexcept { return _cursor; }

    Json toJson() const;

    friend bool operator==(const HistoryFeedCheckpoint&, const HistoryFeedCheckpoint&) = default;

private:
    QString _epoch;
    std::int64_t _revision;
    QString _cursor;
};

std::size_t qHash(const HistoryFeedCheckpoint& checkpoint, std::size_t seed = 0) noexcept;

// The place in a reconciliation plan that one projection page answers.
class ReconciliationPage {
public:
    ReconciliationPage(QString planId, std::int64_t expectedStep, std::optional<QString> requestCursor, bool hasMore);

    const QString& planId() const noexcept { return _planId; }
    std::int64_t expectedStep() const noexcept { return _expectedStep; }
    const std::optional<QString>& requestCursor() const noexcept { return _requestCursor; }
    bool hasMore() const noexcept { return _hasMore; }

    Json toJson() const;
    std::string canonicalText() const;

private:
    QString _planId;
    std::int64_t _expectedStep;
    std::optional<QString> _requestCursor;
    bool _hasMore;
};

}  // namespace trivalo::history
