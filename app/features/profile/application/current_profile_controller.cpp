/*
 * Holds the signed-in user's profile and publishes server answers only while they still belong to
 * the bound session. Auth changes arrive through follow, which rebinds the state and may schedule
 * a load; loads and confirmed changes then run as coroutines. Each request takes a new serial, so
 * starting one makes the earlier ones stale, and both kinds publish through the same step. The
 * provider at the end connects the controller to the auth state and looks up the open session's
 * repository and guard.
 */
#include "features/profile/application/current_profile_controller.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"

namespace trivalo::profile {

CurrentProfileController::CurrentProfileController(SessionLookup lookup, QObject* parent)
    : state::Controller<CurrentProfileState>(CurrentProfileState{}, parent), _lookup(std::move(lookup)) {}

void CurrentProfileController::follow(const auth::AuthState& auth, bool useApiServices) {
    // A state that is not authenticated, loading included, binds to no session.
    const std::optional<QString> userId = auth.isAuthenticated() ? auth.userId() : std::nullopt;
    setSession(userId, auth.generation());
    if (!state().hasSession() || !useApiServices) return;
    // load() checks the session again when it runs, so it serves whichever session is bound by
    // then, or ends at once if there is none.
    async::scheduleMicrotask(this, [this] {
        // Its failure is already in the state.
        load().then([](const std::optional<Profile>&) {}, [](std::exception_ptr) {});
    });
}

// The id is normalised before it is compared: " u1 " becomes "u1", and a blank id becomes none
// with generation 0. Signed-out states with different generations are therefore equal and announce
// nothing.
void CurrentProfileController::setSession(std::optional<QString> userId, int64_t generation) {
    if (_disposed) return;
    if (userId) userId = userId->trimmed();
    if (userId && userId->isEmpty()) userId.reset();
    if (!userId) generation = 0;
    if (userId == state().userId && generation == state().generation) return;
    // The new serial makes running requests stale, and dropping the shared future keeps a load of
    // the new session from joining one of the old.
    ++_serial;
    _inFlight.reset();
    setState(CurrentProfileState{userId, generation, std::nullopt, false, std::nullopt, 0});
}

// The serial catches a newer request of the same session, the user id a different user. The guard,
// when there is one, must also still accept the session.
bool CurrentProfileController::isCurrent(const Request& request) const {
    return !_disposed && _serial == request.serial && state().userId == request.userId &&
           (!request.guard || request.guard->isCurrent());
}

// Needs a bound session, since the user id is dereferenced. With the serial at 4 the new request
// carries 5, and a request still carrying 4 is no longer current.
CurrentProfileController::Request CurrentProfileController::startRequest() {
    ++_serial;
    Request request{_serial, *state().userId, state().generation, {}};
    return request;
}

async::Future<std::optional<Profile>> CurrentProfileController::load(bool force) {
    using Result = async::Future<std::optional<Profile>>;
    if (_disposed || !state().hasSession()) return Result::ready(std::nullopt);
    if (_inFlight) return *_inFlight;
    if (!force && state().profile) return Result::ready(state().profile);

    Request request = startRequest();
    std::shared_ptr<ProfileRepository> repository;
    // Without access the repository stays null, which loadBody turns into an ordinary load failure
    // shown in the state.
    if (auto access = _lookup ? _lookup(request.userId, request.generation) : std::nullopt) {
        repository = std::move(access->repository);
        request.guard = std::move(access->guard);
    }
    CurrentProfileState next = state();
    next.loading = true;
    next.error.reset();
    // Loading is announced before the body starts, because a body that ends without suspending
    // publishes its result at once and would otherwise be overwritten.
    setState(std::move(next));
    Result pending = async::toFuture(loadBody(QPointer<CurrentProfileController>(this), request, std::move(repository)));
    // A body that ended before returning has already had its say.
    if (!pending.isCompleted()) _inFlight = pending;
    return pending;
}

// Static and given its arguments by value, so the coroutine can outlive the controller; the
// QPointer then reads null and only the caller gets an outcome.
QCoro::Task<std::optional<Profile>> CurrentProfileController::loadBody(QPointer<CurrentProfileController> self,
                                                                       Request request,
                                                                       std::shared_ptr<ProfileRepository> repository) {
    std::optional<Profile> answer;
    std::exception_ptr failure;
    try {
        if (!repository) throw ProfileException(profile_texts::loadFailed);
        auto reading = repository->getMyProfile();
        answer = co_await reading;
        // Only a current request is checked for a foreign user id. A stale answer is not an error
        // and ends as none further down.
        if (self && self->isCurrent(request) && answer->id != request.userId) {
            throw ProfileException(profile_texts::invalidResponse);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = self && self->isCurrent(request);
    // A stale body must leave the shared future alone, as it may already be that of a newer load.
    if (current) self->_inFlight.reset();
    if (failure) {
        if (current) {
            QString message = profile_texts::loadFailed;
            try {
                std::rethrow_exception(failure);
            } catch (const ProfileException& error) {
                message = error.message();
            } catch (...) {
            }
            CurrentProfileState next = self->state();
            next.loading = false;
            next.error = message;
            self->setState(std::move(next));
        }
        // The caller gets the failure even when the request is stale; only the state is spared.
        std::rethrow_exception(failure);
    }
    if (!current) co_return std::nullopt;
    const std::optional<Profile>& held = self->state().profile;
    // The comparison is made before the state is replaced. A first load has no held profile and
    // leaves the revision as it is, while a reload with a different photo address raises it by
    // one.
    self->publishLoaded(request, *answer, held && held->avatarUrl != answer->avatarUrl);
    co_return answer;
}

// Starts from the present state so that avatarRevision goes on counting instead of restarting at
// 0.
void CurrentProfileController::publishLoaded(const Request& request, const Profile& profile, bool photoChanged) {
    CurrentProfileState next = state();
    next.userId = request.userId;
    next.profile = profile;
    next.loading = false;
    next.error.reset();
    if (photoChanged) ++next.avatarRevision;
    setState(std::move(next));
}

// An exception thrown by the operation passes straight to the caller and publishes nothing.
QCoro::Task<Profile> CurrentProfileController::confirm(Operation operation, bool avatarChanged) {
    if (_disposed || !state().hasSession()) throw CurrentProfileOperationInvalidated(false);
    Request request = startRequest();
    if (auto access = _lookup ? _lookup(request.userId, request.generation) : std::nullopt) {
        request.guard = std::move(access->guard);
    }
    // The new serial has made a running load stale, so a later load must start its own request
    // rather than share that one.
    _inFlight.reset();
    QPointer<CurrentProfileController> self(this);
    auto running = operation();
    Profile answer = co_await running;
    if (self && self->isCurrent(request) && answer.id == request.userId) {
        self->publishLoaded(request, answer, avatarChanged);
        co_return answer;
    }
    // Overtaken by a newer load or change of this same session: the server took the change and
    // the newer request publishes its state, so this is no failure to report.
    const bool superseded = self && !self->_disposed && (!request.guard || request.guard->isCurrent()) &&
                            self->state().userId == request.userId &&
                            self->state().generation == request.generation && answer.id == request.userId;
    throw CurrentProfileOperationInvalidated(superseded);
}

void CurrentProfileController::dispose() {
    _disposed = true;
    ++_serial;
    _inFlight.reset();
}

const state::ControllerProvider<CurrentProfileController> currentProfileControllerProvider{
    [](state::Ref& ref) {
        state::ProviderContainer& container = ref.container();
        // Held weakly, so the lookup does not keep a closed session's scope alive.
        const std::weak_ptr<auth::SessionScope> scope = ref.read(auth::sessionScopeProvider);
        // The open session's client, only for the session the controller is bound to.
        auto lookup = [scope](const QString& userId, int64_t generation)
            -> std::optional<CurrentProfileController::SessionAccess> {
            const std::shared_ptr<auth::SessionScope> open = scope.lock();
            state::ProviderContainer* session = open ? open->container() : nullptr;
            const auto identity = open ? open->identity() : std::nullopt;
            // The scope and the controller learn of a session change separately, so the open scope
            // may belong to another session. Its id is trimmed because the controller's id was.
            if (!session || !identity || identity->userId.trimmed() != userId || identity->generation != generation) {
                return std::nullopt;
            }
            return CurrentProfileController::SessionAccess{session->read(profileRepositoryProvider), open->guard()};
        };
        auto controller = std::make_unique<CurrentProfileController>(std::move(lookup));
        CurrentProfileController* raw = controller.get();
        auto following = std::make_shared<state::Subscription>(container.listen(
            auth::sessionAuthStateProvider,
            [raw, &container](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                raw->follow(next, container.read(config::useApiServicesProvider));
            },
            true));
        // The listener uses a raw pointer to the controller, so the subscription is closed before
        // the controller is disposed.
        ref.onDispose([following, raw] {
            following->close();
            raw->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("currentProfileController")}};

}  // namespace trivalo::profile
