/*
 * Keeps a copy of the session's presence map and answers lookups from it, emitting changed() after
 * each map it receives.
 */
#include "features/conversations/presentation/chat/header/chat_peer_presence.h"

#include "features/conversations/application/conversations_providers.h"

namespace trivalo::conversations {

ChatPeerPresence::ChatPeerPresence(state::ProviderContainer& session, const std::optional<Contact>& peer,
                                   bool observePeer, QObject* parent)
    : QObject(parent) {
    _map = session.listen(
        conversationPresenceProvider,
        [this](const std::optional<QHash<QString, RemotePresence>>&, const QHash<QString, RemotePresence>& next) {
            // Stored before the signal, so a slot that calls presenceOf() already reads the new
            // map.
            _presence = next;
            emit changed();
        },
        true);
    if (peer && observePeer) {
        // The callback ignores the value: holding the subscription is what matters here, and
        // lookups still go through the map.
        _peer = session.listen(openDirectPresenceProvider(*peer), [](const std::optional<bool>&, const bool&) {});
    }
}

ChatPeerPresence::~ChatPeerPresence() {
    // The map's callback writes to this object, so listening ends before the members are
    // destroyed.
    _peer.close();
    _map.close();
}

std::optional<RemotePresence> ChatPeerPresence::presenceOf(const QString& userId) const {
    const auto found = _presence.constFind(userId);
    // An id missing from the map gives none, which callers can tell apart from a stored offline
    // presence.
    if (found == _presence.cend()) return std::nullopt;
    return *found;
}

}  // namespace trivalo::conversations
