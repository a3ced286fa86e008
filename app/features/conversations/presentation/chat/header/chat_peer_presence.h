#pragma once

#include "core/state/provider_container.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/remote_presence.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// The presence a chat header shows, over the signed-in session's presence map. While the page
// still belongs to the signed-in session (and the server is in use) it also keeps the peer's
// presence subscribed, so a peer who is in no listed conversation is still followed while the
// chat is open; the subscription ends with this object. ChatHeaderModel::setPresenceSource takes
// presenceOf(); changed() tells the header to look again.
class ChatPeerPresence : public QObject {
    Q_OBJECT
public:
    ChatPeerPresence(state::ProviderContainer& session, const std::optional<Contact>& peer, bool observePeer,
                     QObject* parent = nullptr);
    ~ChatPeerPresence() override;

    std::optional<RemotePresence> presenceOf(const QString& userId) const;

signals:
    void changed();

private:
    QHash<QString, RemotePresence> _presence;
    state::Subscription _map;
    state::Subscription _peer;
};

}  // namespace trivalo::conversations
