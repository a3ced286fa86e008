/*
 * Gathers what the call page is drawn from and hands out the objects its buttons act on.
 * Process-wide providers are listened to from construction; most changes there run follow(), which
 * opens or closes the session-side listeners, and then emit changed(), the cue to call inputs()
 * again. The session callbacks for capture failure, establishment and media controls store their
 * value in an optional member that inputs() copies out. The session container is held as a raw
 * pointer, so it is dropped when the scope announces that it is closing, and methods that need it
 * then give an empty answer.
 */
#include "features/calls/presentation/page/direct_call_page_model.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_peer_identity.h"
#include "features/calls/presentation/call_peer_session_runtime.h"
#include "features/calls/presentation/screen_share/call_screen_runtime_panel.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/conversation_repository.h"
#include "features/conversations/data/conversation_repository_providers.h"

#include <QDebug>

#include <functional>
#include <utility>
#include <vector>

namespace trivalo::calls {

namespace {

// Reduces the runtime's phase to the few signals the page reacts to. Phases not named here become
// none, so a phase added later stays silent on the page until it gets its own case.
DirectCallEstablishmentSignal establishmentSignalOf(const CallMediaEstablishmentState& state) {
    switch (state.phase) {
    case CallMediaEstablishmentPhase::delayedPreparation:
        return DirectCallEstablishmentSignal::delayedPreparation;
    case CallMediaEstablishmentPhase::delayedInbound:
        return DirectCallEstablishmentSignal::delayedInbound;
    case CallMediaEstablishmentPhase::receiving:
        return DirectCallEstablishmentSignal::receiving;
    default:
        return DirectCallEstablishmentSignal::none;
    }
}

DirectCallPictureIdentity pictureIdentityOf(const DirectCallPeerIdentity& identity) {
    return {.userId = identity.userId(),
            .displayName = identity.displayName(),
            .hasName = identity.hasName(),
            .avatarUrl = identity.avatarUrl()};
}

// The reply goes through the session's conversation repository.
class RepositoryReplySender final : public DirectCallReplySender {
public:
    // Takes shared ownership, so a reply sender handed to the page keeps the repository alive on
    // its own account, even after the sources have let go of the session.
    explicit RepositoryReplySender(std::shared_ptr<conversations::ConversationRepository> repository)
        : _repository(std::move(repository)) {}

    QCoro::Task<QString> createDirect(QString peerUserId) override {
        // The local copy lives in the coroutine frame. Without it, destroying this sender while
        // the request is suspended would leave the coroutine reading a member of a dead object.
        const std::shared_ptr<conversations::ConversationRepository> repository = _repository;
        const conversations::Conversation conversation = co_await repository->createDirect(std::move(peerUserId));
        co_return conversation.id;
    }
    QCoro::Task<void> sendText(QString clientId, QString text, QString conversationId) override {
        // Same reason as in createDirect: the frame holds its own reference across the co_await,
        // and the by-value parameters live there too.
        const std::shared_ptr<conversations::ConversationRepository> repository = _repository;
        co_await repository->sendText(std::move(clientId), std::move(text), std::move(conversationId));
    }

private:
    std::shared_ptr<conversations::ConversationRepository> _repository;
};

// Follows the process scope's current call and device states and, while a session is open, the
// session's own call states the page needs for the call it shows. Each session provider is
// listened to only while the Part's condition for watching it holds, so nothing is built for a
// call that does not need it.
class ProviderSources final : public DirectCallPageSources {
public:
    // The container is kept by reference and must outlive this object. Listening comes first and
    // follow() last, so the session side is set up once from the current values without waiting
    // for a first change.
    ProviderSources(state::ProviderContainer& process, QObject* parent)
        : DirectCallPageSources(parent), _process(process) {
        const auto changed = [this](const auto&, const auto&) { update(); };
        // One try block covers the whole run of listens: if one throws, those already stored stay
        // in place, and followLifecycle() and follow() still run below.
        try {
            _processSubscriptions.push_back(_process.listen(currentDirectCallStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentDirectCallControllerProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentCallLocalAudioMuteStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentCallLocalSpeakerphoneStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentCallLocalVideoCameraStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentCallLocalVideoPresentationStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(currentCallRemoteVideoPresentationStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(auth::sessionAuthStateProvider, changed));
            _processSubscriptions.push_back(_process.listen(config::useApiServicesProvider, changed));
            _processSubscriptions.push_back(_process.listen(auth::sessionScopeProvider, changed));
            _processSubscriptions.push_back(_process.listen(
                callAndroidAppLifecycleSourceProvider, [this](const auto&, const auto&) {
                    // A replaced lifecycle source needs its listener moved over, but has no
                    // bearing on the session listeners, so follow() is not run here. The signal is
                    // written with its class name because the local lambda called changed hides
                    // it.
                    followLifecycle();
                    emit DirectCallPageSources::changed();
                }));
            _processSubscriptions.push_back(_process.listen(currentCallScreenRuntimeProvider, changed));
        } catch (const std::exception& error) {
            qWarning() << "calls: the call page cannot follow the call:" << error.what();
        }
        followLifecycle();
        follow();
    }

    // The lifecycle listener and the session callbacks capture this, so they are released while
    // the object is still whole, before its members are destroyed one by one.
    ~ProviderSources() override {
        stopLifecycle();
        dropSession();
        dropScreenPanel();
    }

    // Without a lifecycle source the app counts as being in the foreground, so a platform that
    // provides none is not treated as permanently in the background.
    bool foreground() const override { return !_lifecycle || _lifecycle->foreground(); }

    // Builds a fresh snapshot from the process providers and the cached session values. If a read
    // throws, the fields filled before it keep their values and the later ones stay at their
    // defaults. Language, platform, identity and screen share are not filled in here.
    DirectCallPictureInputs inputs() const override {
        DirectCallPictureInputs in;
        try {
            const QPointer<DirectCallController> controller = _process.read(currentDirectCallControllerProvider);
            in.hasController = !controller.isNull();
            in.state = _process.read(currentDirectCallStateProvider);
            // The QPointer covers a controller that was deleted, isDisposed() one that still
            // exists but is finished. Either way the start intent stays empty.
            if (controller && !controller->isDisposed()) in.startIntent = controller->startIntent();
            const auth::AuthState auth = _process.read(auth::sessionAuthStateProvider);
            in.userId = auth.userId();
            in.session = auth.sessionIdentity();
            in.mute = _process.read(currentCallLocalAudioMuteStateProvider);
            in.speakerphone = _process.read(currentCallLocalSpeakerphoneStateProvider);
            in.camera = _process.read(currentCallLocalVideoCameraStateProvider);
            in.localVideo = _process.read(currentCallLocalVideoPresentationStateProvider);
            in.remoteVideo = _process.read(currentCallRemoteVideoPresentationStateProvider);
            in.remoteServices = _process.read(config::useApiServicesProvider);
            in.captureFailure = _captureFailure;
            if (_establishment) {
                // The call id and revision travel with the signal so that the picture can discard
                // an establishment state that belongs to another call or to an older revision of
                // the same one.
                if (_establishment->call) {
                    in.establishmentCallId = _establishment->call->callId;
                    in.establishmentCallRevision = _establishment->call->callRevision;
                }
                in.establishment = establishmentSignalOf(*_establishment);
                in.establishmentReestablishing = _establishment->reestablishing;
            }
            in.hasMediaControls = _mediaControls.has_value();
            if (_mediaControls) in.mediaControls = *_mediaControls;
        } catch (const std::exception& error) {
            qWarning() << "calls: the call page could not read the call:" << error.what();
        }
        return in;
    }

    QPointer<DirectCallController> controller() const override {
        try {
            return _process.read(currentDirectCallControllerProvider);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // Uses the cached state as the sign that the controls are being followed. Without that check,
    // reading the controller here could build the provider for a call that does not need it.
    QPointer<CallMediaControls> mediaControls() const override {
        if (!_session || !_mediaControls) return nullptr;
        try {
            return &_session->read(callMediaControlsProvider.controller);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    DirectCallIdentityLookup lookupIdentity(const auth::AuthenticatedSessionIdentity& session,
                                            const QString& peerUserId,
                                            const std::optional<QString>& lookupCallId) override {
        // The resolver keeps the order of the sources and its own cache; the model only needs to
        // know whether anything beyond the fallback was found, and whether it came from the
        // callee's lookup (already settled by the resolver), which the model must not remember.
        DirectCallIdentityLookup lookup;
        // Set before the session check, so the answer says which way the peer was looked up even
        // when nothing could be found.
        lookup.viaCallLookup = lookupCallId.has_value();
        if (!_session) return lookup;
        try {
            DirectCallPeerIdentityResolver::Sources sources;
            sources.session = session;
            sources.peerUserId = peerUserId;
            sources.lookupCallId = lookupCallId;
            state::ProviderContainer* container = _session;
            const conversations::ConversationsState& list = container->read(conversations::conversationsProvider);
            sources.openConversations = list.conversations;
            // The lambda captures the container pointer by value and not this, and it is only
            // handed to the resolver through the local sources object.
            sources.unlistedDirectPeer = [container](const QString& userId) {
                return container->read(conversations::conversationsProvider.controller).unlistedDirectPeer(userId);
            };
            // Lets the resolver decide whether a lookup is needed at all. When it calls this,
            // watchLookup() also subscribes, so an answer that arrives later emits changed() and
            // the page asks again.
            sources.lookup = [this](const DirectCallPeerIdentityRequest& request) { return watchLookup(request); };
            const DirectCallPeerIdentity identity = _resolver.resolve(sources);
            // The fallback is a placeholder for an unknown peer. Leaving found empty for it keeps
            // the model from taking that placeholder for a real identity.
            if (!(identity == DirectCallPeerIdentity::fallback(peerUserId))) lookup.found = pictureIdentityOf(identity);
        } catch (const std::exception& error) {
            qDebug() << "calls: the call page could not look up the peer:" << error.what();
        }
        return lookup;
    }

    // Each press gets actions built from the controllers of that moment. If one of the three
    // device controllers cannot be read, all three are passed as null, while the call controller
    // and media controls are still handed over.
    DirectCallControlActions controlActions() const override {
        try {
            return directCallControlActions(controller(), mediaControls(),
                                            _process.read(currentCallLocalAudioMuteControllerProvider),
                                            _process.read(currentCallLocalSpeakerphoneControllerProvider),
                                            _process.read(currentCallLocalVideoCameraControllerProvider));
        } catch (const std::exception&) {
            return directCallControlActions(controller(), mediaControls(), nullptr, nullptr, nullptr);
        }
    }

    // Returns the same panel while both the call id and the runtime are unchanged, so state held
    // by the panel survives repeated calls. For example, asking twice for call A gives one panel;
    // asking for call B then drops it and creates another. The panel belongs to this object and
    // the caller must not delete it.
    CallScreenPanelRuntime* screenRuntime(const QString& callId) override {
        std::shared_ptr<CallScreenRuntimeController> runtime;
        try {
            const QPointer<CallScreenRuntimeController> current = _process.read(currentCallScreenRuntimeProvider);
            // Turns the observed pointer into shared ownership, so the runtime cannot vanish while
            // the panel uses it. If no shared owner is left, lock() gives null and the branch
            // below drops the panel.
            if (current && !current->disposed()) runtime = current->weak_from_this().lock();
        } catch (const std::exception& error) {
            qDebug() << "calls: the call page cannot read the screen runtime:" << error.what();
        }
        if (!runtime || callId.isEmpty()) {
            dropScreenPanel();
            return nullptr;
        }
        if (_screenPanel && _screenPanel->callId() == callId && _screenPanel->runtime() == runtime) return _screenPanel;
        dropScreenPanel();
        _screenPanel = new CallScreenRuntimePanel(runtime, callId, this);
        return _screenPanel;
    }

    // Gives null without an open session or when the repository cannot be read, so the caller must
    // check before replying.
    std::shared_ptr<DirectCallReplySender> replySender() const override {
        if (!_session) return nullptr;
        try {
            return std::make_shared<RepositoryReplySender>(_session->read(conversations::conversationRepositoryProvider));
        } catch (const std::exception&) {
            return nullptr;
        }
    }

private:
    // The page may still hold the old panel runtime until its next picture.
    void dropScreenPanel() {
        // deleteLater() puts the deletion off to the event loop, while the member is cleared at
        // once so that screenRuntime() cannot hand out the old panel again.
        if (_screenPanel) _screenPanel->deleteLater();
        _screenPanel = nullptr;
    }

    // The app's foreground state, from the one lifecycle source the call runtime also listens to.
    void followLifecycle() {
        std::shared_ptr<CallAndroidAppLifecycleSource> lifecycle;
        try {
            lifecycle = _process.read(callAndroidAppLifecycleSourceProvider);
        } catch (const std::exception& error) {
            qDebug() << "calls: the call page cannot follow the app's foreground state:" << error.what();
        }
        // Listening again to the same source would achieve nothing, so an unchanged pointer ends
        // here. A failed read leaves the local pointer null, which drops the old source and makes
        // foreground() answer true.
        if (lifecycle == _lifecycle) return;
        stopLifecycle();
        _lifecycle = std::move(lifecycle);
        if (_lifecycle) _stopLifecycleListener = _lifecycle->listen([this] { emit changed(); });
    }

    void stopLifecycle() {
        // The stop function is moved out of the member before it runs, so a nested or second call
        // finds the member empty and cannot stop the same listener twice.
        if (_stopLifecycleListener) std::exchange(_stopLifecycleListener, {})();
        _lifecycle.reset();
    }

    // Keeps the latest identity request's lookup alive and followed; a new request lets the old go.
    DirectCallPeerIdentityLookupState watchLookup(const DirectCallPeerIdentityRequest& request) {
        if (!_session) return {};
        // Only one lookup is followed at a time. An empty stored request compares unequal to any
        // request, so the first call always subscribes; the same request with a live subscription
        // goes straight to the read.
        if (!(_lookupRequest == request) || !_lookupSubscription.isActive()) {
            _lookupSubscription.close();
            _lookupRequest = request;
            _lookupSubscription = _session->listen(directCallPeerIdentityProvider(request),
                                                   [this](const auto&, const auto&) { emit changed(); });
        }
        return _session->read(directCallPeerIdentityProvider(request));
    }

    // The listeners are adjusted before the signal goes out, so whoever answers changed() by
    // calling inputs() already sees the session values that fit the new call state.
    void update() {
        follow();
        emit changed();
    }

    // Keeps the session-side listeners in line with the session and the current call.
    void follow() {
        state::ProviderContainer* session = nullptr;
        std::optional<DirectCallState> callState;
        QPointer<DirectCallController> controller;
        try {
            session = auth::openSessionContainer(_process);
            callState = _process.read(currentDirectCallStateProvider);
            controller = _process.read(currentDirectCallControllerProvider);
        } catch (const std::exception&) {
            // A failed read counts as having no session, so the comparison below tears down the
            // session side instead of leaving it tied to values that could not be confirmed.
            session = nullptr;
        }
        if (controller != _controller) {
            // Cut the old link first, or an earlier controller that is still alive would go on
            // triggering redraws for a call the page no longer follows.
            if (_intentConnection) disconnect(_intentConnection);
            _controller = controller;
            if (controller)
                _intentConnection = connect(controller.data(), &DirectCallController::startIntentChanged, this,
                                            &DirectCallPageSources::changed);
        }
        if (session != _session) {
            // Closes the listeners of the old container before the pointer moves on, so none of
            // them can write values from one session into the next.
            dropSession();
            _session = session;
            if (_session) {
                try {
                    const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider);
                    if (scope)
                        _closingConnection = connect(scope.get(), &auth::SessionScope::closing, this, [this] {
                            // The pointer is cleared before changed() is emitted, so a page that
                            // reads back at once finds no session instead of the one being closed.
                            dropSession();
                            emit changed();
                        });
                    _conversations = _session->listen(conversations::conversationsProvider, [this](const auto&, const auto&) {
                        emit changed();
                    });
                } catch (const std::exception& error) {
                    qDebug() << "calls: the call page cannot follow the conversations:" << error.what();
                }
            }
        }
        // A ringing call needs none of the three listeners below. They start once the call is
        // accepted and stop when it ends or is replaced by one that is not accepted.
        const bool accepted = controller && callState && callState->call &&
                              callState->call->status == DirectCallStatus::accepted;
        // Must come before the next two calls: it refreshes _captureFailure, which both conditions
        // test. With a microphone failure on an accepted call, only this listener stays open and
        // the other two are closed and their values cleared.
        followCaptureFailure(accepted);
        followEstablishment(accepted && !_captureFailure);
        followMediaControls(accepted && !_captureFailure && callState && callState->media.has_value());
    }

    void followCaptureFailure(bool wanted) {
        if (!wanted || !_session) {
            _captureFailureSubscription.close();
            // Clearing the cached value along with the subscription keeps a failure of the last
            // call from showing up on the next one.
            _captureFailure.reset();
            return;
        }
        if (_captureFailureSubscription.isActive()) return;
        try {
            _captureFailureSubscription = _session->listen(
                callLocalCaptureFailureProvider,
                [this](const auto&, const std::optional<CallLocalCaptureFailure>& next) {
                    _captureFailure = next;
                    // Goes through update() and not just changed(), because a failure that appears
                    // or clears also decides whether the establishment and media control listeners
                    // should run.
                    update();
                },
                false);
            // The callback handles later changes; this read fetches the value that exists already.
            // Reading after subscribing leaves no gap in which a change could be missed.
            _captureFailure = _session->read(callLocalCaptureFailureProvider);
        } catch (const std::exception& error) {
            qDebug() << "calls: the call page cannot follow the capture failure:" << error.what();
        }
    }

    // Same pattern as followCaptureFailure(), but the callback only emits changed(), since no
    // other listener depends on the establishment state.
    void followEstablishment(bool wanted) {
        if (!wanted || !_session) {
            _establishmentSubscription.close();
            _establishment.reset();
            return;
        }
        if (_establishmentSubscription.isActive()) return;
        try {
            _establishmentSubscription = _session->listen(
                callMediaEstablishmentProvider,
                [this](const auto&, const CallMediaEstablishmentState& next) {
                    _establishment = next;
                    emit changed();
                },
                false);
            _establishment = _session->read(callMediaEstablishmentProvider);
        } catch (const std::exception& error) {
            qDebug() << "calls: the call page cannot follow the media establishment:" << error.what();
        }
    }

    // Also requires that the call state carries media. The cached state doubles as the flag behind
    // hasMediaControls in inputs() and behind mediaControls().
    void followMediaControls(bool wanted) {
        if (!wanted || !_session) {
            _mediaControlsSubscription.close();
            _mediaControls.reset();
            return;
        }
        if (_mediaControlsSubscription.isActive()) return;
        try {
            _mediaControlsSubscription = _session->listen(
                callMediaControlsProvider,
                [this](const auto&, const CallMediaControlState& next) {
                    _mediaControls = next;
                    emit changed();
                },
                false);
            _mediaControls = _session->read(callMediaControlsProvider);
        } catch (const std::exception& error) {
            qDebug() << "calls: the call page cannot follow the media controls:" << error.what();
        }
    }

    // Closes and clears everything tied to the session and may be called repeatedly. The pointer
    // is cleared last; from then on the methods above take their no-session path.
    void dropSession() {
        _captureFailureSubscription.close();
        _establishmentSubscription.close();
        _mediaControlsSubscription.close();
        _conversations.close();
        _lookupSubscription.close();
        _lookupRequest.reset();
        _captureFailure.reset();
        _establishment.reset();
        _mediaControls.reset();
        if (_closingConnection) disconnect(_closingConnection);
        _session = nullptr;
    }

    state::ProviderContainer& _process;
    std::vector<state::Subscription> _processSubscriptions;
    // Borrowed, not owned. It is null whenever no session is open, and follow() and dropSession()
    // are the only places that change it.
    state::ProviderContainer* _session = nullptr;
    std::shared_ptr<CallAndroidAppLifecycleSource> _lifecycle;
    std::function<void()> _stopLifecycleListener;
    QPointer<DirectCallController> _controller;
    QMetaObject::Connection _intentConnection;
    QMetaObject::Connection _closingConnection;
    state::Subscription _conversations;
    state::Subscription _captureFailureSubscription;
    state::Subscription _establishmentSubscription;
    state::Subscription _mediaControlsSubscription;
    std::optional<CallLocalCaptureFailure> _captureFailure;
    std::optional<CallMediaEstablishmentState> _establishment;
    std::optional<CallMediaControlState> _mediaControls;
    DirectCallPeerIdentityResolver _resolver;
    // The request that _lookupSubscription was opened for. The two change together, so comparing
    // against it tells whether the subscription can be kept.
    std::optional<DirectCallPeerIdentityRequest> _lookupRequest;
    state::Subscription _lookupSubscription;
    // The screen runtime as the shown call's panels read it; remade for another runtime or call.
    QPointer<CallScreenRuntimePanel> _screenPanel;
};

}  // namespace

// Hides the concrete class behind the interface. The process container is held by reference and
// has to outlive the returned object.
std::unique_ptr<DirectCallPageSources> makeDirectCallPageSources(state::ProviderContainer& process, QObject* parent) {
    return std::make_unique<ProviderSources>(process, parent);
}

}  // namespace trivalo::calls
