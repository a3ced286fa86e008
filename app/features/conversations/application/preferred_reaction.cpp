/*
 * Loads, offers and stores the user's favourite emoji for reacting to messages. The controller
 * starts one read when it is built and ends in the value or the failure phase;
 * currentPreferredReaction reads that state without waiting, and quickReactionEmojis turns the
 * result into the list to show. Saving is a separate PUT that leaves the controller's state alone,
 * so a new value shows only after another read.
 */
#include "features/conversations/application/preferred_reaction.h"

#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/domain/chat_emoji_catalogue.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <utility>

namespace trivalo::conversations {

namespace preferred_reaction {

QString fallback() { return QString::fromUcs4(U"\U0001F44D"); }

QString path() { return QStringLiteral("/api/v1/messages/reaction-preference"); }

const QStringList& defaultQuickReactions() {
    // Written as code points, like the catalogue: the heart must keep its U+FE0F.
    static const QStringList defaults{
        QString::fromUcs4(U"\U0001F44D"), QString::fromUcs4(U"\u2764\uFE0F"), QString::fromUcs4(U"\U0001F602"),
        QString::fromUcs4(U"\U0001F62E"), QString::fromUcs4(U"\U0001F622"), QString::fromUcs4(U"\U0001F64F"),
    };
    return defaults;
}

}  // namespace preferred_reaction

bool isCatalogueEmoji(const QString& emoji) {
    for (const ChatEmojiEntry& entry : chatEmojiCatalogue()) {
        if (entry.emoji == emoji) return true;
    }
    return false;
}

QString preferredReactionFromAnswer(const network::Json& answer) {
    if (answer.is_object()) {
        const auto member = answer.find("emoji");
        if (member != answer.end() && member->is_string()) {
            const QString emoji = QString::fromStdString(member->get<std::string>());
            if (isCatalogueEmoji(emoji)) return emoji;
        }
    }
    return preferred_reaction::fallback();
}

QStringList quickReactionEmojis(const std::optional<QString>& preferred) {
    const QStringList& defaults = preferred_reaction::defaultQuickReactions();
    if (!preferred || !isCatalogueEmoji(*preferred)) return defaults;
    // The list keeps the length of the defaults. Preferring U+1F622, itself a default, moves it to
    // the front and keeps the other five in order; an emoji that is not among the defaults pushes
    // out the last one, U+1F64F.
    QStringList quick{*preferred};
    for (const QString& emoji : defaults) {
        if (quick.size() == defaults.size()) break;
        if (emoji != *preferred) quick.append(emoji);
    }
    return quick;
}

// ---- the controller ------------------------------------------------------------------------------

PreferredReactionController::PreferredReactionController(std::shared_ptr<network::ApiClient> client,
                                                         auth::SessionGuard guard)
    : _client(std::move(client)), _guard(std::move(guard)) {
    // Ends in the value phase, not in failure, so readers get the fallback emoji as a known
    // preference.
    if (!_client) {
        setState({PreferredReactionState::Phase::value, preferred_reaction::fallback()});
        return;
    }
    // The returned task is not kept: a QCoro task starts at once and runs on without its handle,
    // which is why load checks for itself whether its result is still wanted.
    load(++_generation);
}

PreferredReactionController::~PreferredReactionController() { dispose(); }

void PreferredReactionController::dispose() {
    if (_disposed) return;
    _disposed = true;
    // A load still waiting now holds an old generation and sets no state when it resumes.
    ++_generation;
}

QCoro::Task<void> PreferredReactionController::load(std::uint64_t generation) {
    // The controller may be destroyed while the read is pending. The client and guard are
    // therefore copied into the coroutine, and after the wait members are reached only through
    // `self`, once it is known to be non-null.
    QPointer<PreferredReactionController> self(this);
    const std::shared_ptr<network::ApiClient> client = _client;
    const auth::SessionGuard guard = _guard;
    std::optional<QString> read;
    try {
        network::ApiReadOperation<network::Json> operation =
            client->getWithDrain(preferred_reaction::path(), guard.predicate());
        const async::Future<network::ApiResponse<network::Json>> response = operation.response;
        const network::ApiResponse<network::Json> answer = co_await response;
        // An answer without a usable emoji still counts as a successful read and yields the
        // fallback. Only an exception leaves `read` empty and leads to the failure phase.
        read = preferredReactionFromAnswer(answer.data);
    } catch (const std::exception& error) {
        qWarning() << "chat: the preferred reaction did not load:" << error.what();
    }
    // `self` must be tested first, since the next two tests dereference it. A late result, or one
    // for a session that has ended, is dropped without touching the state.
    if (!self || self->_disposed || self->_generation != generation || !guard.isCurrent()) co_return;
    if (read) {
        self->setState({PreferredReactionState::Phase::value, *read});
    } else {
        self->setState({PreferredReactionState::Phase::failure, {}});
    }
}

// Nothing is caught here, so a failed request reaches the awaiting caller as an exception.
QCoro::Task<void> savePreferredReaction(std::shared_ptr<network::ApiClient> client, QString emoji,
                                        network::IsCurrent isCurrent) {
    network::ApiSendOperation<network::Json> operation = client->putWithDrain(
        preferred_reaction::path(), std::move(isCurrent), network::Json{{"emoji", emoji.toStdString()}});
    const async::Future<network::ApiResponse<network::Json>> response = operation.response;
    co_await response;
}

const state::ControllerProvider<PreferredReactionController> preferredReactionProvider{
    [](state::Ref& ref) {
        auto controller = std::make_unique<PreferredReactionController>(ref.watch(auth::authApiClientProvider),
                                                                        ref.watch(auth::sessionGuardProvider));
        PreferredReactionController* raw = controller.get();
        // dispose() acts only once, so the destructor's own call after this one does nothing.
        ref.onDispose([raw] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("preferredReaction"), .scope = state::ScopeKind::Identity}};

std::optional<QString> currentPreferredReaction(state::ProviderContainer& process) {
    try {
        const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider);
        state::ProviderContainer* session = scope ? scope->container() : nullptr;
        // No session gives the fallback, while an exception below gives nothing;
        // quickReactionEmojis accepts either.
        if (!session) return preferred_reaction::fallback();
        return session->read(preferredReactionProvider).current();
    } catch (const std::exception& error) {
        qWarning() << "chat: the preferred reaction is out of reach:" << error.what();
        return std::nullopt;
    }
}

}  // namespace trivalo::conversations
