#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/application/windows_presence_visibility.h"
#include "features/conversations/domain/conversation.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// An order over contacts that agrees with their equality, so a contact can key a provider family.
bool operator<(const Contact& a, const Contact& b);

// ---- process scope -------------------------------------------------------------------------

// The id of the conversation open on screen, or none.
class ActiveConversationId final : public state::Controller<std::optional<QString>> {
    Q_OBJECT
public:
    void set(std::optional<QString> conversationId) { setState(std::move(conversationId)); }
};

// The home writes it when it opens and closes a conversation; a removed group's clean-up clears it.
extern const state::ControllerProvider<ActiveConversationId> activeConversationIdProvider;

// The window whose exposure stands for the user's presence; none until the root sets it.
extern const state::Provider<QPointer<QWindow>> presenceWindowProvider;

// The window-visibility source: the host's report when the host serves channels, else the
// window's exposure, sampled on its changes and every 30 s.
extern const state::Provider<std::shared_ptr<WindowsPresenceVisibility>> windowsPresenceVisibilityProvider;

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The app-wide conversation list of the signed-in user, its presence and group caches.
extern const state::ControllerProvider<ConversationsController> conversationsProvider;

// The presence map screens read; recomputed on every presence change while a list is held.
extern const state::Provider<QHash<QString, RemotePresence>> conversationPresenceProvider;

// Keeps the contact's presence subscribed while watched (an open direct chat's peer).
extern const state::ProviderFamily<bool, Contact> openDirectPresenceProvider;

// The own-presence wish of the signed-in user, following the window while watched.
extern const state::Provider<bool> authenticatedPresenceLifecycleBootstrapProvider;

// Forgets what the app holds for a group the user lost: draft, local decorations, message lists,
// the open conversation and queued uploads.
void runGroupRemovalCleanup(state::ProviderContainer& session, const QString& conversationId,
                            const std::optional<Conversation>& conversation);

}  // namespace trivalo::conversations
