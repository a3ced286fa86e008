/*
 * Connects the conversation rows to the app's providers. The rows pull what they need through
 * closures, either straight from the container or, for drafts and presence, from a small cache
 * that subscriptions keep up to date. A change never rewrites rows here: it emits invalidated(),
 * and the owner is expected to rebuild. The closures must be filled in before the rows are made,
 * while the subscriptions need the finished rows as parent.
 */
#include "features/conversations/presentation/list/conversation_row_sources.h"

#include "core/config/app_environment_providers.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/profile/application/avatar_providers.h"

#include <QDebug>
#include <QPointer>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// What the rows read often and the container would look up again for every row: kept here and
// replaced when the providers change.
struct Cached {
    // Sharing the ownership keeps the drafts object alive for as long as the `draft` closure may
    // ask it.
    std::shared_ptr<ConversationDrafts> drafts;
    QHash<QString, RemotePresence> presence;
};

// Holds the rows' subscriptions; a child of the rows, so they end with them.
class Following final : public QObject {
public:
    using QObject::QObject;
    // The callbacks stored here may hold a bare pointer to this object, since they cannot outlive
    // it.
    std::vector<state::Subscription> subscriptions;
    QMetaObject::Connection drafts;
};

}  // namespace

std::unique_ptr<ConversationRows> makeConversationRows(ProviderContainer& container, QObject* parent) {
    ProviderContainer* c = &container;
    auto cached = std::make_shared<Cached>();
    auto s = std::make_shared<ConversationRowSources>();
    s->currentUserId = [c] { return c->read(auth::sessionAuthStateProvider).userId(); };
    s->authenticated = [c] { return c->read(auth::sessionAuthStateProvider).status() == auth::AuthStatus::authenticated; };
    s->avatarScopeUserId = [c]() -> std::optional<QString> {
        const auto& scope = c->read(profile::avatarSessionScopeProvider);
        return scope ? std::optional<QString>(scope->userId) : std::nullopt;
    };
    s->avatarDiskCacheEnabled = [c] { return c->read(profile::avatarDiskCacheEnabledProvider); };
    // The returned hash shares its data with the cached one. ConversationRows::update() relies on
    // that: while both still share, it knows the presence has not changed without comparing
    // entries.
    s->presence = [cached] { return cached->presence; };
    s->draft = [cached](const QString& conversationId) {
        return cached->drafts ? cached->drafts->textFor(conversationId) : QString();
    };
    s->apiServices = [c] { return c->read(config::useApiServicesProvider); };
    // The clear action lives in the signed-in session; rows built over the process ask that one.
    s->clearGroupAvailable = [c] {
        // The session container may be absent, and reading the action from it may throw; both
        // count as "not available", so the menu entry is disabled rather than the rebuild failing.
        state::ProviderContainer* session = auth::openSessionContainer(*c);
        try {
            return session != nullptr && session->read(clearGroupHistoryActionProvider).has_value();
        } catch (const std::exception&) {
            return false;
        }
    };
    // Calls are not part of the app yet: no row shows the in-call line until they are.
    s->currentCall = [] { return std::optional<ConversationRowCall>{}; };
    auto dateTime = std::make_shared<formatting::TrivaloDateTime>(*c->read(platform::clockProvider));
    // Read once for these rows: the choice between 12 and 24 hours stays the same for as long as
    // they live.
    const bool use24Hours = formatting::systemUses24HourFormat();
    s->messageTime = [dateTime, use24Hours](const QDateTime& instant, bool english) {
        return dateTime->time(instant, english, use24Hours);
    };

    auto rows = std::make_unique<ConversationRows>(s, parent);
    auto* following = new Following(rows.get());
    // Guards the callbacks against running while the rows are being destroyed, when the pointer is
    // already null but the subscriptions still exist.
    QPointer<ConversationRows> self(rows.get());
    auto invalidate = [self] {
        if (self) emit self->invalidated();
    };

    auto followDrafts = [following, cached, invalidate](const std::shared_ptr<ConversationDrafts>& drafts) {
        // The old drafts must be let go first, or their changes would go on invalidating the rows
        // after the switch. Disconnecting the default connection of the first call does nothing.
        QObject::disconnect(following->drafts);
        cached->drafts = drafts;
        if (drafts) following->drafts = QObject::connect(drafts.get(), &ConversationDrafts::changed, following, invalidate);
    };
    try {
        following->subscriptions.push_back(container.listen(
            conversationDraftsProvider,
            [followDrafts, invalidate](const std::optional<std::shared_ptr<ConversationDrafts>>& previous,
                                       const std::shared_ptr<ConversationDrafts>& next) {
                followDrafts(next);
                // Without a previous value this is the first delivery, which fills the cache while
                // the rows are still being set up; there is nothing to rebuild yet.
                if (previous) invalidate();
            },
            true));
    } catch (const std::exception& e) {
        // A failed read leaves `cached->drafts` null, for which the `draft` closure answers an
        // empty text.
        qWarning() << "conversation rows: no drafts:" << e.what();
    }
    // The presence map belongs to a signed-in session: rows over the retained history of a
    // signed-out or restoring app show none (the list builds its rows again once a session opens).
    if (container.reaches(conversationPresenceProvider)) {
        try {
            following->subscriptions.push_back(container.listen(
                conversationPresenceProvider,
                [cached, invalidate](const std::optional<QHash<QString, RemotePresence>>& previous,
                                     const QHash<QString, RemotePresence>& next) {
                    // Stored before invalidating, because a rebuild started by the signal reads
                    // the cache at once.
                    cached->presence = next;
                    if (previous) invalidate();
                },
                true));
        } catch (const std::exception& e) {
            qWarning() << "conversation rows: the presence could not be read:" << e.what();
        }
    }
    try {
        // These three values are read from the container at each rebuild, so their callbacks have
        // nothing to cache. They share one try: when one listen throws, those after it are
        // skipped, and those already made stay.
        following->subscriptions.push_back(container.listen(
            profile::avatarSessionScopeProvider,
            [invalidate](const auto&, const auto&) { invalidate(); }));
        following->subscriptions.push_back(container.listen(
            profile::avatarDiskCacheEnabledProvider, [invalidate](const auto&, const auto&) { invalidate(); }));
        following->subscriptions.push_back(
            container.listen(auth::sessionAuthStateProvider, [invalidate](const auto&, const auto&) { invalidate(); }));
    } catch (const std::exception& e) {
        qWarning() << "conversation rows: the session is out of reach:" << e.what();
    }
    return rows;
}

}  // namespace trivalo::conversations
