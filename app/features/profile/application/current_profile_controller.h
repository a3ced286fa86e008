#pragma once

#include "core/async/completer.h"
#include "core/session/auth_state.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/profile/data/profile.h"
#include "features/profile/data/profile_repository.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::profile {

// The signed-in user's own profile as every screen sees it.
struct CurrentProfileState {
    std::optional<QString> userId;
    int64_t generation = 0;
    std::optional<Profile> profile;
    bool loading = false;
    std::optional<QString> error;
    // Rises whenever the own photo changed, so avatar views of it fetch it again.
    int64_t avatarRevision = 0;

    bool hasSession() const { return userId && !userId->trimmed().isEmpty(); }
    friend bool operator==(const CurrentProfileState&, const CurrentProfileState&) = default;
};

// A confirmed change whose answer was not published. `superseded` says why: a newer load or
// change of the same session took over (the server took this change; the newer request
// publishes the server's state), as opposed to a session that ended or an answer for another
// user.
class CurrentProfileOperationInvalidated : public Exception {
public:
    explicit CurrentProfileOperationInvalidated(bool superseded)
        : Exception(QStringLiteral("The profile operation is no longer current.")), _superseded(superseded) {}
    bool superseded() const { return _superseded; }

private:
    bool _superseded;
};

// Keeps the own profile for the whole process and follows the session. Every change to the
// profile runs through `confirm`, so all screens see the server's answer at once; stale answers
// are recognised by a request serial and the user id, never by timing.
class CurrentProfileController : public state::Controller<CurrentProfileState> {
    Q_OBJECT

public:
    // The open session's profile client and its guard, for the session of this user and
    // generation; none while that session's scope is not open.
    struct SessionAccess {
        std::shared_ptr<ProfileRepository> repository;
        auth::SessionGuard guard;
    };
    using SessionLookup = std::function<std::optional<SessionAccess>(const QString& userId, int64_t generation)>;
    using Operation = std::function<QCoro::Task<Profile>()>;

    explicit CurrentProfileController(SessionLookup lookup, QObject* parent = nullptr);

    // Rebinds to the session `auth` names and, with the server's services, loads its profile.
    // The load starts after the current callback: the session's scope opens in another listener
    // of the same change.
    void follow(const auth::AuthState& auth, bool useApiServices);
    void setSession(std::optional<QString> userId, int64_t generation);
    // Single-flight: concurrent calls (with `force` too) share the running load. Without `force`
    // a held profile answers at once. None when there is no session or the result went stale.
    async::Future<std::optional<Profile>> load(bool force = false);
    // Runs `operation` and publishes its answer; CurrentProfileOperationInvalidated when the
    // answer belongs to nobody any more.
    QCoro::Task<Profile> confirm(Operation operation, bool avatarChanged = false);
    void dispose();

private:
    struct Request {
        uint64_t serial = 0;
        QString userId;
        int64_t generation = 0;
        // The open session's, when it was open; a request without one is still failed for its
        // own session.
        std::optional<auth::SessionGuard> guard;
    };
    bool isCurrent(const Request& request) const;
    Request startRequest();
    static QCoro::Task<std::optional<Profile>> loadBody(QPointer<CurrentProfileController> self, Request request,
                                                        std::shared_ptr<ProfileRepository> repository);
    void publishLoaded(const Request& request, const Profile& profile, bool photoChanged);

    SessionLookup _lookup;
    std::optional<async::Future<std::optional<Profile>>> _inFlight;
    uint64_t _serial = 0;
    bool _disposed = false;
};

// The process's own-profile controller, following the session state.
extern const state::ControllerProvider<CurrentProfileController> currentProfileControllerProvider;

}  // namespace trivalo::profile
