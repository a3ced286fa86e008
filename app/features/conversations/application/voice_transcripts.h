#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/serial_queue.h"
#include "core/localization/voice_transcript_preference.h"
#include "core/network/api_client.h"
#include "core/session/auth_state.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

using localization::VoiceTranscriptMode;

// The transcript fetches of one signed-in account, strictly one after another in the order asked:
// opening a chat with many notes sends one transcript request at a time. A failed fetch fails only
// its own caller. Each fetch's time limit counts from the moment its turn begins.
class VoiceTranscriptFetcher {
public:
    VoiceTranscriptFetcher(std::shared_ptr<network::ApiClient> client, async::Clock& clock);

    async::Future<std::optional<QString>> fetch(QString messageId, QString attachmentId,
                                                std::function<bool()> stillCurrent);
    std::size_t pendingCount() const { return _queue.pendingCount(); }

private:
    std::shared_ptr<network::ApiClient> _client;
    async::Clock& _clock;
    async::SerialQueue _queue;
};

// Whether the server offers transcripts: none while it is being asked and after a failed ask
// (readers then show nothing), else the answer.
struct VoiceTranscriptAvailabilityState {
    enum class Phase { asking, known, failed };
    Phase phase = Phase::asking;
    bool available = false;

    std::optional<bool> value() const { return phase == Phase::known ? std::optional(available) : std::nullopt; }
    friend bool operator==(const VoiceTranscriptAvailabilityState&, const VoiceTranscriptAvailabilityState&) = default;
};

// Asks the server once when made, and again on `askAgain` unless the answer was yes. Without a
// client (the app does not use the API services) the answer is no at once.
class VoiceTranscriptAvailability final : public state::Controller<VoiceTranscriptAvailabilityState> {
public:
    VoiceTranscriptAvailability(std::shared_ptr<network::ApiClient> client, auth::SessionGuard guard);
    ~VoiceTranscriptAvailability() override;

    void askAgain();
    void dispose();

private:
    QCoro::Task<void> ask(std::uint64_t generation);

    std::shared_ptr<network::ApiClient> _client;
    auth::SessionGuard _guard;
    std::uint64_t _generation = 0;
    bool _disposed = false;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// Released when nothing listens to it: asked anew when it is next used.
extern const state::ControllerProvider<VoiceTranscriptAvailability> voiceTranscriptAvailableProvider;
// The account's mode, stored under its API base address and user id; restoring starts when made.
extern const state::ControllerProvider<localization::VoiceTranscriptPreference> voiceTranscriptPreferenceProvider;
extern const state::Provider<std::shared_ptr<VoiceTranscriptFetcher>> voiceTranscriptFetchProvider;

// What the transcript views read of the signed-in account: its identity, its mode, whether the
// server offers transcripts, and its fetch queue and preference. `changed` follows all of them.
class VoiceTranscriptAccount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<auth::AuthenticatedSessionIdentity> identity() const = 0;
    // None until the stored mode is restored, and while nobody is signed in.
    virtual std::optional<VoiceTranscriptMode> mode() const = 0;
    // None while the server is being asked or the last ask failed; false without the API services
    // or while nobody is signed in.
    virtual std::optional<bool> available() const = 0;
    virtual void askAvailability() = 0;
    // Whether a view that shows the availability is there: the answer is held (and asked when
    // first held) only while one is.
    virtual void setWatching(bool watching) = 0;
    // Fails with StateError when nobody is signed in.
    virtual async::Future<std::optional<QString>> fetch(QString messageId, QString attachmentId,
                                                        std::function<bool()> stillCurrent) = 0;
    // The account's preference holder now (null while nobody is signed in): a mode picked for one
    // holder is not given to the next.
    virtual const void* preferenceHolder() const = 0;
    // Fails with the preference's write error.
    virtual async::Future<void> select(VoiceTranscriptMode mode) = 0;

signals:
    void changed();
};

// The account of the open session scope of `process`, following sign-in, sign-out and changes of
// account. While it watches, it holds the availability: once no account does, the answer is let go
// and asked anew when next held.
class SessionVoiceTranscriptAccount final : public VoiceTranscriptAccount {
    Q_OBJECT
public:
    explicit SessionVoiceTranscriptAccount(state::ProviderContainer& process, bool watching = true,
                                           QObject* parent = nullptr);
    ~SessionVoiceTranscriptAccount() override;

    std::optional<auth::AuthenticatedSessionIdentity> identity() const override;
    std::optional<VoiceTranscriptMode> mode() const override;
    std::optional<bool> available() const override;
    void askAvailability() override;
    void setWatching(bool watching) override;
    async::Future<std::optional<QString>> fetch(QString messageId, QString attachmentId,
                                                std::function<bool()> stillCurrent) override;
    const void* preferenceHolder() const override;
    async::Future<void> select(VoiceTranscriptMode mode) override;

private:
    void follow();
    void leave();
    void holdAvailability();

    state::ProviderContainer& _process;
    bool _apiServices = false;
    bool _watching = true;
    state::ProviderContainer* _session = nullptr;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    QPointer<localization::VoiceTranscriptPreference> _preference;
    std::optional<VoiceTranscriptMode> _mode;
    std::optional<bool> _available;
    state::Subscription _modeSubscription;
    state::Subscription _availableSubscription;
};

}  // namespace trivalo::conversations
