#pragma once

#include <QObject>

namespace trivalo::auth {

// The process-wide alarm raised when the server rejects the refresh token of the stored session.
// Everything that holds session data listens here (the auth controller, the local history, the
// avatar caches) so that one rejection ends the session everywhere. Listeners connect to
// `invalidated` with a context object, so a listener that goes away stops hearing it.
class AuthSessionInvalidationSignal final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Emits `invalidated` to everyone connected when it starts.
    void invalidate() { emit invalidated(); }

signals:
    void invalidated();
};

}  // namespace trivalo::auth
