#include "core/session/session_mutation_lock.h"

namespace trivalo::auth {

SessionMutationLock& SessionMutationLock::processWide() {
    static SessionMutationLock lock;
    return lock;
}

QCoro::Task<SessionMutation> SessionMutationLock::acquire() {
    if (!_locked) {
        _locked = true;
    } else {
        async::Completer<void> turn;
        _waiters.push_back(turn);
        const async::Future<void> handedOver = turn.future();
        // release() hands the lock over without freeing it, so nobody can overtake this waiter.
        co_await handedOver;
    }
    _holder = ++_nextId;
    co_return SessionMutation(_holder);
}

void SessionMutationLock::release() {
    _holder = 0;
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    async::Completer<void> next = _waiters.front();
    _waiters.pop_front();
    next.complete();
}

}  // namespace trivalo::auth
