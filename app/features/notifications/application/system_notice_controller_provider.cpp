/*
 * Builds the process's notice controller and keeps it fed. The provider at the end gathers the
 * dependencies, then listens to the session state and to the current call controller; a session
 * change rebinds the notice controller and renews its realtime streams. Following holds these
 * subscriptions, and the callbacks reach it only through weak pointers, so nothing flows on once
 * it is closed. In the other direction the controller asks for session data and actions through
 * SessionNoticeServices, which holds only the process container. Without a host channel or API
 * services, the provider returns a controller with no subscriptions at all.
 */
#include "core/config/app_environment_providers.h"
#include "core/localization/app_locale.h"
#include "core/localization/localization_providers.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "features/notifications/application/app_notice_language.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/application/system_notice_controller_dependencies.h"
#include "features/notifications/data/system_notice_settings_store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>

namespace trivalo::notifications {

namespace {

// Passes the two storage calls straight to the store it owns. Nothing is caught here, so a failed
// read or a refused write reaches the controller as the store threw it.
class StoredNoticeSettings final : public NoticeSettingsStorage {
public:
    explicit StoredNoticeSettings(SystemNoticeSettingsStore store) : _store(std::move(store)) {}
    QCoro::Task<SystemNoticeSettings> read(QString accountKey) override { return _store.read(std::move(accountKey)); }
    void write(const QString& accountKey, const SystemNoticeSettings& settings) override {
        _store.write(accountKey, settings);
    }

private:
    SystemNoticeSettingsStore _store;
};

// The open session's conversations, realtime connection and call controller, read anew at every
// call so that nothing of a closed session is kept.
class SessionNoticeServices final : public NoticeSessionServices {
public:
    // The container is held by reference and must outlive this object.
    explicit SessionNoticeServices(state::ProviderContainer& process) : _process(process) {}

    bool isConversationMuted(const QString& conversationId) override {
        conversations::DirectConversationLifecycleRepository* repository = conversationsOrNull();
        // Without an open session the answer is false, so a conversation counts as not muted when
        // nobody can say.
        return repository && repository->isEffectivelyMuted(conversationId);
    }

    std::optional<QString> conversationTitle(const QString& conversationId) override {
        conversations::DirectConversationLifecycleRepository* repository = conversationsOrNull();
        if (!repository) return std::nullopt;
        const auto lookup = repository->conversationLookup(conversationId);
        // An unknown conversation and an empty title both become "no title", so a caller that gets
        // a value always has text to show.
        if (!lookup.conversation || lookup.conversation->title().isEmpty()) return std::nullopt;
        return lookup.conversation->title();
    }

    QCoro::Task<std::optional<conversations::Conversation>>
    authorizedConversation(NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent) override {
        // All three arguments are moved on, and this is the one call in the class that looks
        // nothing up through _process itself.
        return authorizedNoticeConversation(std::move(session), std::move(notice), std::move(isCurrent));
    }

    void markRead(const QString& conversationId, const QString& messageId) override {
        // The shared pointer keeps the connection object alive through the call, even if the
        // provider replaces it meanwhile.
        const std::shared_ptr<conversations::RemoteRealtimeDataSource> source =
            _process.read(conversations::remoteRealtimeDataSourceProvider);
        if (!source) throw Exception(QStringLiteral("no realtime connection"));
        source->markRead(conversationId, QStringList{messageId});
    }

    QCoro::Task<void> muteForEightHours(QString conversationId) override {
        // The lifecycle repository belongs to the session, not to this coroutine. It is tested and
        // used with no suspension in between, and it is not touched again after the wait.
        QPointer<conversations::DirectConversationLifecycleRepository> repository(conversationsOrNull());
        if (!repository) throw Exception(QStringLiteral("no session is open"));
        co_await repository->mute(conversationId, conversations::DirectConversationMuteDuration::eightHours);
    }

    QCoro::Task<std::optional<calls::DirectCallSession>> activeCall(QString userId) override {
        state::ProviderContainer* session = auth::openSessionContainer(_process);
        if (!session) throw Exception(QStringLiteral("no session is open"));
        // The coroutine holds its own share of the repository, so the session may close while the
        // request is under way. The raw session pointer is not used after this read, since it
        // could be stale once the coroutine resumes.
        const std::shared_ptr<calls::DirectCallRepository> repository = session->read(calls::directCallRepositoryProvider);
        co_return co_await repository->getActiveCall(userId);
    }

    // A missing controller and a re-read that throws a standard exception both end as "failed", so
    // the caller handles one result and needs no handler for either case.
    QCoro::Task<calls::DirectCallRevalidationResult> revalidateCall() override {
        QPointer<calls::DirectCallController> controller = callController();
        if (!controller) co_return calls::DirectCallRevalidationResult::failed;
        try {
            co_return co_await controller->revalidateActiveCall();
        } catch (const std::exception& e) {
            // The call controller keeps the failure in its own state, where the call views show it.
            qDebug() << "notices: the call could not be re-read:" << e.what();
        }
        co_return calls::DirectCallRevalidationResult::failed;
    }

    bool callOperationRunning() override {
        QPointer<calls::DirectCallController> controller = callController();
        // No call controller counts as no operation running.
        return controller && controller->state().operation.has_value();
    }

    std::optional<calls::DirectCallSession> controllerCall() override {
        QPointer<calls::DirectCallController> controller = callController();
        // The call is returned as a copy, so it does not change under the caller when the
        // controller moves on to its next state.
        return controller ? controller->state().call : std::nullopt;
    }

    QCoro::Task<void> acceptCall() override {
        QPointer<calls::DirectCallController> controller = callController();
        if (controller) co_await controller->accept();
    }

    QCoro::Task<void> declineCall() override {
        QPointer<calls::DirectCallController> controller = callController();
        if (controller) co_await controller->decline();
    }

private:
    // Gives null both when no session is open and when the provider throws, so callers have one
    // case to test. The pointer is borrowed: use it before any suspension, or guard it with a
    // QPointer as muteForEightHours() does.
    conversations::DirectConversationLifecycleRepository* conversationsOrNull() {
        state::ProviderContainer* session = auth::openSessionContainer(_process);
        if (!session) return nullptr;
        try {
            return &session->read(conversations::directConversationLifecycleRepositoryProvider.controller);
        } catch (const std::exception& e) {
            qDebug() << "notices: the conversations are out of reach:" << e.what();
            return nullptr;
        }
    }

    // Looked up for each call and returned as a QPointer, which turns null when the controller is
    // destroyed. Callers therefore test it before use.
    QPointer<calls::DirectCallController> callController() {
        return _process.read(calls::currentDirectCallControllerProvider);
    }

    state::ProviderContainer& _process;
};

// What ties one controller to the process: the session state, its call controller and its
// realtime connection. Cancelled with the provider.
struct Following {
    // A strong reference, while the controller knows nothing of Following, so the two form no
    // ownership cycle.
    std::shared_ptr<SystemNoticeController> controller;
    state::Subscription auth;
    state::Subscription callController;
    state::Subscription realtime;
    // Set at the first successful read of the realtime source and not reset. followRealtime() runs
    // again on later session and source changes, and without this flag each run would add another
    // listener.
    bool followsRealtime = false;
    // A plain Qt connection handle does not disconnect when it is destroyed, so close() and
    // followCallController() have to do it explicitly.
    QMetaObject::Connection callState;
    std::vector<async::ScopedSubscription> streams;

    // Ends every inflow to the controller. The provider runs this before it disposes the
    // controller, so no event arrives at one already disposed.
    void close() {
        streams.clear();
        QObject::disconnect(callState);
        auth = {};
        callController = {};
        realtime = {};
    }
};

// Moves the call subscription to another call controller. The old connection is cut first, even
// when there is no successor, so two controllers never report calls side by side.
void followCallController(state::ProviderContainer& process, const std::shared_ptr<Following>& following,
                          QPointer<calls::DirectCallController> callController) {
    QObject::disconnect(following->callState);
    if (!callController) return;
    std::weak_ptr<Following> weak = following;
    auto onState = [&process, weak, callController] {
        std::shared_ptr<Following> alive = weak.lock();
        if (!alive || !callController) return;
        // A controller of a session that has just ended still publishes its last states.
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            process.read(auth::sessionAuthStateProvider).sessionIdentity();
        // The user id alone is not enough: when the same person signs in again, both sides name
        // the same user and only the generation differs. A controller of generation 3 is ignored
        // once the session is at 4.
        if (!identity || identity->userId != callController->currentUserId() ||
            identity->generation != callController->sessionGeneration()) {
            return;
        }
        alive->controller->callChanged(callController->state().call);
    };
    // The notice controller is the context object, so Qt drops the connection when either end is
    // destroyed.
    following->callState =
        QObject::connect(callController.data(), &state::ControllerBase::stateChanged, following->controller.get(), onState);
    // The signal reports only later changes. A call already present when the controller is picked
    // up would go unnoticed without this first run.
    onState();
}

// Rebuilds the streams from the present realtime source, on each session change and whenever the
// source itself is replaced. The old streams go first, or a message could be delivered twice;
// after a sign-out the list simply stays empty.
void followRealtime(state::ProviderContainer& process, const std::shared_ptr<Following>& following) {
    following->streams.clear();
    if (!process.read(auth::sessionAuthStateProvider).sessionIdentity()) return;
    std::shared_ptr<conversations::RemoteRealtimeDataSource> source;
    try {
        source = process.read(conversations::remoteRealtimeDataSourceProvider);
    } catch (const std::exception& e) {
        qDebug() << "notices: the realtime connection is out of reach:" << e.what();
        return;
    }
    if (!source) return;
    // Followed from the first sign-in on, not from the start: a connection made as the app starts,
    // before anyone signs in, never tells the backend the window is shown, and the person stays
    // offline for everyone.
    if (!following->followsRealtime) {
        // Set before the subscription is made, so a nested run of this function could not
        // subscribe a second time.
        following->followsRealtime = true;
        std::weak_ptr<Following> weak = following;
        following->realtime = process.listen(
            conversations::remoteRealtimeDataSourceProvider, [&process, weak](const auto&, const auto&) {
                if (std::shared_ptr<Following> alive = weak.lock()) followRealtime(process, alive);
            });
    }
    // The stream callbacks do not own the controller. They turn into no-ops once it is destroyed.
    QPointer<SystemNoticeController> controller(following->controller.get());
    auto revalidate = [controller](const auto&) {
        if (controller) controller->revalidateCaller();
    };
    following->streams.emplace_back(source->messages().listen([controller](const conversations::ChatMessage& message) {
        if (controller) controller->message(message);
    }));
    following->streams.emplace_back(source->historyChanged().listen(revalidate));
    following->streams.emplace_back(source->userBlockEvents().listen(revalidate));
    following->streams.emplace_back(source->connected().listen(revalidate));
    // A lost connection asks for redactOnly, while the three events above leave it at false.
    following->streams.emplace_back(source->disconnected().listen([controller](const auto&) {
        if (controller) controller->revalidateCaller(true);
    }));
}

}  // namespace

const state::Provider<std::shared_ptr<SystemNoticeController>> systemNoticeControllerProvider{
    [](state::Ref& ref) -> std::shared_ptr<SystemNoticeController> {
        SystemNoticeController::Dependencies dependencies;
        dependencies.clock = ref.watch(platform::clockProvider);
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        dependencies.appName = environment.appName;
        dependencies.apiBaseUrl = environment.apiBaseUrl.toString();
        platform::BinaryMessenger* host = ref.watch(platform::hostChannelsProvider);
        // The messenger is still null at this point, which is what makes the controller below an
        // unattached one. The check also guards the dereference of host further down.
        if (!supportsSystemNotices || !ref.watch(config::useApiServicesProvider) || !host) {
            // Not attached: the defaults stand and the host is never called.
            return std::make_shared<SystemNoticeController>(std::move(dependencies));
        }
        state::ProviderContainer& process = ref.container();
        dependencies.messenger = host;
        dependencies.foreground = ref.watch(noticeForegroundSourceProvider);
        // A new account takes over its push wish where the host offers push (never here).
        const std::shared_ptr<platform::Preferences> preferences = ref.watch(platform::preferencesProvider);
        // The settings store and the push preferences share one preferences object, so both read
        // and write the same underlying storage.
        dependencies.settings = std::make_shared<StoredNoticeSettings>(
            SystemNoticeSettingsStore(preferences, std::make_shared<MobileNotificationChannel>(*host),
                                      std::make_shared<LocalNoticePreferences>(preferences)));
        dependencies.registration = ref.watch(notificationRegistrationProvider);
        dependencies.opener = ref.watch(notificationChatOpenerProvider);
        dependencies.callerLoader = ref.watch(callNoticeIdentityLoaderProvider);
        dependencies.language = std::make_shared<AppNoticeLanguage>(process, &localization::deviceLocales);
        dependencies.session = std::make_shared<SessionNoticeServices>(process);

        auto following = std::make_shared<Following>();
        // The dependencies are moved away here, so every field has to be filled in before this
        // line. The controller must also exist before the subscriptions below, whose callbacks use
        // it.
        following->controller = std::make_shared<SystemNoticeController>(std::move(dependencies));
        std::weak_ptr<Following> weak = following;
        following->auth = process.listen(
            auth::sessionAuthStateProvider,
            [&process, weak](const auto&, const auth::AuthState& state) {
                std::shared_ptr<Following> alive = weak.lock();
                if (!alive) return;
                // Binding comes first, so that messages from the streams opened next meet a
                // controller that already belongs to the new account.
                alive->controller->bind(state);
                followRealtime(process, alive);
            },
            true);
        // Subscribed after the session state, so the session callback is in place before any call
        // state is passed on.
        following->callController = process.listen(
            calls::currentDirectCallControllerProvider,
            [&process, weak](const auto&, const QPointer<calls::DirectCallController>& next) {
                if (std::shared_ptr<Following> alive = weak.lock()) followCallController(process, alive, next);
            },
            true);
        // This capture is the lasting strong reference to Following; the callbacks hold weak ones.
        // Without it the subscriptions would end as soon as the provider function returned.
        ref.onDispose([following] {
            following->close();
            following->controller->dispose();
        });
        return following->controller;
    },
    {.name = QStringLiteral("systemNoticeController")}};

}  // namespace trivalo::notifications
