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

// The identity a message is merged under: its sender and "client:" + client id, else "server:" +
// server id. Another sender's message with the same client id is another message.
struct Identity {
    QString sender;
    QString text;

    friend bool operator==(const Identity&, const Identity&) = default;
};

size_t qHash(const Identity& identity, size_t seed = 0) noexcept {
    return qHashMulti(seed, identity.sender, identity.text);
}

Identity identityOf(const ChatMessage& message) {
    if (!message.clientId().isEmpty()) return {message.senderId(), QStringLiteral("client:") + message.clientId()};
    return {message.senderId(), QStringLiteral("server:") + message.id()};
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
    // Entries in first-stored order; a replaced entry keeps its place, a removed one is emptied.
    std::vector<std::optional<ChatMessage>> entries;
    entries.reserve(messages.size() + records.size());
    QHash<Identity, size_t> byIdentity;
    QHash<QString, Identity> confirmedServerIds;
    auto store = [&](const Identity& identity, ChatMessage message) {
        const auto found = byIdentity.constFind(identity);
        if (found != byIdentity.constEnd()) {
            entries[*found] = std::move(message);
        } else {
            byIdentity.insert(identity, entries.size());
            entries.emplace_back(std::move(message));
        }
    };

    if (owner) {
        for (const OutboxRecord& record : records) {
            if (record.conversationId() != conversationId) continue;
            std::optional<ChatMessage> shown = readShown(record);
            if (!shown || shown->senderId() != owner->userId || shown->conversationId() != conversationId
                || shown->hiddenForMeAt()) {
                continue;
            }
            const Identity identity{shown->senderId(), QStringLiteral("client:") + record.clientId()};
            if (record.confirmation() && !shown->id().isEmpty()) confirmedServerIds.insert(shown->id(), identity);
            store(identity, shown->copyWith({.localStatus = statusOf(record.state())}));
        }
    }
    for (const ChatMessage& message : messages) {
        if (message.conversationId() != conversationId) continue;
        if (!confirmedServerIds.isEmpty()) {
            const auto confirmed = confirmedServerIds.constFind(message.id());
            if (confirmed != confirmedServerIds.constEnd() && confirmed->sender == message.senderId()) {
                const auto outboxCopy = byIdentity.constFind(*confirmed);
                if (outboxCopy != byIdentity.constEnd()) entries[*outboxCopy].reset();
            }
        }
        store(identityOf(message), message);
    }

    std::vector<const ChatMessage*> shown;
    shown.reserve(entries.size());
    for (const std::optional<ChatMessage>& entry : entries) {
        if (entry && !entry->hiddenForMeAt()) shown.push_back(&*entry);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const ChatMessage* a, const ChatMessage* b) {
        if (a->createdAt() != b->createdAt()) return a->createdAt() < b->createdAt();
        return a->id() < b->id();
    });
    QList<ChatMessage> merged;
    merged.reserve(qsizetype(shown.size()));
    for (const ChatMessage* message : shown) merged.append(*message);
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

}  // namespace trivalo::conversations
