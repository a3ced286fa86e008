/*
 * Adapts the process-wide call providers and the open session's presence provider to the one
 * interface the layout reads, emitting `changed` when any of them reports. Call state is read from
 * the container on each query, whereas presences are a local copy that the session subscription
 * replaces. followSession() swaps sessions by dropping the old subscription and copy before
 * listening to the new container, and the closing signal drops them at once. A standard exception
 * from a provider read becomes an empty or false answer, so the layout simply shows nothing for
 * it.
 */
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_services.h"

#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/conversations/application/conversations_providers.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <vector>

namespace trivalo::conversations {

namespace {

// Follows the current identity's call in the process scope and, while a session is open, its
// presence map. A session that closes takes its presences with it: nothing of the old session
// is shown while the page waits to be closed.
class ProviderServices final : public DirectInfoPanoramaServices {
public:
    ProviderServices(state::ProviderContainer& process, QObject* parent)
        : DirectInfoPanoramaServices(parent), _process(process) {
        // The generic parameters let one lambda serve providers of different value types. It hides
        // the signal of the same name within this constructor, hence `this->changed()`.
        const auto changed = [this](const auto&, const auto&) { emit this->changed(); };
        try {
            _processSubscriptions.push_back(_process.listen(calls::currentDirectCallStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(calls::currentDirectCallControllerProvider, changed));
            const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider);
            if (scope) {
                connect(scope.get(), &auth::SessionScope::opened, this, [this] { followSession(); });
                connect(scope.get(), &auth::SessionScope::closing, this, [this] {
                    // Dropped before the signal, so whoever reads again in response already finds
                    // no presences.
                    dropSession();
                    emit this->changed();
                });
            }
        } catch (const std::exception& error) {
            qWarning() << "direct info: the layout cannot follow the call or the session:" << error.what();
        }
        // A session may already be open at this point, and `opened` would not announce it again.
        followSession();
    }

    // `_presence` is declared last and so destroyed first. Closing the subscription here keeps its
    // callback from writing to a map that is gone.
    ~ProviderServices() override { dropSession(); }

    bool hasCallController() const override {
        try {
            const QPointer<calls::DirectCallController> controller =
                _process.read(calls::currentDirectCallControllerProvider);
            // The controller may have been deleted, which nulls the QPointer, or disposed while
            // the object still exists; both count as having none.
            return controller && !controller->isDisposed();
        } catch (const std::exception&) {
            return false;
        }
    }

    std::optional<DirectInfoCallActivity> callActivity() const override {
        try {
            const std::optional<calls::DirectCallState> state = _process.read(calls::currentDirectCallStateProvider);
            if (!state) return std::nullopt;
            return DirectInfoCallActivity{.inCall = state->call.has_value(),
                                          .operationRunning = state->operation.has_value()};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The controller is fetched and checked anew, because an earlier hasCallController() answer
    // may no longer hold. A failed read ends quietly, while an exception from starting the call is
    // logged and goes no further.
    void startCall(bool video, const QString& peerUserId) override {
        QPointer<calls::DirectCallController> controller;
        try {
            controller = _process.read(calls::currentDirectCallControllerProvider);
        } catch (const std::exception&) {
            return;
        }
        if (!controller || controller->isDisposed()) return;
        try {
            if (video) {
                controller->startVideoCall(peerUserId);
            } else {
                controller->startVoiceCall(peerUserId);
            }
        } catch (const std::exception& error) {
            qDebug() << "direct info: the call was refused:" << error.what();
        }
    }

    std::optional<RemotePresence> presenceOf(const QString& userId) const override {
        const auto found = _presence.constFind(userId);
        if (found == _presence.cend()) return std::nullopt;
        return *found;
    }

private:
    void followSession() {
        state::ProviderContainer* session = nullptr;
        try {
            session = auth::openSessionContainer(_process);
        } catch (const std::exception&) {
            // A container that cannot be read is treated as no open session, which also drops the
            // one followed so far.
            session = nullptr;
        }
        // The same container again keeps its subscription and presences and emits nothing.
        if (session == _session) return;
        dropSession();
        _session = session;
        if (_session) {
            try {
                _presenceSubscription = _session->listen(
                    conversationPresenceProvider,
                    [this](const std::optional<QHash<QString, RemotePresence>>&,
                           const QHash<QString, RemotePresence>& next) {
                        // The whole map is replaced, so a peer missing from the new one becomes
                        // unknown instead of keeping an old status.
                        _presence = next;
                        emit changed();
                    },
                    true);
            } catch (const std::exception& error) {
                qDebug() << "direct info: the presences cannot be followed:" << error.what();
            }
        }
        emit changed();
    }

    void dropSession() {
        // The subscription is closed before the map is cleared, so no late report can refill it
        // with the old session's presences.
        _presenceSubscription.close();
        _presence.clear();
        _session = nullptr;
    }

    // Held by reference and read on every query, so the container must outlive this object.
    state::ProviderContainer& _process;
    // Not owned. It is compared to detect a change of session and is reset when the session
    // closes.
    state::ProviderContainer* _session = nullptr;
    std::vector<state::Subscription> _processSubscriptions;
    state::Subscription _presenceSubscription;
    QHash<QString, RemotePresence> _presence;
};

}  // namespace

// The parent owns the result through Qt's object tree; with a null parent the caller must delete
// it.
DirectInfoPanoramaServices* makeDirectInfoPanoramaServices(state::ProviderContainer& process, QObject* parent) {
    return new ProviderServices(process, parent);
}

}  // namespace trivalo::conversations
