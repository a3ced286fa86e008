#include "features/conversations/application/local_outbox_helpers.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(outboxViewLog, "trivalo.outbox.view")

namespace trivalo::conversations {

namespace {

using history::OutboxRecord;
using history::OutboxState;

// The identity a message is merged under: its sender and its client id, else its server id.
// Another sender's message with the same client id is another message. It points into messages
// that outlive the merge (the given list and the outbox copies), so building one allocates nothing.
struct Identity {
    QStringView sender;
    bool byClientId = false;
    QStringView id;

    friend bool operator==(const Identity& a, const Identity& b) noexcept {
        return a.byClientId == b.byClientId && a.id == b.id && a.sender == b.sender;
    }
};

// Ids hardly ever repeat across senders, so the sender is left to the comparison: hashing it too
// would double the cost of the merge, which runs on every rebuild of a long chat.
size_t qHash(const Identity& identity, size_t seed = 0) noexcept {
    return qHashMulti(seed, identity.byClientId, identity.id);
}

Identity identityOf(const ChatMessage& message) {
    if (!message.clientId().isEmpty()) return {message.senderId(), true, message.clientId()};
    return {message.senderId(), false, message.id()};
}

// The merge runs on every rebuild of the chat, so a broken record would otherwise fill the log:
// each stored copy is reported once per run. Only ids and the reader's own text are logged,
// never the message.
void reportUnreadable(const OutboxRecord& record, bool confirmation, const QString& reason) {
    static QSet<QString> reported;
    const QString key = record.clientId() + (confirmation ? QStringLiteral("/confirmation") : QStringLiteral("/payload"));
    if (reported.contains(key)) return;
    reported.insert(key);
    qCWarning(outboxViewLog).noquote() << "outbox record" << record.clientId() << "of conversation"
                                       << record.conversationId() << "skipped: its"
                                       << (confirmation ? "confirmation" : "payload") << "does not read (" << reason
                                       << ")";
}

// The copy a record shows: the server's once confirmed, else what was queued.
std::optional<ChatMessage> readShown(const OutboxRecord& record) {
    const bool confirmation = record.confirmation().has_value();
    try {
        return ChatMessage::fromJson((confirmation ? *record.confirmation() : record.payload()).data());
    } catch (const Exception& error) {
        reportUnreadable(record, confirmation, error.message());
    } catch (...) {
        // A stored text that is not JSON at all: the parser's own text may quote the message.
        reportUnreadable(record, confirmation, QStringLiteral("not a message"));
    }
    return std::nullopt;
}

LocalMessageStatus statusOf(OutboxState state) {
    switch (state) {
    case OutboxState::confirmed: return LocalMessageStatus::sent;
    case OutboxState::failed: return LocalMessageStatus::failed;
    case OutboxState::queued:
    case OutboxState::dispatched: break;
    }
    return LocalMessageStatus::pending;
}

// Whether a stored copy names this sender, conversation and client id. Read member by member,
// without the strict reader: the lookup runs for every own row, and a record whose copy no longer
// reads as a message must still be found, or the user could not take it out of the outbox.
bool names(const history::VersionedPayload& stored, const QString& senderId, const ChatMessage& message) {
    formatting::Json data;
    try {
        data = stored.data();
    } catch (...) {
        return false;
    }
    auto member = [&data](const char* name) -> std::optional<QString> {
        const auto found = data.find(name);
        if (found == data.end() || !found->is_string()) return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    return member("senderId") == senderId && member("conversationId") == message.conversationId()
           && member("clientId") == message.clientId();
}

}  // namespace

const OutboxRecord* LocalOutboxView::recordFor(const QString& clientId) const {
    for (const OutboxRecord& record : records) {
        if (record.clientId() == clientId) return &record;
    }
    return nullptr;
}

QList<ChatMessage> LocalOutboxView::merge(const QString& conversationId, const QList<ChatMessage>& messages) const {
    // The outbox copies with their records, kept apart so that their addresses hold while the
    // entries and identities point into them.
    struct OutboxCopy {
        ChatMessage message;
        const OutboxRecord* record;
    };
    std::vector<OutboxCopy> outboxCopies;
    if (owner) {
        outboxCopies.reserve(records.size());
        for (const OutboxRecord& record : records) {
            if (record.conversationId() != conversationId) continue;
            std::optional<ChatMessage> shown = readShown(record);
            if (!shown || shown->senderId() != owner->userId || shown->conversationId() != conversationId
                || shown->hiddenForMeAt()) {
                continue;
            }
            outboxCopies.push_back({shown->copyWith({.localStatus = statusOf(record.state())}), &record});
        }
    }

    // Entries in first-stored order; a replaced entry keeps its place, a removed one is emptied.
    // The index keeps one past an entry's position, so a fresh slot (0) says "not stored yet".
    std::vector<const ChatMessage*> entries;
    entries.reserve(size_t(messages.size()) + outboxCopies.size());
    QHash<Identity, size_t> byIdentity;
    byIdentity.reserve(qsizetype(entries.capacity()));
    QHash<QStringView, Identity> confirmedServerIds;
    auto store = [&](const Identity& identity, const ChatMessage* message) {
        size_t& slot = byIdentity[identity];
        if (slot == 0) {
            entries.push_back(message);
            slot = entries.size();
        } else {
            entries[slot - 1] = message;
        }
    };

    for (const OutboxCopy& copy : outboxCopies) {
        const Identity identity{copy.message.senderId(), true, copy.record->clientId()};
        if (copy.record->confirmation() && !copy.message.id().isEmpty()) {
            confirmedServerIds.insert(copy.message.id(), identity);
        }
        store(identity, &copy.message);
    }
    for (const ChatMessage& message : messages) {
        if (message.conversationId() != conversationId) continue;
        // Only the owner's own messages can be the server copy of a confirmed record.
        if (!confirmedServerIds.isEmpty() && message.senderId() == owner->userId) {
            const auto confirmed = confirmedServerIds.constFind(message.id());
            if (confirmed != confirmedServerIds.constEnd() && confirmed->sender == message.senderId()) {
                const auto outboxCopy = byIdentity.constFind(*confirmed);
                if (outboxCopy != byIdentity.constEnd()) entries[*outboxCopy - 1] = nullptr;
            }
        }
        store(identityOf(message), &message);
    }

    std::erase_if(entries, [](const ChatMessage* entry) { return !entry || entry->hiddenForMeAt(); });
    std::stable_sort(entries.begin(), entries.end(), [](const ChatMessage* a, const ChatMessage* b) {
        if (a->createdAt() != b->createdAt()) return a->createdAt() < b->createdAt();
        return a->id() < b->id();
    });
    QList<ChatMessage> merged;
    merged.reserve(qsizetype(entries.size()));
    for (const ChatMessage* message : entries) merged.append(*message);
    return merged;
}

QList<ChatMessage> mergeLocalOutbox(const LocalOutboxView& view, const QString& conversationId,
                                    const QList<ChatMessage>& historyMessages) {
    return view.merge(conversationId, historyMessages);
}

bool localOutboxMatchesAuth(const LocalOutboxView& view, const auth::AuthState& auth) {
    if (!view.owner || !auth.retainedHistoryAllowed()) return false;
    switch (auth.status()) {
    case auth::AuthStatus::unauthenticated: return false;
    case auth::AuthStatus::loading: return true;
    case auth::AuthStatus::authenticated: break;
    }
    return auth.userId() == view.owner->userId && auth.generation() == view.owner->generation;
}

std::optional<history::OutboxRecord> localOutboxRecordForMessage(const LocalOutboxView& view,
                                                                 const ChatMessage& message) {
    if (!view.owner || message.senderId() != view.owner->userId || message.isTombstone()
        || message.clientId().isEmpty()) {
        return std::nullopt;
    }
    const OutboxRecord* record = view.recordFor(message.clientId());
    if (!record || record->conversationId() != message.conversationId()) return std::nullopt;
    if (!names(record->payload(), view.owner->userId, message)) return std::nullopt;
    if (record->confirmation() && !names(*record->confirmation(), view.owner->userId, message)) return std::nullopt;
    return *record;
}

std::optional<history::OutboxRecord> localOutboxRecordInChat(bool localHistoryEnabled, const LocalOutboxView& view,
                                                             const auth::AuthState& auth, const ChatMessage& message) {
    if (!localHistoryEnabled || !localOutboxMatchesAuth(view, auth)) return std::nullopt;
    return localOutboxRecordForMessage(view, message);
}

QList<ChatMessage> chatMessagesWithLocalOutbox(bool localHistoryEnabled, const LocalOutboxView& view,
                                               const auth::AuthState& auth, const QString& conversationId,
                                               const QList<ChatMessage>& messages) {
    if (!localHistoryEnabled || !localOutboxMatchesAuth(view, auth)) return messages;
    return view.merge(conversationId, messages);
}

}  // namespace trivalo::conversations
