/*
 * Reads the archive preferences into observable state and sends changes to them. The controller
 * loads once at creation and again whenever a message arrives in a group that the last successful
 * read listed as archived. `_generation` numbers the loads, so only the newest may set the state.
 * `ArchiveSettings` is the writing side; it does not touch the controller, so a write by itself
 * starts no reload here.
 */
#include "features/conversations/application/archive_preferences_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/application/realtime_providers.h"

#include <QPointer>

#include <utility>

namespace trivalo::conversations {

namespace {

using Phase = ArchivePreferencesState::Phase;

// Joins the session's check with the caller's; an empty caller check counts as passed, leaving the
// guard alone to decide.
network::IsCurrent both(const auth::SessionGuard& guard, network::IsCurrent isCurrent) {
    return [guard, isCurrent = std::move(isCurrent)] { return guard.isCurrent() && (!isCurrent || isCurrent()); };
}

// The shared client is a parameter of this coroutine, so it lives until the request ends, even if
// the `ArchiveSettings` that started it is gone. `updateArchiveSetting` itself is only given a
// reference.
QCoro::Task<void> sendSetting(std::shared_ptr<network::ApiClient> client, QString path, formatting::Json body,
                              network::IsCurrent isCurrent) {
    QCoro::Task<void> update = updateArchiveSetting(*client, std::move(path), std::move(body), std::move(isCurrent));
    co_await update;
}

}  // namespace

ArchivePreferencesController::ArchivePreferencesController(Collaborators collaborators)
    : _c(std::move(collaborators)) {
    // Without a client the default preferences stand as a finished value: nothing is loaded or
    // listened to, and a later `refresh` returns at once.
    if (!_c.client) {
        setState({Phase::value, ArchivePreferences{}, {}});
        return;
    }
    if (_c.messages) {
        _messages = _c.messages->listen([this](const ChatMessage& message) { messageArrived(message); });
    }
    refresh();
}

ArchivePreferencesController::~ArchivePreferencesController() { dispose(); }

void ArchivePreferencesController::dispose() {
    // Runs from both the provider's disposal and the destructor; the second call does nothing.
    // Raising the generation makes a load still under way drop its answer, and cancelling ends the
    // listener that captured `this`.
    if (_disposed) return;
    _disposed = true;
    ++_generation;
    _messages.cancel();
}

void ArchivePreferencesController::messageArrived(const ChatMessage& message) {
    // The watched groups are empty until a first read succeeds, so earlier messages trigger
    // nothing. A failed reload leaves the previous set in use.
    if (_watched.contains(message.conversationId())) refresh();
}

void ArchivePreferencesController::refresh() {
    if (_disposed || !_c.client) return;
    const std::uint64_t generation = ++_generation;
    // Starting from the current state keeps the preferences already read available while the new
    // load runs.
    ArchivePreferencesState next = state();
    next.phase = Phase::loading;
    next.error.clear();
    setState(std::move(next));
    // The task is not awaited: it has already started and runs on by itself, turning its failures
    // into state.
    load(generation);
}

QCoro::Task<void> ArchivePreferencesController::load(std::uint64_t generation) {
    QPointer<ArchivePreferencesController> self(this);
    // The client and guard are copied because the controller may be destroyed during the wait;
    // afterwards its members are reached only through `self`.
    const std::shared_ptr<network::ApiClient> client = _c.client;
    const auth::SessionGuard guard = _c.guard;
    std::optional<ArchivePreferences> read;
    QString failure;
    try {
        network::ApiReadOperation<network::Json> operation =
            client->getWithDrain(archive_settings::settingsPath(), guard.predicate());
        const async::Future<network::ApiResponse<network::Json>> response = operation.response;
        const network::ApiResponse<network::Json> answer = co_await response;
        // Parsing sits inside the try as well, so an answer that cannot be read ends in the
        // failure state like a failed request.
        read = ArchivePreferences::fromJson(answer.data);
    } catch (const Exception& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // `self` is tested first, since the other members cannot be read once it is gone. If load 3 is
    // still out when a refresh starts load 4, the answer to 3 is dropped and the state stays
    // loading until 4 ends.
    if (!self || self->_disposed || self->_generation != generation || !guard.isCurrent()) co_return;
    if (read) {
        // Copied before `read` is moved into the state on the next line.
        self->_watched = read->archivedGroups;
        self->setState({Phase::value, std::move(read), {}});
    } else {
        self->setState({Phase::failure, std::nullopt, failure});
    }
}

ArchiveSettings::ArchiveSettings(std::shared_ptr<network::ApiClient> client, auth::SessionGuard guard)
    : _client(std::move(client)), _guard(std::move(guard)) {}

// The setters below all pass through here, so each write is bound to the session's guard as well
// as to the caller's own check.
QCoro::Task<void> ArchiveSettings::update(QString path, formatting::Json body, network::IsCurrent isCurrent) const {
    return sendSetting(_client, std::move(path), std::move(body), both(_guard, std::move(isCurrent)));
}

QCoro::Task<void> ArchiveSettings::setKeepArchived(bool keepArchived, network::IsCurrent isCurrent) const {
    return update(archive_settings::settingsPath(), archive_settings::keepArchivedBody(keepArchived),
                  std::move(isCurrent));
}

QCoro::Task<void> ArchiveSettings::setGroupArchived(QString groupId, bool archived, network::IsCurrent isCurrent) const {
    return update(archive_settings::groupPath(groupId), archive_settings::groupArchivedBody(archived),
                  std::move(isCurrent));
}

QCoro::Task<void> ArchiveSettings::setGroupPinned(QString groupId, bool pinned, network::IsCurrent isCurrent) const {
    return update(archive_settings::groupPinPath(groupId), archive_settings::groupPinnedBody(pinned),
                  std::move(isCurrent));
}

const state::ControllerProvider<ArchivePreferencesController> archivePreferencesProvider{
    [](state::Ref& ref) {
        ArchivePreferencesController::Collaborators c;
        // With the API services off the collaborators stay empty, and the controller settles on
        // the default preferences.
        if (ref.watch(config::useApiServicesProvider)) {
            c.client = ref.watch(auth::authApiClientProvider);
            c.guard = ref.watch(auth::sessionGuardProvider);
            c.messages = ref.watch(remoteRealtimeDataSourceProvider)->messages();
        }
        auto controller = std::make_unique<ArchivePreferencesController>(std::move(c));
        ArchivePreferencesController* raw = controller.get();
        ref.onDispose([raw] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("archivePreferences"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::shared_ptr<ArchiveSettings>> archiveSettingsProvider{
    [](state::Ref& ref) {
        return std::make_shared<ArchiveSettings>(ref.watch(auth::authApiClientProvider),
                                                 ref.watch(auth::sessionGuardProvider));
    },
    {.name = QStringLiteral("archiveSettings"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
