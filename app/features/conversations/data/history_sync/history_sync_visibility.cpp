/*
 * Turns the JSON visibility object of a conversation into typed fields and refuses combinations
 * that contradict each other. Shape and single values are checked first, then the rules between
 * fields, and the payload is attached last, so a returned object has passed every check.
 */
#include "features/conversations/data/history_sync/history_sync_visibility.h"

#include "features/conversations/data/history_sync/history_sync_json.h"

namespace trivalo::conversations {

namespace hs = history_sync;
using hs::detail::Json;

// Reads the flag from the kept payload, since no field holds it. The null test covers a moved-from
// object, whose payload pointer is empty.
std::optional<bool> HistorySyncVisibility::inboxEligible() const {
    if (!_payload) return std::nullopt;
    const auto it = _payload->find("inboxEligible");
    if (it == _payload->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

HistorySyncVisibility HistorySyncVisibility::parse(const Json& value) {
    return hs::detail::guarded([&] {
        hs::detail::strictObject(value,
                                 {"revision", "removedAt", "archivedAt", "pinnedAt", "mutedAt",
                                  "muteExpiresAt", "clearedThrough"},
                                 {"inboxEligible"});
        HistorySyncVisibility visibility;
        visibility._revision = hs::detail::integer(value.at("revision"), 0);
        visibility._removedAt = hs::detail::nullableTimestamp(value.at("removedAt"));
        visibility._archivedAt = hs::detail::nullableTimestamp(value.at("archivedAt"));
        visibility._pinnedAt = hs::detail::nullableTimestamp(value.at("pinnedAt"));
        visibility._mutedAt = hs::detail::nullableTimestamp(value.at("mutedAt"));
        visibility._muteExpiresAt = hs::detail::nullableTimestamp(value.at("muteExpiresAt"));
        if (const Json& boundary = value.at("clearedThrough"); !boundary.is_null()) {
            hs::detail::strictObject(boundary, {"createdAt", "messageId"});
            visibility._clearedThrough = HistorySyncMessageBoundary{
                hs::detail::timestamp(boundary.at("createdAt")), hs::detail::objectId(boundary.at("messageId"))};
        }
        // Called for its check alone; the result is dropped because inboxEligible() reads the
        // payload again.
        if (value.contains("inboxEligible")) hs::detail::boolean(value.at("inboxEligible"));

        const auto& v = visibility;
        // Removed, archived and pinned exclude each other, while a mute may go with any of them.
        if (v._removedAt && (v._archivedAt || v._pinnedAt)) hs::detail::fail();
        if (v._archivedAt && v._pinnedAt) hs::detail::fail();
        // An expiry needs a mute and may equal its start, but not precede it; a mute without
        // expiry passes.
        if (v._muteExpiresAt && (!v._mutedAt || *v._muteExpiresAt < *v._mutedAt)) hs::detail::fail();
        // Revision 0 stands for a state nobody has changed: with a pinnedAt it is refused, while
        // revision 1 with every field null passes.
        if (v._revision == 0 && (v._removedAt || v._archivedAt || v._pinnedAt || v._mutedAt ||
                                 v._muteExpiresAt || v._clearedThrough)) {
            hs::detail::fail();
        }
        hs::detail::checkDepth(value);
        // Copies of the visibility share this one immutable JSON value.
        visibility._payload = std::make_shared<const Json>(value);
        return visibility;
    });
}

}  // namespace trivalo::conversations
