/*
 * Finds the name and avatar to show for the other person of a call. The identity provider starts
 * an asynchronous lookup: with a call id it follows the signed-in session and the local history
 * and reads the one matching conversation, and otherwise it goes through the active and then the
 * archived list. The outcome is published as controller state, with failures turned into no
 * identity. The resolver sits on top and picks synchronously among open conversations, an unlisted
 * contact, the lookup and its last find. A fallback identity stands in when none of them fits.
 */
#include "features/calls/application/direct_call_peer_identity.h"

#include "core/async/scheduler.h"
#include "core/session/session_providers.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"

#include <QHashFunctions>

#include <exception>
#include <memory>
#include <utility>

namespace trivalo::calls {

using conversations::Contact;
using conversations::ConversationListScope;
using conversations::ConversationSummary;

namespace {

bool hasMember(const QList<Contact>& members, const QString& userId) {
    for (const Contact& member : members) {
        if (member.id == userId) return true;
    }
    return false;
}

const Contact* memberWithId(const QList<Contact>& members, const QString& userId) {
    for (const Contact& member : members) {
        if (member.id == userId) return &member;
    }
    return nullptr;
}

// The peer in a summary that is a direct conversation of the signed-in user; none otherwise.
// A conversation without the user is never used: it could be anyone's, even if the peer is in it.
std::optional<DirectCallPeerIdentity> peerOf(const ConversationSummary& summary,
                                             const DirectCallPeerIdentityRequest& request) {
    if (summary.isGroup() || !hasMember(summary.members(), request.session.userId)) return std::nullopt;
    const Contact* peer = memberWithId(summary.members(), request.peerUserId);
    if (!peer) return std::nullopt;
    return DirectCallPeerIdentity::fromContact(*peer);
}

// The first direct conversation of the local history's catalogue with both the user and the
// peer, as far as the lookup needs it.
struct LocalHistoryMatch {
    bool archived = false;
    QString conversationId;
    QString name;
    std::optional<QString> avatarUrl;

    // Compares all fields, so a new name or avatar counts as a change and leads to a fresh lookup,
    // although the lookup is built from the id and the archived flag alone.
    friend bool operator==(const LocalHistoryMatch&, const LocalHistoryMatch&) = default;
};

std::optional<LocalHistoryMatch> localHistoryMatchOf(const conversations::LocalHistoryViewState& view,
                                                     const DirectCallPeerIdentityRequest& request) {
    // History loaded for another session gives no match, even if it holds a conversation with the
    // same peer.
    if (!view.identity || !view.identity->names(request.session)) return std::nullopt;
    for (const ConversationSummary& summary : view.conversations) {
        if (summary.isGroup() || !hasMember(summary.members(), request.session.userId)) continue;
        const Contact* peer = memberWithId(summary.members(), request.peerUserId);
        if (!peer) continue;
        return LocalHistoryMatch{summary.isArchived(), summary.id(), peer->name, peer->avatarUrl};
    }
    return std::nullopt;
}

// A value picked out of a provider that changes more often than the value: a watcher of the
// selection is remade only when the value itself changes (watching the source directly would remake
// it on every change of the source).
template <class T>
class Selection final : public state::Controller<T> {
public:
    void select(T value) { this->setState(std::move(value)); }
};

template <class T, class Source, class Pick>
std::unique_ptr<Selection<T>> selectionOf(state::Ref& ref, const Source& source, Pick pick) {
    auto selection = std::make_unique<Selection<T>>();
    // The callback writes through a bare pointer to the controller returned below. Closing the
    // subscription on dispose ends those writes when the provider lets the controller go.
    auto following = std::make_shared<state::Subscription>(ref.container().listen(
        source,
        [raw = selection.get(), pick](const auto&, const auto& next) { raw->select(pick(next)); },
        true));
    ref.onDispose([following] { following->close(); });
    return selection;
}

const state::ControllerFamily<Selection<std::optional<LocalHistoryMatch>>, DirectCallPeerIdentityRequest>
    localHistoryMatchProvider{
        [](state::Ref& ref, const DirectCallPeerIdentityRequest& request) {
            return selectionOf<std::optional<LocalHistoryMatch>>(
                ref, directCallPeerHistoryViewProvider,
                [request](const conversations::LocalHistoryViewState& view) { return localHistoryMatchOf(view, request); });
        },
        {.name = QStringLiteral("directCallPeerLocalHistoryMatch"), .autoDispose = true}};

const state::ControllerProvider<Selection<std::optional<auth::AuthenticatedSessionIdentity>>> signedInIdentityProvider{
    [](state::Ref& ref) {
        return selectionOf<std::optional<auth::AuthenticatedSessionIdentity>>(
            ref, auth::sessionAuthStateProvider, [](const auth::AuthState& state) { return state.sessionIdentity(); });
    },
    {.name = QStringLiteral("directCallPeerSignedInIdentity"), .autoDispose = true}};

}  // namespace

const state::Provider<DirectCallPeerConversationSource> directCallPeerConversationSourceProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<conversations::ConversationRepository> repository =
            ref.watch(conversations::conversationRepositoryProvider);
        // Both functions hold the repository themselves, so a lookup that is still running keeps
        // it alive after this source was replaced.
        return DirectCallPeerConversationSource{
            .find = [repository](QString id, ConversationListScope scope) {
                return repository->findForScope(std::move(id), scope);
            },
            .list = [repository](ConversationListScope scope) { return repository->listSummariesForScope(scope); }};
    },
    {.name = QStringLiteral("directCallPeerConversationSource"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<conversations::LocalHistoryViewState> directCallPeerHistoryViewProvider{
    [](state::Ref& ref) { return ref.watch(conversations::localHistoryControllerProvider); },
    {.name = QStringLiteral("directCallPeerHistoryView"), .autoDispose = true}};

DirectCallPeerIdentity::DirectCallPeerIdentity(const QString& name, QString userId, std::optional<QString> avatarUrl)
    : _userId(std::move(userId)), _avatarUrl(std::move(avatarUrl)) {
    const QString trimmed = name.trimmed();
    _hasName = !trimmed.isEmpty();
    _displayName = _hasName ? trimmed : peer_identity_texts::fallbackName;
}

DirectCallPeerIdentity DirectCallPeerIdentity::fromContact(const Contact& contact) {
    return DirectCallPeerIdentity(contact.name, contact.id, contact.avatarUrl);
}

DirectCallPeerIdentity DirectCallPeerIdentity::fallback(QString userId) {
    return DirectCallPeerIdentity(QString(), std::move(userId));
}

std::size_t qHash(const DirectCallPeerIdentity& identity, std::size_t seed) noexcept {
    // The presence of the avatar is hashed beside its value, so a missing address and an empty one
    // are fed into the hash differently.
    return qHashMulti(seed, identity.userId(), identity.displayName(), identity.hasName(),
                      identity.avatarUrl().value_or(QString()), identity.avatarUrl().has_value());
}

std::strong_ordering operator<=>(const DirectCallPeerIdentityRequest& a, const DirectCallPeerIdentityRequest& b) {
    // QString::compare gives an int whose sign matters; comparing it with 0 turns it into an
    // ordering, so -3 becomes less.
    if (const int user = QString::compare(a.session.userId, b.session.userId); user != 0) return user <=> 0;
    if (const auto generation = a.session.generation <=> b.session.generation; generation != 0) return generation;
    if (const int peer = QString::compare(a.peerUserId, b.peerUserId); peer != 0) return peer <=> 0;
    // false sorts before true, so a request without a call id comes before one with it, and the
    // ids are compared only when both have one.
    if (const auto hasCall = a.callId.has_value() <=> b.callId.has_value(); hasCall != 0) return hasCall;
    if (a.callId) return QString::compare(*a.callId, *b.callId) <=> 0;
    return std::strong_ordering::equal;
}

std::size_t qHash(const DirectCallPeerIdentityRequest& request, std::size_t seed) noexcept {
    return qHashMulti(seed, request.session, request.peerUserId, request.callId.value_or(QString()),
                      request.callId.has_value());
}

// Works from the side of userId: for a call from u1 to u2, u1 gets u2 and u2 gets u1. A user on
// neither side has no peer, and the function throws.
QString directCallPeerUserId(const DirectCallSession& call, const QString& userId) {
    if (call.isCaller(userId)) return call.calleeUserId;
    if (call.isCallee(userId)) return call.callerUserId;
    throw DirectCallFormatException(peer_identity_texts::foreignCall);
}

QCoro::Task<std::optional<DirectCallPeerIdentity>> resolveKnownCallPeerIdentity(DirectCallPeerIdentityRequest request,
                                                                                QString conversationId,
                                                                                ConversationListScope scope,
                                                                                DirectCallPeerConversationFind find) {
    const std::optional<ConversationSummary> summary = co_await find(conversationId, scope);
    // The answer is checked against the id that was asked for, and peerOf then checks the members
    // again, as the history's match may be out of date.
    if (!summary || summary->id() != conversationId) co_return std::nullopt;
    co_return peerOf(*summary, request);
}

// The first match in list order wins, and archived conversations are listed only if the active
// ones gave none.
QCoro::Task<std::optional<DirectCallPeerIdentity>> resolveDirectCallPeerIdentity(DirectCallPeerIdentityRequest request,
                                                                                 DirectCallPeerConversationList list) {
    for (const ConversationListScope scope : {ConversationListScope::active, ConversationListScope::archived}) {
        QList<ConversationSummary> summaries;
        try {
            summaries = co_await list(scope);
        } catch (...) {
            // One failed list does not end the search; with both failing the result is the same as
            // finding nobody.
            continue;
        }
        for (const ConversationSummary& summary : summaries) {
            if (std::optional<DirectCallPeerIdentity> peer = peerOf(summary, request)) co_return peer;
        }
    }
    co_return std::nullopt;
}

DirectCallPeerIdentityLookup::DirectCallPeerIdentityLookup(std::optional<DirectCallPeerIdentity> identity)
    : state::Controller<DirectCallPeerIdentityLookupState>({false, std::move(identity)}) {}

// start is called while the provider still builds the controller. Putting the run off to a
// microtask keeps setState from happening before the controller has been handed over, since a
// lookup could finish without waiting.
void DirectCallPeerIdentityLookup::start(Run lookup) {
    async::scheduleMicrotask(this, [this, lookup = std::move(lookup)] {
        run(QPointer<DirectCallPeerIdentityLookup>(this), lookup);
    });
}

// Holds the controller through a QPointer, which turns null when the object is destroyed, so a
// late answer is dropped. The lookup is taken by value because the microtask's closure may be gone
// before the wait ends.
QCoro::Task<void> DirectCallPeerIdentityLookup::run(QPointer<DirectCallPeerIdentityLookup> self, Run lookup) {
    std::optional<DirectCallPeerIdentity> identity;
    try {
        identity = co_await lookup();
    } catch (...) {
        // An error ends the loading state just as an empty answer does, so watchers are not left
        // waiting.
        identity.reset();
    }
    if (self) self->setState({false, std::move(identity)});
}

const state::ControllerFamily<DirectCallPeerIdentityLookup, DirectCallPeerIdentityRequest>
    directCallPeerIdentityProvider{
        [](state::Ref& ref, const DirectCallPeerIdentityRequest& request) -> std::unique_ptr<DirectCallPeerIdentityLookup> {
            const DirectCallPeerConversationSource source = ref.watch(directCallPeerConversationSourceProvider);
            // Without a call id neither the session nor the history is watched, and the lists are
            // searched straight away.
            if (request.callId) {
                // An answer for a session that is no longer the signed-in one would name someone
                // from another account's conversations.
                if (ref.watch(signedInIdentityProvider) != request.session)
                    return std::make_unique<DirectCallPeerIdentityLookup>(std::nullopt);
                // A match turns the search into one read by id. If that read finds nobody there is
                // no search of the lists; a change of the match builds a new lookup.
                if (const std::optional<LocalHistoryMatch> match = ref.watch(localHistoryMatchProvider(request))) {
                    auto lookup = std::make_unique<DirectCallPeerIdentityLookup>();
                    const ConversationListScope scope =
                        match->archived ? ConversationListScope::archived : ConversationListScope::active;
                    lookup->start([request, find = source.find, conversationId = match->conversationId, scope] {
                        return resolveKnownCallPeerIdentity(request, conversationId, scope, find);
                    });
                    return lookup;
                }
            }
            auto lookup = std::make_unique<DirectCallPeerIdentityLookup>();
            lookup->start([request, list = source.list] { return resolveDirectCallPeerIdentity(request, list); });
            return lookup;
        },
        {.name = QStringLiteral("directCallPeerIdentity"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

DirectCallPeerIdentity DirectCallPeerIdentityResolver::resolve(const Sources& sources) {
    if (sources.session != _cachedSession || sources.peerUserId != _cachedPeerUserId) {
        // What was found for another person or another sign-in must never show for this one.
        _cached.reset();
        _cachedSession = sources.session;
        _cachedPeerUserId = sources.peerUserId;
    }
    const QString peer = sources.peerUserId.value_or(QString());
    const DirectCallPeerIdentity fallback = DirectCallPeerIdentity::fallback(peer);
    // An unknown peer or a missing session ends here, before any source is asked.
    if (peer.isEmpty() || !sources.session) return fallback;

    // For a call the lookup is the one source: open conversations are not consulted, and the
    // remembered identity is neither used nor replaced. While it loads, the fallback is shown.
    if (sources.lookupCallId) {
        if (!sources.lookup) return fallback;
        const DirectCallPeerIdentityLookupState lookup =
            sources.lookup(DirectCallPeerIdentityRequest{*sources.session, peer, sources.lookupCallId});
        if (!lookup.loading && lookup.identity && lookup.identity->userId() == peer) return *lookup.identity;
        return fallback;
    }

    const auto remember = [this](DirectCallPeerIdentity identity) {
        _cached = identity;
        return identity;
    };
    for (const conversations::Conversation& conversation : sources.openConversations) {
        if (conversation.isGroup()) continue;
        if (const Contact* member = memberWithId(conversation.members, peer))
            return remember(DirectCallPeerIdentity::fromContact(*member));
    }
    if (sources.unlistedDirectPeer) {
        if (const std::optional<Contact> contact = sources.unlistedDirectPeer(peer))
            return remember(DirectCallPeerIdentity::fromContact(*contact));
    }
    if (sources.lookup) {
        const DirectCallPeerIdentityLookupState lookup =
            sources.lookup(DirectCallPeerIdentityRequest{*sources.session, peer, std::nullopt});
        // Unlike the call branch this does not ask for loading to be over, so an identity already
        // present while loading is used.
        if (lookup.identity && lookup.identity->userId() == peer) return remember(*lookup.identity);
    }
    // Covers the time when no source knows the peer any more. If u2 was found in a conversation
    // that has since closed, the name stays; a switch to u3 has already emptied this and leads to
    // the fallback.
    if (_cached) return *_cached;
    return fallback;
}

}  // namespace trivalo::calls
