/*
 * Connects voice transcription to the open session: queued transcript fetches, a check of whether
 * transcription is available, a stored preference and an account object that brings them together.
 * SessionVoiceTranscriptAccount listens to the session scope of the process; when a session opens,
 * follow() reads its providers and mirrors mode and availability in fields, and when it closes,
 * leave() drops them. The availability controller numbers its requests, so an answer to an
 * outdated one is ignored.
 */
#include "features/conversations/application/voice_transcripts.h"

#include "core/async/async_errors.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/state_error.h"
#include "features/conversations/data/voice_transcript_fetch.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace trivalo::conversations {

// ---- the fetch queue -----------------------------------------------------------------------------

VoiceTranscriptFetcher::VoiceTranscriptFetcher(std::shared_ptr<network::ApiClient> client, async::Clock& clock)
    : _client(std::move(client)), _clock(clock) {}

// The queued request shares ownership of the client but holds the clock only by address, so the
// clock has to outlive every request still in the queue.
async::Future<std::optional<QString>> VoiceTranscriptFetcher::fetch(QString messageId, QString attachmentId,
                                                                    std::function<bool()> stillCurrent) {
    // Not a coroutine itself: it only starts one, with everything it needs copied in.
    return _queue.enqueue([client = _client, clock = &_clock, messageId = std::move(messageId),
                           attachmentId = std::move(attachmentId), stillCurrent = std::move(stillCurrent)] {
        return fetchVoiceTranscript(client, *clock, messageId, attachmentId, stillCurrent);
    });
}

// ---- availability --------------------------------------------------------------------------------

VoiceTranscriptAvailability::VoiceTranscriptAvailability(std::shared_ptr<network::ApiClient> client,
                                                         auth::SessionGuard guard)
    : _client(std::move(client)), _guard(std::move(guard)) {
    // Without a client the answer is a definite no, given at once; askAgain() then never sends a
    // request either.
    if (!_client) {
        setState({VoiceTranscriptAvailabilityState::Phase::known, false});
        return;
    }
    ask(++_generation);
}

VoiceTranscriptAvailability::~VoiceTranscriptAvailability() { dispose(); }

void VoiceTranscriptAvailability::askAgain() {
    // A yes is final for this controller, while a no or a failure may be asked again. Asking
    // during a running request outdates it: when request 2 starts, the answer to request 1 is
    // dropped.
    if (_disposed || !_client || state().value() == true) return;
    setState({VoiceTranscriptAvailabilityState::Phase::asking, false});
    ask(++_generation);
}

void VoiceTranscriptAvailability::dispose() {
    if (_disposed) return;
    _disposed = true;
    ++_generation;
}

QCoro::Task<void> VoiceTranscriptAvailability::ask(std::uint64_t generation) {
    // After the await `this` may be gone, so the code below uses only this pointer and the copied
    // guard, both kept in the coroutine's frame.
    QPointer<VoiceTranscriptAvailability> self(this);
    const auth::SessionGuard guard = _guard;
    // Stays empty when the request throws, which keeps a failure apart from an answered no.
    std::optional<bool> answer;
    try {
        auto reading = readVoiceTranscriptAvailability(_client, guard.predicate());
        answer = co_await reading;
    } catch (const std::exception& error) {
        qWarning() << "chat: voice transcription availability is unknown:" << error.what();
    }
    // The pointer is tested before any member is read. The guard also drops an answer that arrives
    // once its session is no longer current, even if the controller is still alive.
    if (!self || self->_disposed || self->_generation != generation || !guard.isCurrent()) co_return;
    if (answer) {
        self->setState({VoiceTranscriptAvailabilityState::Phase::known, *answer});
    } else {
        self->setState({VoiceTranscriptAvailabilityState::Phase::failed, false});
    }
}

// ---- providers -------------------------------------------------------------------------------------

const state::ControllerProvider<VoiceTranscriptAvailability> voiceTranscriptAvailableProvider{
    [](state::Ref& ref) {
        // With API services off the controller gets a null client and settles on unavailable
        // without a request.
        const bool api = ref.watch(config::useApiServicesProvider);
        auto controller = std::make_unique<VoiceTranscriptAvailability>(
            api ? ref.watch(auth::authApiClientProvider) : nullptr, ref.watch(auth::sessionGuardProvider));
        VoiceTranscriptAvailability* raw = controller.get();
        ref.onDispose([raw] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("voiceTranscriptAvailable"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerProvider<localization::VoiceTranscriptPreference> voiceTranscriptPreferenceProvider{
    [](state::Ref& ref) {
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        const auth::AuthenticatedSessionIdentity& identity = ref.watch(auth::sessionIdentityProvider);
        std::shared_ptr<platform::Preferences> preferences = ref.watch(platform::preferencesProvider);
        // The storage key is built from the API base URL and the user id, so the choice is kept
        // per account and server.
        auto preference = std::make_unique<localization::VoiceTranscriptPreference>(
            *preferences, localization::voiceTranscriptStorageKey(environment.apiBaseUrl.toString(), identity.userId));
        // The holder keeps a reference to the store: the store stays for as long as it does.
        ref.onDispose([preferences] {});
        preference->restore();
        return preference;
    },
    {.name = QStringLiteral("voiceTranscriptPreference"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<VoiceTranscriptFetcher>> voiceTranscriptFetchProvider{
    [](state::Ref& ref) {
        return std::make_shared<VoiceTranscriptFetcher>(ref.watch(auth::authApiClientProvider),
                                                        *ref.watch(auth::sessionClockProvider));
    },
    {.name = QStringLiteral("voiceTranscriptFetch"), .scope = state::ScopeKind::Identity}};

// ---- the account of the open session ------------------------------------------------------------

SessionVoiceTranscriptAccount::SessionVoiceTranscriptAccount(state::ProviderContainer& process, bool watching,
                                                             QObject* parent)
    : VoiceTranscriptAccount(parent), _process(process), _watching(watching) {
    try {
        _apiServices = process.read(config::useApiServicesProvider);
        const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider);
        if (scope) {
            connect(scope.get(), &auth::SessionScope::opened, this, [this] {
                // The former session's subscriptions and pointers have to go before follow() fills
                // the same fields from the new one.
                leave();
                follow();
                emit changed();
            });
            connect(scope.get(), &auth::SessionScope::closing, this, [this] {
                // `_session` is a plain pointer to a container this object does not own, so it is
                // dropped while the session closes, before listeners are told.
                leave();
                emit changed();
            });
        }
    } catch (const std::exception& error) {
        qWarning() << "chat: voice transcripts cannot follow the session:" << error.what();
    }
    // Picks up a session that was already open before the connections above were made.
    follow();
}

SessionVoiceTranscriptAccount::~SessionVoiceTranscriptAccount() { leave(); }

void SessionVoiceTranscriptAccount::follow() {
    if (!_apiServices) return;
    state::ProviderContainer* session = auth::openSessionContainer(_process);
    if (!session) return;
    try {
        _session = session;
        _identity = session->read(auth::sessionIdentityProvider);
        _preference = &session->read(voiceTranscriptPreferenceProvider.controller);
        _modeSubscription = session->listen(
            voiceTranscriptPreferenceProvider,
            [this](const auto&, const std::optional<VoiceTranscriptMode>& mode) {
                // A repeated value raises no signal, so listeners hear only of real changes.
                if (_mode == mode) return;
                _mode = mode;
                emit changed();
            },
            true);
        if (_watching) holdAvailability();
    } catch (const std::exception& error) {
        qWarning() << "chat: voice transcripts are out of reach:" << error.what();
        // The session and identity may already be set when a later read throws; clearing
        // everything avoids a half-followed session.
        leave();
    }
}

void SessionVoiceTranscriptAccount::holdAvailability() {
    _availableSubscription = _session->listen(
        voiceTranscriptAvailableProvider,
        [this](const auto&, const VoiceTranscriptAvailabilityState& state) {
            // Compares the value, not the phase: a phase change that leaves value() the same is
            // not announced.
            if (_available == state.value()) return;
            _available = state.value();
            emit changed();
        },
        true);
}

void SessionVoiceTranscriptAccount::setWatching(bool watching) {
    if (watching == _watching) return;
    // Remembered even without a session, because follow() reads it when the next one opens.
    _watching = watching;
    if (!_session) return;
    try {
        if (watching) {
            holdAvailability();
        } else {
            _availableSubscription.close();
            // Cleared with the subscription, since nothing would keep the last answer up to date
            // any more.
            _available.reset();
        }
    } catch (const std::exception& error) {
        qWarning() << "chat: voice transcription availability is out of reach:" << error.what();
    }
    emit changed();
}

// Closes the subscriptions before letting go of the container they came from. It emits nothing
// itself; the session handlers do so afterwards, and the destructor stays silent.
void SessionVoiceTranscriptAccount::leave() {
    _modeSubscription.close();
    _availableSubscription.close();
    _session = nullptr;
    _identity.reset();
    _preference = nullptr;
    _mode.reset();
    _available.reset();
}

std::optional<auth::AuthenticatedSessionIdentity> SessionVoiceTranscriptAccount::identity() const {
    return _identity;
}

std::optional<VoiceTranscriptMode> SessionVoiceTranscriptAccount::mode() const { return _mode; }

std::optional<bool> SessionVoiceTranscriptAccount::available() const {
    // False is a definite no, for lack of API services or of an identity. Past this line an empty
    // result means that no answer is held, either because none has come or because nobody is
    // watching.
    if (!_apiServices || !_identity) return false;
    return _available;
}

void SessionVoiceTranscriptAccount::askAvailability() {
    if (!_session) return;
    try {
        _session->read(voiceTranscriptAvailableProvider.controller).askAgain();
    } catch (const std::exception& error) {
        qWarning() << "chat: voice transcription availability cannot be asked:" << error.what();
    }
}

async::Future<std::optional<QString>> SessionVoiceTranscriptAccount::fetch(QString messageId, QString attachmentId,
                                                                           std::function<bool()> stillCurrent) {
    // The missing session is reported through the future rather than thrown, so a caller handles
    // it like a failed fetch.
    if (!_session) {
        return async::Future<std::optional<QString>>::failed(
            std::make_exception_ptr(state::StateError(QStringLiteral("Nobody is signed in."))));
    }
    return _session->read(voiceTranscriptFetchProvider)
        ->fetch(std::move(messageId), std::move(attachmentId), std::move(stillCurrent));
}

// Null outside a session. The untyped address lets a caller compare holders without reaching the
// preference through it.
const void* SessionVoiceTranscriptAccount::preferenceHolder() const { return _preference.data(); }

async::Future<void> SessionVoiceTranscriptAccount::select(VoiceTranscriptMode mode) {
    // Without a session the call completes normally, but the choice is stored nowhere.
    if (!_preference) return async::Future<void>::ready();
    // `_mode` is not set here; it changes through the listener registered in follow(), which also
    // emits `changed`.
    return async::toFuture(_preference->select(mode));
}

}  // namespace trivalo::conversations
