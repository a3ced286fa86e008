#pragma once

#include "core/network/api_client.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

namespace preferred_reaction {
// What stands in for no preference.
QString fallback();
QString path();
// The reactions the sheet offers when the user prefers nothing of the catalogue, in order.
const QStringList& defaultQuickReactions();
}  // namespace preferred_reaction

// Whether `emoji` is one of the chat's catalogue, compared as exact text (a heart without its
// U+FE0F is another text).
bool isCatalogueEmoji(const QString& emoji);

// The preferred reaction in the server's answer: its `emoji` member when that is a catalogue
// emoji; anything else (missing, not a text, not in the catalogue) counts as no preference.
QString preferredReactionFromAnswer(const network::Json& answer);

// The six reactions the message sheet offers: the preferred one first, then the defaults without
// it. Nothing, or an emoji outside the catalogue, gives the defaults.
QStringList quickReactionEmojis(const std::optional<QString>& preferred);

// The preferred reaction as readers see it without waiting: loading (no value yet), known, or
// failed (no value: readers fall back to the defaults).
struct PreferredReactionState {
    enum class Phase { loading, value, failure };
    Phase phase = Phase::loading;
    QString emoji;

    std::optional<QString> current() const { return phase == Phase::value ? std::optional(emoji) : std::nullopt; }
    friend bool operator==(const PreferredReactionState&, const PreferredReactionState&) = default;
};

// Reads the signed-in user's preferred reaction once, when built; invalidating its provider
// reads it again.
class PreferredReactionController final : public state::Controller<PreferredReactionState> {
public:
    // No client: the fallback at once, and nothing is asked.
    PreferredReactionController(std::shared_ptr<network::ApiClient> client, auth::SessionGuard guard);
    ~PreferredReactionController() override;

    void dispose();

private:
    QCoro::Task<void> load(std::uint64_t generation);

    std::shared_ptr<network::ApiClient> _client;
    auth::SessionGuard _guard;
    std::uint64_t _generation = 0;
    bool _disposed = false;
};

// Stores `emoji` as the preferred reaction: a session-bound PUT that is not sent (and fails with
// MUTATION_SUPERSEDED) once `isCurrent` answers false. The answer's body is not read.
QCoro::Task<void> savePreferredReaction(std::shared_ptr<network::ApiClient> client, QString emoji,
                                        network::IsCurrent isCurrent);

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The signed-in user's preferred reaction, read through the session's client. A new session is a
// new scope and so a new read; the picker invalidates it after a save.
extern const state::ControllerProvider<PreferredReactionController> preferredReactionProvider;

// The preferred reaction as the message sheet reads it now, from the process container: the
// fallback while nobody is signed in, none while it loads or after a failed read.
std::optional<QString> currentPreferredReaction(state::ProviderContainer& process);

}  // namespace trivalo::conversations
