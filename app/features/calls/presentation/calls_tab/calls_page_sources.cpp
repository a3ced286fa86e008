/*
 * Gathers what the Calls tab shows from two provider containers, the process one and that of the
 * open session, and passes the tab's actions to their controllers. A change in the process
 * container looks up the scope and the session again before changed() goes out, while a change in
 * the session's own data only sends changed(). That signal carries no data, so a listener calls
 * inputs() for a new snapshot. The session pointer and its subscriptions are replaced together and
 * dropped when the scope announces closing. A provider read that throws leaves defaults or turns
 * the action into a no-op.
 */
#include "features/calls/presentation/calls_tab/calls_page_model.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"

#include <QDebug>
#include <QPointer>

#include <vector>

namespace trivalo::calls {

namespace {

// Follows the process scope's session, call and services, and while a session is open its call
// history, conversations and block statuses. Watching the history keeps its controller alive for
// as long as the page is there; the next page made gets a new one.
class ProviderSources final : public CallsPageSources {
public:
    ProviderSources(state::ProviderContainer& process, QObject* parent)
        : CallsPageSources(parent), _process(process) {
        // Process-wide changes go through update() rather than straight to changed(), because each
        // of them may come with a different scope or session.
        const auto changed = [this](const auto&, const auto&) { update(); };
        try {
            _processSubscriptions.push_back(_process.listen(currentDirectCallStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentDirectCallControllerProvider, changed));
            _processSubscriptions.push_back(_process.listen(auth::sessionAuthStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(config::useApiServicesProvider, changed));
            _processSubscriptions.push_back(_process.listen(auth::sessionScopeProvider, changed));
        } catch (const std::exception& error) {
            qWarning() << "calls: the calls tab cannot follow the session:" << error.what();
        }
        // Runs even if a listen() above threw, so a session that is already open is picked up at
        // construction. Neither call emits changed(), so the owner has to take its first snapshot
        // itself.
        followScope();
        follow();
    }

    ~ProviderSources() override {
        if (_openedConnection) disconnect(_openedConnection);
        dropSession();
    }

    // Builds the snapshot in two steps, process values first and session values second, each with
    // its own catch. A failure in one step keeps the fields already filled and leaves the rest at
    // their defaults.
    CallsPageInputs inputs() const override {
        CallsPageInputs in;
        try {
            const auth::AuthState auth = _process.read(auth::sessionAuthStateProvider);
            in.session = auth.sessionIdentity();
            in.currentUserId = auth.userId().value_or(QString());
            in.usesApiServices = _process.read(config::useApiServicesProvider);
            const QPointer<DirectCallController> controller = _process.read(currentDirectCallControllerProvider);
            in.hasCallController = !controller.isNull();
            const std::optional<DirectCallState> call = _process.read(currentDirectCallStateProvider);
            // Without a controller this is false, even though no call is running. With one, a
            // missing state counts as idle, and a present state does so only when it holds neither
            // a call nor an operation.
            in.callIdle = in.hasCallController && (!call || (!call->call && !call->operation));
        } catch (const std::exception& error) {
            qWarning() << "calls: the calls tab could not read the session:" << error.what();
        }
        // With no open session signedIn stays false, the history stays empty and
        // unlistedDirectPeer stays an empty function, which must be tested before it is called.
        if (!_session) return in;
        try {
            state::ProviderContainer* session = _session;
            in.history = session->read(callHistoryControllerProvider);
            // A scope that no longer serves the signed-in identity has a history that never loads.
            in.signedIn = session->read(callHistoryControllerProvider.controller).identity().has_value();
            const conversations::ConversationsState& list = session->read(conversations::conversationsProvider);
            if (list.hasData()) in.conversations = list.conversations;
            // The function keeps the plain container pointer, so it may only be called while this
            // session is open. A snapshot taken before the closing must not be used for lookups
            // after it.
            in.unlistedDirectPeer = [session](const QString& userId) -> std::optional<conversations::Contact> {
                try {
                    return session->read(conversations::conversationsProvider.controller).unlistedDirectPeer(userId);
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            };
            in.blockStatuses = session->read(conversations::directConversationLifecycleStateProvider).blockStatuses;
        } catch (const std::exception& error) {
            qDebug() << "calls: the calls tab could not read the history:" << error.what();
        }
        return in;
    }

    void loadInitial() override {
        if (CallHistoryController* controller = history()) controller->loadInitial();
    }
    void refresh() override {
        if (CallHistoryController* controller = history()) controller->refresh();
    }
    void loadMore() override {
        if (CallHistoryController* controller = history()) controller->loadMore();
    }

    void startCall(const QString& peerUserId, DirectCallKind kind) override {
        QPointer<DirectCallController> controller;
        try {
            // The controller is read anew for each call back, since the current one may have been
            // replaced since the last snapshot. A null or disposed controller ends the action
            // silently.
            controller = _process.read(currentDirectCallControllerProvider);
        } catch (const std::exception&) {
            return;
        }
        if (!controller || controller->isDisposed()) return;
        // The call screens take over from here; a refusal lands in the call's state.
        try {
            if (kind == DirectCallKind::video) {
                controller->startVideoCall(peerUserId);
            } else {
                controller->startVoiceCall(peerUserId);
            }
        } catch (const std::exception& error) {
            qDebug() << "calls: the call back was refused:" << error.what();
        }
    }

private:
    // Shared by the three history actions. It returns null without a session or when the read
    // fails, and the callers then do nothing.
    CallHistoryController* history() const {
        if (!_session) return nullptr;
        try {
            return &_session->read(callHistoryControllerProvider.controller);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // The order matters: both follow steps finish before changed() goes out, so a listener that
    // reads inputs() inside its handler already sees the new session.
    void update() {
        followScope();
        follow();
        emit changed();
    }

    // A session may open after the change of the authentication state was announced (the scope
    // follows that state in a listener of its own), and nothing else need change with it: its
    // opening is what brings the tab the new session's history.
    void followScope() {
        std::shared_ptr<auth::SessionScope> scope;
        try {
            scope = _process.read(auth::sessionScopeProvider);
        } catch (const std::exception&) {
            scope.reset();
        }
        // _scope is a QPointer and turns null when its scope is destroyed, so a new scope
        // allocated at the same address is not mistaken for the old one. It also does not keep the
        // scope alive.
        if (scope.get() == _scope.data()) return;
        if (_openedConnection) disconnect(_openedConnection);
        _openedConnection = {};
        _scope = scope.get();
        if (scope) _openedConnection = connect(scope.get(), &auth::SessionScope::opened, this, [this] { update(); });
    }

    void follow() {
        state::ProviderContainer* session = nullptr;
        try {
            session = auth::openSessionContainer(_process);
        } catch (const std::exception&) {
            session = nullptr;
        }
        // An unchanged session keeps its subscriptions, so the frequent updates of a running call
        // do not tear them down and build them again. This also covers null after null.
        if (session == _session) return;
        // The old subscriptions are closed while the previous session pointer is still set; only
        // then does the new pointer take its place.
        dropSession();
        _session = session;
        if (!_session) return;
        try {
            const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider);
            if (scope)
                _closingConnection = connect(scope.get(), &auth::SessionScope::closing, this, [this] {
                    // Dropped before the signal, so a listener reading inputs() in response finds
                    // no session and gets signedIn false instead of reaching into a container that
                    // is closing.
                    dropSession();
                    emit changed();
                });
            // The local name hides the signal inside the lambda, hence this->changed(). Session
            // data cannot change which session is open, so there is no need to follow again.
            const auto changed = [this](const auto&, const auto&) { emit this->changed(); };
            _sessionSubscriptions.push_back(_session->listen(callHistoryControllerProvider, changed));
            _sessionSubscriptions.push_back(_session->listen(conversations::conversationsProvider, changed));
            _sessionSubscriptions.push_back(
                _session->listen(conversations::directConversationLifecycleStateProvider, changed));
        } catch (const std::exception& error) {
            qDebug() << "calls: the calls tab cannot follow the history:" << error.what();
        }
    }

    // May be called repeatedly: without a session the list is empty and the connection unset. It
    // emits nothing, which leaves the announcement to the caller.
    void dropSession() {
        if (_closingConnection) disconnect(_closingConnection);
        _closingConnection = {};
        for (state::Subscription& subscription : _sessionSubscriptions) subscription.close();
        _sessionSubscriptions.clear();
        _session = nullptr;
    }

    state::ProviderContainer& _process;
    state::ProviderContainer* _session = nullptr;
    std::vector<state::Subscription> _processSubscriptions;
    std::vector<state::Subscription> _sessionSubscriptions;
    QMetaObject::Connection _closingConnection;
    QPointer<auth::SessionScope> _scope;
    QMetaObject::Connection _openedConnection;
};

}  // namespace

// The container is kept by reference and must outlive the returned object.
std::unique_ptr<CallsPageSources> makeCallsPageSources(state::ProviderContainer& process, QObject* parent) {
    return std::make_unique<ProviderSources>(process, parent);
}

}  // namespace trivalo::calls
