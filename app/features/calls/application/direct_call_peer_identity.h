#pragma once

#include "core/session/auth_state.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>

// Who the other person of a one-to-one call is. A call record carries only user ids; the name and
// the picture come from what the app already knows of the user's direct conversations (the open
// list, the local history's catalogue, the server's summaries), never from a profile request.
namespace trivalo::calls {

namespace peer_identity_texts {
// What the screens call a person whose name is not known.
inline const QString fallbackName = QStringLiteral("Contacto");
inline const QString fallbackNameEnglish = QStringLiteral("Contact");
inline const QString foreignCall = QStringLiteral("Call does not belong to this session.");
}  // namespace peer_identity_texts

class DirectCallPeerIdentity {
public:
    // `name` is trimmed; an empty one shows as "Contacto".
    DirectCallPeerIdentity(const QString& name, QString userId, std::optional<QString> avatarUrl = std::nullopt);
    static DirectCallPeerIdentity fromContact(const conversations::Contact& contact);
    // No name, no picture: what the screens show while nothing better is known.
    static DirectCallPeerIdentity fallback(QString userId = {});

    const QString& userId() const { return _userId; }
    // Never empty.
    const QString& displayName() const { return _displayName; }
    // Screens decide on this, not on the text of displayName(), whether a name is known.
    bool hasName() const { return _hasName; }
    const std::optional<QString>& avatarUrl() const { return _avatarUrl; }

    friend bool operator==(const DirectCallPeerIdentity&, const DirectCallPeerIdentity&) = default;

private:
    QString _userId;
    QString _displayName;
    bool _hasName = false;
    std::optional<QString> _avatarUrl;
};
std::size_t qHash(const DirectCallPeerIdentity& identity, std::size_t seed = 0) noexcept;

// What one lookup is for. `callId` is set only when the signed-in user is the callee and the
// remote services are in use: it makes the lookup consult the local history first.
struct DirectCallPeerIdentityRequest {
    auth::AuthenticatedSessionIdentity session;
    QString peerUserId;
    std::optional<QString> callId;

    friend bool operator==(const DirectCallPeerIdentityRequest&, const DirectCallPeerIdentityRequest&) = default;
    friend std::strong_ordering operator<=>(const DirectCallPeerIdentityRequest& a,
                                            const DirectCallPeerIdentityRequest& b);
};
std::size_t qHash(const DirectCallPeerIdentityRequest& request, std::size_t seed = 0) noexcept;

// The other participant of `call` for the signed-in `userId`; throws DirectCallFormatException
// ("Call does not belong to this session.") when the user is neither caller nor callee.
QString directCallPeerUserId(const DirectCallSession& call, const QString& userId);

// One conversation summary by id within a scope (ConversationRepository::findForScope).
using DirectCallPeerConversationFind = std::function<QCoro::Task<std::optional<conversations::ConversationSummary>>(
    QString conversationId, conversations::ConversationListScope scope)>;
// Every summary of a scope (ConversationRepository::listSummariesForScope).
using DirectCallPeerConversationList =
    std::function<QCoro::Task<QList<conversations::ConversationSummary>>(conversations::ConversationListScope scope)>;

// The peer as a member of one known conversation: none unless that conversation is found, is
// direct, has this id and has the signed-in user among its members. A failing find fails.
QCoro::Task<std::optional<DirectCallPeerIdentity>> resolveKnownCallPeerIdentity(DirectCallPeerIdentityRequest request,
                                                                                QString conversationId,
                                                                                conversations::ConversationListScope scope,
                                                                                DirectCallPeerConversationFind find);

// The peer from the first direct conversation, active then archived, that has both the signed-in
// user and the peer among its members. A scope whose listing fails is skipped.
QCoro::Task<std::optional<DirectCallPeerIdentity>> resolveDirectCallPeerIdentity(DirectCallPeerIdentityRequest request,
                                                                                 DirectCallPeerConversationList list);

// What the lookups read of the session's conversation repository; remade with the repository.
struct DirectCallPeerConversationSource {
    DirectCallPeerConversationFind find;
    DirectCallPeerConversationList list;
};
// Session scope.
extern const state::Provider<DirectCallPeerConversationSource> directCallPeerConversationSourceProvider;

// The open local history's view, as the lookups with a call id read it.
extern const state::Provider<conversations::LocalHistoryViewState> directCallPeerHistoryViewProvider;

struct DirectCallPeerIdentityLookupState {
    // Until the lookup has settled.
    bool loading = true;
    // None when nothing was found, when the lookup failed, or for a stale request.
    std::optional<DirectCallPeerIdentity> identity;

    friend bool operator==(const DirectCallPeerIdentityLookupState&, const DirectCallPeerIdentityLookupState&) = default;
};

// One lookup; settles once. Built by directCallPeerIdentityProvider.
class DirectCallPeerIdentityLookup final : public state::Controller<DirectCallPeerIdentityLookupState> {
public:
    DirectCallPeerIdentityLookup() = default;
    // Settles at once with `identity` (a stale request: none).
    explicit DirectCallPeerIdentityLookup(std::optional<DirectCallPeerIdentity> identity);

    using Run = std::function<QCoro::Task<std::optional<DirectCallPeerIdentity>>()>;
    // Runs `lookup` on the next turn (so nothing settles while the provider is still being made)
    // and settles with its identity, or with none when it fails.
    void start(Run lookup);

private:
    static QCoro::Task<void> run(QPointer<DirectCallPeerIdentityLookup> self, Run lookup);
};

// Session scope. Equal requests share one lookup; it goes with its last listener, and it is made
// again when the repository, the signed-in identity or (with a call id) the local history's match
// changes. The repository is never asked for a profile: only for conversation summaries.
extern const state::ControllerFamily<DirectCallPeerIdentityLookup, DirectCallPeerIdentityRequest>
    directCallPeerIdentityProvider;

// The name and picture the call page shows, with the page's one-entry cache of the last identity
// found for the same session and peer.
class DirectCallPeerIdentityResolver {
public:
    struct Sources {
        // The signed-in identity, or none.
        std::optional<auth::AuthenticatedSessionIdentity> session;
        // The call's peer, or none.
        std::optional<QString> peerUserId;
        // Set when the user is the callee and the remote services are in use.
        std::optional<QString> lookupCallId;
        // The open conversation list (empty while it loads).
        QList<conversations::Conversation> openConversations;
        // ConversationsController::unlistedDirectPeer; may be empty.
        std::function<std::optional<conversations::Contact>(const QString& userId)> unlistedDirectPeer;
        // The state of directCallPeerIdentityProvider for a request (a view model watches it there);
        // asked only when the order below gets that far. May be empty.
        std::function<DirectCallPeerIdentityLookupState(const DirectCallPeerIdentityRequest& request)> lookup;
    };

    // In order: with a lookup call id, that lookup's settled identity for the peer (never cached);
    // otherwise the open list's first non-group conversation with the peer, the unlisted direct
    // peer, the lookup without call id, the cached identity; else the fallback.
    DirectCallPeerIdentity resolve(const Sources& sources);

private:
    std::optional<auth::AuthenticatedSessionIdentity> _cachedSession;
    std::optional<QString> _cachedPeerUserId;
    std::optional<DirectCallPeerIdentity> _cached;
};

}  // namespace trivalo::calls
