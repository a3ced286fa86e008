#pragma once

#include "core/async/stream.h"
#include "core/network/api_client.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/conversations/data/archive_settings.h"
#include "features/conversations/domain/chat_message.h"

#include <qcoro/qcorotask.h>

#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The archive settings as the list sees them: loading (none yet), known, or failed. A refetch
// keeps the last known value while it runs, so the list does not flicker back to its own
// overlays for the length of a request.
struct ArchivePreferencesState {
    enum class Phase { loading, value, failure };
    Phase phase = Phase::loading;
    std::optional<ArchivePreferences> value;
    QString error;

    // What readers apply: the value unless the last read failed.
    const ArchivePreferences* preferences() const {
        return phase != Phase::failure && value ? &*value : nullptr;
    }
    friend bool operator==(const ArchivePreferencesState&, const ArchivePreferencesState&) = default;
};

// Reads the server's archive settings once built and again on `refresh`. While it knows which
// groups are archived, a new message in one of them reads the settings again: the server may
// have unarchived the group on that message.
class ArchivePreferencesController final : public state::Controller<ArchivePreferencesState> {
public:
    struct Collaborators {
        // None: the default settings at once, and nothing is ever sent.
        std::shared_ptr<network::ApiClient> client;
        auth::SessionGuard guard;
        std::optional<async::Stream<ChatMessage>> messages;
    };

    explicit ArchivePreferencesController(Collaborators collaborators);
    ~ArchivePreferencesController() override;

    // Reads the settings again; a read still running is overtaken and its answer dropped.
    void refresh();
    void dispose();

private:
    QCoro::Task<void> load(std::uint64_t generation);
    void messageArrived(const ChatMessage& message);

    Collaborators _c;
    async::ScopedSubscription _messages;
    QSet<QString> _watched;
    std::uint64_t _generation = 0;
    bool _disposed = false;
};

// The writes of the archive settings for the signed-in session. Each sends only while both the
// session and the caller's own check (may be empty) are current; failures reach the caller, who
// refreshes `archivePreferencesProvider` after a success.
class ArchiveSettings {
public:
    ArchiveSettings(std::shared_ptr<network::ApiClient> client, auth::SessionGuard guard);

    QCoro::Task<void> update(QString path, formatting::Json body, network::IsCurrent isCurrent = {}) const;
    QCoro::Task<void> setKeepArchived(bool keepArchived, network::IsCurrent isCurrent = {}) const;
    // A group id that no path segment can hold throws ArgumentError before anything is sent.
    QCoro::Task<void> setGroupArchived(QString groupId, bool archived, network::IsCurrent isCurrent = {}) const;
    QCoro::Task<void> setGroupPinned(QString groupId, bool pinned, network::IsCurrent isCurrent = {}) const;

private:
    std::shared_ptr<network::ApiClient> _client;
    auth::SessionGuard _guard;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The settings of the signed-in user: the defaults without the API services; otherwise read
// through the session's client. A new session is a new scope and so a new read.
extern const state::ControllerProvider<ArchivePreferencesController> archivePreferencesProvider;

extern const state::Provider<std::shared_ptr<ArchiveSettings>> archiveSettingsProvider;

}  // namespace trivalo::conversations
