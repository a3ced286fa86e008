#pragma once

#include <functional>
#include <vector>

namespace trivalo::auth {

// The process-wide alarm raised when the server rejects the refresh token of the stored session.
// Everything that holds session data registers here (the auth controller, the local history,
// the avatar caches) so that one rejection ends the session everywhere.
//
// A listener is identified by a key chosen by its owner (usually `this`); one key is held at
// most once, in insertion order.
class AuthSessionInvalidationSignal {
public:
    using Key = const void*;

    // Adding a key that is already registered does nothing (its first callback stays).
    void addListener(Key key, std::function<void()> callback);
    // Removing an absent key does nothing.
    void removeListener(Key key);
    bool hasListener(Key key) const;

    // Calls every listener registered when the call starts, in registration order. Listeners
    // added or removed by a callback do not change this call.
    void invalidate();

private:
    struct Entry {
        Key key;
        std::function<void()> callback;
    };
    std::vector<Entry> _listeners;
};

}  // namespace trivalo::auth
