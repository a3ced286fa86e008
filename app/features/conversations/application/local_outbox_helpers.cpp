#include "features/conversations/application/local_outbox_helpers.h"

#include <algorithm>

namespace trivalo::conversations {

namespace {

using history::OutboxRecord;
using history::OutboxState;

std::optional<ChatMessage> readStored(const history::VersionedPayload& payload) {
    try {
        return ChatMessage::fromJson(payload.data());
    } catch (const std::exception&) {
        // A record that no longer reads is failed by the outbox controller; the view just skips it.
        return std::nullopt;
    }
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

bool names(const ChatMessage& stored, const ChatMessage& message) {
    return stored.senderId() == message.senderId() && stored.conversationId() == message.conversationId()
           && stored.clientId() == message.clientId();
}

}  // namespace

QList<ChatMessage> mergeLocalOutbox(const LocalOutboxView& view, const QString& conversationId,
                                    const QList<ChatMessage>& historyMessages) {
    struct Entry {
        ChatMessage message;
        bool confirmed;
    };
    std::vector<Entry> outbox;
    if (view.owner) {
        for (const OutboxRecord& record : view.records) {
            if (record.conversationId() != conversationId) continue;
            const bool confirmed = record.state() == OutboxState::confirmed && record.confirmation();
            std::optional<ChatMessage> shown = readStored(confirmed ? *record.confirmation() : record.payload());
            if (!shown || shown->senderId() != view.owner->userId || shown->hiddenForMeAt()) continue;
            outbox.push_back({shown->copyWith({.localStatus = statusOf(record.state())}), confirmed});
        }
    }
    QList<ChatMessage> merged;
    for (const ChatMessage& message : historyMessages) {
        if (message.conversationId() != conversationId) continue;
        std::erase_if(outbox, [&](const Entry& entry) {
            const ChatMessage& copy = entry.message;
            if (copy.senderId() != message.senderId()) return false;
            return (!message.clientId().isEmpty() && copy.clientId() == message.clientId())
                   || (entry.confirmed && copy.id() == message.id());
        });
        if (!message.hiddenForMeAt()) merged.append(message);
    }
    for (Entry& entry : outbox) merged.append(std::move(entry.message));
    std::stable_sort(merged.begin(), merged.end(), [](const ChatMessage& a, const ChatMessage& b) {
        if (a.createdAt() != b.createdAt()) return a.createdAt() < b.createdAt();
        return a.id() < b.id();
    });
    return merged;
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
    for (const OutboxRecord& record : view.records) {
        if (record.clientId() != message.clientId() || record.conversationId() != message.conversationId()) continue;
        const std::optional<ChatMessage> payload = readStored(record.payload());
        if (!payload || !names(*payload, message)) continue;
        if (record.confirmation()) {
            const std::optional<ChatMessage> confirmation = readStored(*record.confirmation());
            if (!confirmation || !names(*confirmation, message)) continue;
        }
        return record;
    }
    return std::nullopt;
}

}  // namespace trivalo::conversations
