/*
 * Boots the application root on fakes and checks what it shows, opens and closes as the app
 * starts, users sign in and out, and routes change. A test first fills the override lists; start()
 * then builds the provider container and the app model, and showRoot() adds the QML view where
 * items matter. Timers and many continuations run on the fake clock, so a step is pumped before
 * its result is read. The end runs the other way round: view, then app model, then container.
 */
#include "core/navigation/chat_on_route.h"
#include "root/app_routes.h"
#include "root/local_history_wiring.h"
#include "root/root_hooks.h"
#include "root/trivalo_app_model.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/navigation/navigator.h"
#include "core/network/api_exception.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "core/state/state_error.h"
#include "core/theme/interface_catalog_providers.h"
#include "core/theme/interface_catalog_remote.h"
#include "core/theme/interface_catalog_session.h"
#include "core/theme/interface_catalog_store.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/auth_fakes.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/presentation/gate/auth_gate_model.h"
#include "features/contacts/application/contact_providers.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/conversations_scripted_api_client.h"
#include "features/conversations/data/history_sync_wire_fixture.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/profile/application/avatar_providers.h"
#include "features/profile/application/current_profile_controller.h"
#include "features/profile/profile_test_support.h"
#include "features/profile/presentation/profile_pages.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/fake_preferences.h"
#include "support/fake_secure_store.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <iostream>

namespace trivalo::root {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;

// Reports nothing stored and drops what is written, so no selection carries over from one start to
// the next.
class EmptyCatalogStore final : public theme::UiCatalogStore {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<void> write(QString) override { co_return; }
};

// Counts fetches and offers no selection; the refresh tests look at the count alone.
class CountingCatalogRemote final : public theme::UiCatalogRemote {
public:
    QCoro::Task<std::optional<theme::UiCatalogSelection>> fetch() override {
        ++fetches;
        co_return std::nullopt;
    }
    int fetches = 0;
};

// The test sets result by hand, with nullopt for no result at all, and rerun() only counts. It
// therefore never changes result by itself, and a case keeps its value through a whole pause and
// return.
class FakeRegistration final : public DeviceModelRegistration {
public:
    std::optional<bool> lastResult() const override { return result; }
    void rerun() override { ++reruns; }
    std::optional<bool> result;
    int reruns = 0;
};

// Visual children are not always QObject children (pages of the navigator, loaded content).
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    // Depth first, the item before its children, so the outermost match wins. Null means that no
    // item in the visual tree bears the name, which says nothing about objects that have left the
    // scene.
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// Also what a page still holds after it left the screen and until it is deleted: a Loader takes
// the item it replaces off the scene at once but deletes it only later.
bool holdsObject(QQuickItem* item, const QString& name) {
    // Two trees are searched: at each visual item, findChild goes through its QObject descendants,
    // and the loop goes on to its visual children. A page can hang in just one of them, so a claim
    // that nothing is held needs both.
    if (item->objectName() == name || item->findChild<QObject*>(name) != nullptr) return true;
    for (QQuickItem* child : item->childItems()) {
        if (holdsObject(child, name)) return true;
    }
    return false;
}

// A signed-out installation in local mode: nothing is stored, so the restore ends signed out
// without a request. The account operations answer from a fake.
class RootViewTest : public ::testing::Test {
protected:
    // The container is given a bare pointer to the clock. As the first member it is destroyed
    // last, after everything that may still refer to it.
    async::FakeClock clock;
    // The fakes are shared with the container's overrides. A test that wants a new store or HTTP
    // client replaces the pointer between TearDown() and start(), since a running container goes
    // on using the old one.
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    std::shared_ptr<CountingCatalogRemote> remote = std::make_shared<CountingCatalogRemote>();
    std::shared_ptr<FakeRegistration> registration = std::make_shared<FakeRegistration>();
    std::shared_ptr<platform::FakeSecureStore> secure = std::make_shared<platform::FakeSecureStore>();
    std::shared_ptr<testing::FakeHttpClient> http = std::make_shared<testing::FakeHttpClient>();
    std::shared_ptr<auth::testing::FakeAuthRepository> accounts = makeAccounts();
    // Given to every session scope the root opens.
    std::vector<state::Override> sessionOverrides;
    // Added to the process scope's own.
    std::vector<state::Override> rootOverrides;
    // The links other processes hand over, for the tests that send some.
    async::StreamController<QUrl> handedLinks;
    // The app model is built over *scope, so it has to go first. TearDown() does so by hand, and
    // the declaration order gives the same result because members are destroyed in reverse.
    std::unique_ptr<state::ProviderContainer> scope;
    std::unique_ptr<TrivaloAppModel> app;

    // Signs in (and restores) whoever the e-mail names, as "<name>" with tokens "access-<name>".
    static std::shared_ptr<auth::testing::FakeAuthRepository> makeAccounts() {
        auto accounts = std::make_shared<auth::testing::FakeAuthRepository>();
        accounts->onLogin = [](QString email, QString) {
            const QString name = email.section(u'@', 0, 0);
            return auth::testing::answer(auth::AuthResponse{"access-" + name, "refresh-" + name, name});
        };
        accounts->onRefresh = [](QString refreshToken) {
            // Everything after the first "-": "refresh-carla" gives "carla", and a name with its
            // own dash would stay whole.
            const QString name = refreshToken.section(u'-', 1);
            return auth::testing::answer(auth::AuthResponse{"access-" + name, "refresh-" + name, name});
        };
        accounts->onLogout = [](QString) { return auth::testing::done(); };
        return accounts;
    }

    // Reads through scope, as session() does, so both need a start() before them, and a reference
    // taken from either must not be kept across TearDown().
    auth::AuthController& controller() { return scope->read(auth::authControllerProvider.controller); }
    auth::SessionScope& session() { return *scope->read(auth::sessionScopeProvider); }

    void signIn(const QString& name) {
        auth::testing::launch(controller().login(name + "@example.com", QStringLiteral("pw")));
        clock.pump();
        // value_or keeps a failed sign-in from dereferencing an empty optional; the comparison
        // fails instead. An ASSERT in a helper ends only the helper, so the calling test still
        // goes on.
        ASSERT_EQ(controller().currentIdentity().value_or(auth::AuthenticatedSessionIdentity{}).userId, name);
    }

    // Takes the fakes and override lists as they are at the moment of the call, so they must be
    // filled beforehand. It can run again after TearDown() to act out a restart: preferences are
    // made anew each time, while the secure store, HTTP client and accounts carry over unless the
    // test replaces them.
    void start(bool withCatalog = true) {
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, config::AppEnvironment::localDefaults()));
        overrides.push_back(state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(platform::appLifecycleProvider,
                                                     std::shared_ptr<platform::AppLifecycle>(lifecycle)));
        overrides.push_back(state::overrideWithValue(platform::preferencesProvider,
                                                     std::shared_ptr<platform::Preferences>(std::make_shared<platform::FakePreferences>())));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(secure)));
        overrides.push_back(state::overrideWithValue(config::httpClientProvider, std::shared_ptr<network::HttpClient>(http)));
        overrides.push_back(state::overrideWithValue(auth::authRepositoryProvider,
                                                     std::shared_ptr<auth::AuthRepositoryContract>(accounts)));
        // The factory below keeps its own copy of this list, so a later change to sessionOverrides
        // has no effect until the next start().
        std::vector<state::Override> perSession = sessionOverrides;
        perSession.push_back(state::overrideWithValue(deviceModelRegistrationProvider,
                                                      std::shared_ptr<DeviceModelRegistration>(registration)));
        overrides.push_back(state::overrideWith(auth::sessionScopeProvider, [perSession](state::Ref& ref) {
            return std::make_shared<auth::SessionScope>(ref.container(), perSession);
        }));
        std::shared_ptr<theme::UiCatalogSession> session;
        // Without a catalogue the provider is still overridden, but with a null session, which the
        // app model has to accept.
        if (withCatalog) {
            session = std::make_shared<theme::UiCatalogSession>(theme::UiCatalogSelection::defaults(),
                                                                std::make_shared<EmptyCatalogStore>(), remote, clock);
        }
        overrides.push_back(state::overrideWithValue(theme::uiCatalogSessionProvider, session));
        // These go last so that a test can replace a value from above, as the fresh-profile test
        // does with the secure store. That relies on the later override of a provider winning over
        // the earlier one.
        for (const state::Override& extra : rootOverrides) overrides.push_back(extra);
        scope = std::make_unique<state::ProviderContainer>(std::move(overrides));
        app = std::make_unique<TrivaloAppModel>(*scope);
        // Runs the restore. With an empty store the app is signed out when start() returns; with
        // stored session entries it is already signed in, unless a test holds back one of the
        // store's reads.
        clock.pump();
    }

    // The root view in a shown window, laid out; the window and the engine outlive it.
    std::unique_ptr<QObject> showRoot(QQuickWindow& window, QQmlEngine& engine) {
        window.resize(1280, 720);
        testing::prepareQmlEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Root/Main.qml")));
        // The app model goes in as an initial property, so it is there before the view's bindings
        // are first evaluated; set after creation, they would first run without it.
        std::unique_ptr<QObject> created(
            component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject*>(app.get())}}));
        EXPECT_NE(created, nullptr) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(created.get());
        // EXPECT does not stop the helper, so a failed load is returned as it is. Callers cast the
        // result again and ASSERT on null.
        if (root == nullptr) return created;
        // This places the view in the window's scene without giving the window ownership. The
        // returned pointer stays the owner, and callers declare it after window and engine so that
        // it goes first.
        root->setParentItem(window.contentItem());
        window.show();
        // The model's work runs on the fake clock, while layout needs Qt's event loop, so both are
        // driven. A width above zero is taken as laid out, and the last pump runs what the layout
        // set off.
        clock.pump();
        ::trivalo::testing::pumpUntil([&] { return root->width() > 0; });
        clock.pump();
        return created;
    }

    // Tests also call this in the middle to end one installation before the next start(), and
    // gtest calls it once more at the end. In the tests that loop it even runs before any start(),
    // when app and scope are still null.
    void TearDown() override {
        // Requests a test left open end here, so no task of the app stays suspended.
        http->failUnfinished();
        clock.pump();
        app.reset();
        scope.reset();
    }
};

TEST_F(RootViewTest, BootsOffscreenAndShowsTheSignInPageWhenNobodyIsSignedIn) {
    // Declared ahead of the view, so it is still in place while the view is created and destroyed.
    testing::QmlWarningGuard qmlWarnings;
    start();
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> created = showRoot(window, engine);
    auto* root = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(root, nullptr);

    // Signed out, the stack still holds one route: the gate on it changes its page and pushes
    // nothing.
    ASSERT_EQ(app->navigator().depth(), 1);
    EXPECT_EQ(app->currentGate()->page(), QStringLiteral("sign-in"));
    for (const char* key : {"inactivity-return-notice", "call-presentation-coordinator", "contact-link-host",
                            "windows-notice-host", "navigator-host", "auth-gate", "auth-gate-sign-in", "login-page"}) {
        // The names are object names set in the QML files, so a rename there has to be followed
        // here; the streamed key tells which one was not found.
        EXPECT_NE(findItem(root, QString::fromLatin1(key)), nullptr) << key;
    }
    // The call presentation that acts is the root's, on the app's navigator.
    QQuickItem* calls = findItem(root, QStringLiteral("call-presentation-coordinator"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->property("coordinator").value<QObject*>(), &app->callPresentation());
    EXPECT_TRUE(app->callPresentation().isActing());
    EXPECT_TRUE(app->callPresentation().canMinimize());
    // For a person to look at; nothing is asserted on pixels.
    const QString shot = QStringLiteral(TRIVALO_BINARY_DIR "/root_view_signed_out.png");
    // A failed save only skips the message, so the result does not hang on whether the platform
    // can render an image.
    if (window.grabWindow().save(shot)) std::cout << "screenshot: " << shot.toStdString() << std::endl;
    created.reset();
}

// A fresh installation over the server's services: until the key store answers, the session is
// in its first restore and no retained history is known. That first frame holds no home, and
// when the restore finds no session the sign-in page follows without a home ever made.
TEST_F(RootViewTest, AFreshProfileShowsTheSignInPageWithoutBuildingTheHome) {
    testing::QmlWarningGuard qmlWarnings;
    using Op = auth::testing::ScriptedSecureStore::Op;
    auto keys = std::make_shared<auth::testing::ScriptedSecureStore>();
    // The pause must be in place before start(), whose pump already runs the restore. Set later,
    // the waiting page would be over before the view exists.
    keys->pauseNext(Op::read, auth::session_keys::accessToken);
    // This assigns the whole list, so the other entries have to be pushed after it.
    rootOverrides = localHistoryOverrides();
    rootOverrides.push_back(state::overrideWithValue(config::useApiServicesProvider, true));
    rootOverrides.push_back(
        state::overrideWithValue(auth::sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(keys)));
    RootPages pages;
    // A real home page is configured, so that a home built too early is there for holdsObject to
    // find; without one the checks below could pass for the wrong reason.
    pages.home = QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Home/TrivaloHomePage.qml"));
    rootOverrides.push_back(state::overrideWithValue(rootPagesProvider, pages));
    start();
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> created = showRoot(window, engine);
    auto* root = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(root, nullptr);

    // Makes sure that the restore is still held, as the next three checks describe that moment
    // only.
    ASSERT_TRUE(keys->isPaused(Op::read, auth::session_keys::accessToken));
    EXPECT_EQ(app->currentGate()->page(), QStringLiteral("retained-history"));
    EXPECT_NE(findItem(root, QStringLiteral("retained-history-waiting")), nullptr);
    EXPECT_FALSE(holdsObject(root, QStringLiteral("home-page")));

    // The store has no session to offer, so releasing this one read is enough to move the gate
    // from retained-history to sign-in.
    keys->resume(Op::read, auth::session_keys::accessToken);
    clock.pump();
    ::trivalo::testing::pumpUntil([&] { return app->currentGate()->page() == QStringLiteral("sign-in"); });
    clock.pump();
    ASSERT_EQ(app->currentGate()->page(), QStringLiteral("sign-in"));
    EXPECT_NE(findItem(root, QStringLiteral("login-page")), nullptr);
    EXPECT_FALSE(holdsObject(root, QStringLiteral("home-page"))) << "nor on the way to the sign-in page";
    created.reset();
}

TEST_F(RootViewTest, TheCatalogueRefreshesAfterTheFirstFrameEveryFiveMinutesInFrontAndOnReturn) {
    start();
    // start() has already pumped the clock, so a count of zero shows that the first refresh waits
    // for the frame callback and not merely for a pump.
    EXPECT_EQ(remote->fetches, 0);
    async::flushFrameCallbacks();
    clock.pump();
    EXPECT_EQ(remote->fetches, 1);
    // The period is 300 s. The first frame gives fetch 1 and this advance fetch 2; the next 300 s
    // pass in the background and add none, and the return brings fetch 3 at once instead of after
    // another full period.
    clock.advance(300s);
    EXPECT_EQ(remote->fetches, 2);
    lifecycle->setState(AppLifecycleState::hidden);
    clock.advance(300s);
    EXPECT_EQ(remote->fetches, 2) << "no refresh while in the background";
    lifecycle->setState(AppLifecycleState::resumed);
    clock.pump();
    EXPECT_EQ(remote->fetches, 3);
}

TEST_F(RootViewTest, AModelGoneBeforeTheFirstFrameRefreshesNothing) {
    start();
    // The frame queue lives on without the model and is flushed next, so the callback that the
    // model left there must do nothing once the model is deleted.
    app.reset();
    async::flushFrameCallbacks();
    clock.pump();
    EXPECT_EQ(remote->fetches, 0);
}

TEST_F(RootViewTest, OnlyACatalogueSessionStartsTheRefreshTimer) {
    start(false);
    async::flushFrameCallbacks();
    clock.pump();
    // Other parts of the app may hold timers too, so the test compares two counts instead of
    // expecting a fixed one. Both runs share the fixture's clock: a timer that outlived TearDown()
    // would be counted again in the second run and break the difference of one.
    const std::size_t withoutSession = clock.pendingTimerCount();
    TearDown();
    start(true);
    async::flushFrameCallbacks();
    clock.pump();
    EXPECT_EQ(clock.pendingTimerCount(), withoutSession + 1);
}

TEST_F(RootViewTest, TheModelNameRegistrationRunsAgainOnReturnOnlyAfterAFalseResult) {
    start();
    signIn(QStringLiteral("ana"));
    // The root keeps it alive in the session it belongs to.
    EXPECT_TRUE(session().container()->holds(deviceModelRegistrationProvider));
    struct Case {
        std::optional<bool> result;
        int reruns;
    } cases[] = {{false, 1}, {true, 0}, {std::nullopt, 0}};
    // The cases share one signed-in session, so reruns goes back to 0 each time, and every pass
    // leaves and returns because the return is what sets off the rerun. Only false leads to one;
    // true and nullopt both leave the registration alone.
    for (const Case& c : cases) {
        registration->result = c.result;
        registration->reruns = 0;
        lifecycle->setState(AppLifecycleState::paused);
        lifecycle->setState(AppLifecycleState::resumed);
        EXPECT_EQ(registration->reruns, c.reruns);
    }
    // Nobody signed in: there is no registration to run again.
    auth::testing::launch(controller().logout());
    clock.pump();
    // False is the value that caused a rerun above, so a count of 0 now comes from the closed
    // session.
    registration->result = false;
    registration->reruns = 0;
    lifecycle->setState(AppLifecycleState::paused);
    lifecycle->setState(AppLifecycleState::resumed);
    EXPECT_EQ(registration->reruns, 0);
}

// A session-bound provider that writes its life into a log.
QStringList& probeLog() {
    // One log for the provider below and the test that reads it. It lives as long as the process,
    // so the test clears it before use.
    static QStringList log;
    return log;
}

QString nameOf(const auth::AuthenticatedSessionIdentity& identity) {
    // User id and generation together, as in "ana#1", so two sessions of the same user would still
    // differ in the log.
    return identity.userId + u'#' + QString::number(identity.generation);
}

// Bound to the identity scope: it exists once per session container, and reading it from the
// process container throws ScopeError. It is created on its first read, so a "create" line marks
// that read and not the opening of the session.
const state::Provider<QString> sessionProbeProvider{
    [](state::Ref& ref) {
        const QString name = nameOf(ref.watch(auth::sessionIdentityProvider));
        probeLog() << "create " + name;
        // The name is captured by copy, so the disposal can be logged without reading the identity
        // again while the session is being closed.
        ref.onDispose([name] { probeLog() << "dispose " + name; });
        return name;
    },
    {.name = QStringLiteral("sessionProbe"), .scope = state::ScopeKind::Identity}};

// The root opens a session scope for every signed-in identity and closes it, inside the state
// change, before anything of the next one exists: sign-in, another sign-in, invalidation,
// restore, sign-out.
TEST_F(RootViewTest, TheSessionScopeFollowsTheSessionState) {
    QStringList& log = probeLog();
    log.clear();
    start();
    // Connects to the SessionScope object of the current container. The connections end with it,
    // which is why the log after the restart has no "open" or "close" lines.
    const auto watchScope = [&] {
        QObject::connect(&session(), &auth::SessionScope::opened, [&log](state::ProviderContainer* opened) {
            log << "open " + nameOf(opened->read(auth::sessionIdentityProvider));
        });
        QObject::connect(&session(), &auth::SessionScope::closing, [&log] { log << "close"; });
    };
    watchScope();
    EXPECT_EQ(session().container(), nullptr);
    EXPECT_THROW(scope->read(sessionProbeProvider), state::ScopeError);

    signIn(QStringLiteral("ana"));
    EXPECT_EQ(session().container()->read(sessionProbeProvider), "ana#1");
    // The guard is held by value outside the session's container, so it can still be asked after
    // that container has gone, and must then answer that its session is over.
    const auth::SessionGuard anaGuard = session().container()->read(auth::sessionGuardProvider);
    EXPECT_TRUE(anaGuard.isCurrent());

    // Another sign-in: the old scope is gone the moment the sign-in is published.
    bool closedWhenSignInStarted = false;
    const state::Subscription signingIn = scope->listen(
        auth::authControllerProvider, [&](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
            if (next == auth::AuthState::explicitOperation()) {
                // Sampled inside the notification on purpose. Once the pump is over bia's scope is
                // open, and it would be too late to see that ana's container and guard had already
                // ended when the new sign-in was announced.
                closedWhenSignInStarted = session().container() == nullptr && !anaGuard.isCurrent();
            }
        });
    auth::testing::launch(controller().login(QStringLiteral("bia@example.com"), QStringLiteral("pw")));
    clock.pump();
    EXPECT_TRUE(closedWhenSignInStarted);
    EXPECT_FALSE(anaGuard.isCurrent());
    // The generation goes on counting across users, ana 1 and then bia 2, so an identity is not
    // repeated by a later sign-in.
    EXPECT_EQ(session().identity(), (auth::AuthenticatedSessionIdentity{"bia", 2}));
    EXPECT_EQ(session().container()->read(sessionProbeProvider), "bia#2");

    // The server rejected the refresh token.
    scope->read(auth::authSessionInvalidationProvider)->invalidate();
    EXPECT_EQ(session().container(), nullptr);
    EXPECT_THROW(scope->read(sessionProbeProvider), state::ScopeError);
    // Each life has the same order: the scope is announced as open before the probe is first read,
    // and closing is announced before the container disposes of the probe.
    EXPECT_EQ(log, QStringList({"open ana#1", "create ana#1", "close", "dispose ana#1", "open bia#2", "create bia#2",
                                "close", "dispose bia#2"}));

    // A restart with a stored session: the restore opens its scope, a sign-out closes it.
    TearDown();
    log.clear();
    // The new store plays the disk of an installation that was closed with carla signed in at
    // generation 5. No access token is stored, so the restore has the refresh token to go by, from
    // which the fake's onRefresh takes the name "carla".
    secure = std::make_shared<platform::FakeSecureStore>();
    secure->entries().insert(auth::session_keys::refreshToken, "refresh-carla");
    secure->entries().insert(auth::session_keys::sessionUserId, "carla");
    secure->entries().insert(auth::session_keys::sessionGeneration, "5");
    secure->entries().insert(auth::session_keys::lastSessionGeneration, "5");
    start();
    // A restore continues the stored session, so the generation stays 5 where a new sign-in would
    // count up.
    EXPECT_EQ(session().identity(), (auth::AuthenticatedSessionIdentity{"carla", 5}));
    EXPECT_EQ(session().container()->read(sessionProbeProvider), "carla#5");
    auth::testing::launch(controller().logout());
    clock.pump();
    EXPECT_EQ(session().container(), nullptr);
    EXPECT_EQ(log, QStringList({"create carla#5", "dispose carla#5"}));
}

// A request of one session that meets a 401 once another user has signed in never goes out with
// the other user's tokens, neither as a refresh nor as a repeat; its caller gets the
// session-ended failure as soon as the session changes.
TEST_F(RootViewTest, ARequestOfOneSessionNeverUsesTheTokensOfTheNext) {
    for (const bool refreshUnderWay : {false, true}) {
        SCOPED_TRACE(refreshUnderWay ? "the refresh was under way" : "the 401 came after the change");
        // Ends the previous pass before its HTTP client is replaced, so that its open requests are
        // failed on the right fake. A new client and store per pass keep the request counts and
        // token checks below to that pass alone.
        TearDown();
        secure = std::make_shared<platform::FakeSecureStore>();
        http = std::make_shared<testing::FakeHttpClient>();
        start();
        signIn(QStringLiteral("ana"));
        const std::shared_ptr<network::ApiClient> client = session().container()->read(auth::authApiClientProvider);
        // Launched instead of awaited: the fake holds the request open until the test completes
        // it, and read gathers the outcome in the meantime.
        auto read = auth::testing::launch(client->get(QStringLiteral("/api/v1/conversations")));
        clock.pump();
        ASSERT_EQ(http->count(), 1u);
        EXPECT_EQ(http->at(0).header("Authorization"), "Bearer access-ana");
        if (refreshUnderWay) {
            // In this pass the 401 comes while ana is still signed in, so the client starts a
            // refresh with her token. That second request then stays open across bia's sign-in.
            http->at(0).call->complete(testing::FakeHttpClient::reply(401, "{}"));
            clock.pump();
            ASSERT_EQ(http->count(), 2u);
            EXPECT_TRUE(http->at(1).request.url.path().endsWith(QStringLiteral("/auth/refresh")));
            EXPECT_TRUE(http->at(1).request.body.contains("refresh-ana"));
        }

        auth::testing::launch(controller().login(QStringLiteral("bia@example.com"), QStringLiteral("pw")));
        clock.pump();
        ASSERT_EQ(session().identity().value_or(auth::AuthenticatedSessionIdentity{}).userId, "bia");
        ASSERT_TRUE(read->failed());
        // Another exception type would pass this catch, leave the test body and be reported by
        // gtest as a failure.
        try {
            std::rethrow_exception(read->error);
        } catch (const network::ApiException& failure) {
            EXPECT_EQ(failure.code(), "READ_SUPERSEDED");
            EXPECT_EQ(failure.message(), "The session is no longer current.");
        }

        // The old session's answers arrive late.
        if (refreshUnderWay) {
            // A refresh that succeeds late is the telling case: access-ana-2 and refresh-ana-2
            // arrive in good order and must still not replace bia's tokens.
            http->at(1).call->complete(testing::FakeHttpClient::reply(
                200, R"({"accessToken":"access-ana-2","refreshToken":"refresh-ana-2","user":{"id":"ana"}})"));
        } else {
            // The change of session aborted this request. It is answered all the same, to show
            // that a 401 for it sets off neither a refresh nor a repeat.
            EXPECT_TRUE(http->at(0).aborted);
            http->at(0).call->complete(testing::FakeHttpClient::reply(401, "{}"));
        }
        clock.pump();
        EXPECT_EQ(http->count(), refreshUnderWay ? 2u : 1u) << "nothing more was sent";
        for (const auto& exchange : http->exchanges()) {
            EXPECT_FALSE(exchange->header("Authorization").contains("bia"));
            EXPECT_FALSE(exchange->request.body.contains("bia"));
        }
        // The token in use and the stored one are checked separately, because a late write of
        // ana's could reach either of them.
        EXPECT_EQ(scope->read(config::apiTokenStoreProvider)->accessToken(), "access-bia");
        EXPECT_EQ(secure->entries().value(auth::session_keys::refreshToken), "refresh-bia");
    }
}

// The own profile follows every session from the root's start, before any screen reads it: it
// is bound at sign-in (and so is the avatars' scope), loaded then only with the server's
// services, and emptied at sign-out.
// The root keeps a link host for its whole life: a handed-over link waits for a sign-in, opens on
// the root navigator after the frame, and its page goes with the session.
TEST_F(RootViewTest, AHandedOverLinkOpensOnTheRootNavigatorForTheSignedInSession) {
    // Has to be in the list before start(), because the root's link host listens from then on. The
    // test can then add links whenever it likes through handedLinks.
    rootOverrides.push_back(state::overrideWithValue(contacts::contactLinksProvider, handedLinks.stream()));
    // As the app plugs it in.
    rootOverrides.push_back(state::overrideWith(auth::sessionAuthStateProvider,
                                                [](state::Ref& ref) { return ref.watch(auth::authControllerProvider); }));
    start();
    handedLinks.add(QUrl(QStringLiteral("trivalo://assistant")));
    clock.pump();
    async::flushFrameCallbacks();
    clock.pump();
    // Pumping, a frame and pumping again is all that an opening needs, as the second half shows.
    // The single route here therefore means that the link is waiting for a sign-in.
    EXPECT_EQ(app->navigator().routes().size(), 1u);

    signIn(QStringLiteral("ana"));
    // The sign-in has been pumped already, but the opening is put off to the frame callback, so
    // the frame has to run before the route exists.
    async::flushFrameCallbacks();
    clock.pump();
    ASSERT_TRUE(app->navigator().current());
    EXPECT_EQ(app->navigator().current()->name(), QStringLiteral("assistant"));

    auth::testing::launch(controller().logout());
    clock.pump();
    async::flushFrameCallbacks();
    clock.pump();
    // Home alone is left. The assistant page belonged to ana's session and may not stay for
    // whoever signs in next.
    EXPECT_EQ(app->navigator().routes().size(), 1u);
}

TEST_F(RootViewTest, TheOwnProfileFollowsEverySessionFromTheStart) {
    // Records each call and leaves its answer open until the test completes it, which makes the
    // loading state between request and answer visible.
    auto profiles = std::make_shared<profile::testing::GatedProfileRepository>();
    sessionOverrides.push_back(state::overrideWithValue(profile::profileRepositoryProvider,
                                                        std::shared_ptr<profile::ProfileRepository>(profiles)));
    for (const bool useApi : {false, true}) {
        SCOPED_TRACE(useApi ? "with the server's services" : "local mode");
        TearDown();
        secure = std::make_shared<platform::FakeSecureStore>();
        // Both passes share this repository, so the calls of the first would otherwise count in
        // the second.
        profiles->calls.clear();
        // Assigned as a whole and not appended to, so the first pass's value for the server's
        // services does not linger in the second.
        rootOverrides = {
            state::overrideWithValue(config::useApiServicesProvider, useApi),
            // As the app plugs the sign-in state in for the layers below the sign-in feature.
            state::overrideWith(auth::sessionAuthStateProvider,
                                [](state::Ref& ref) { return ref.watch(auth::authControllerProvider); }),
        };
        start();
        // Asked with holds(), because a read could itself create the controller and would then
        // prove nothing about the root.
        EXPECT_TRUE(scope->holds(profile::currentProfileControllerProvider));
        signIn(QStringLiteral("ana"));
        // Asked for before anything here read the profile.
        EXPECT_EQ(profiles->calls.size(), useApi ? 1u : 0u);
        // Reads afresh at every call, so each check sees the state of its own moment; a stored
        // copy would still say loading after the answer.
        const auto current = [&] { return scope->read(profile::currentProfileControllerProvider); };
        EXPECT_EQ(current().userId, QStringLiteral("ana"));
        EXPECT_EQ(current().generation, 1);
        EXPECT_EQ(scope->read(profile::avatarSessionScopeProvider), (profile::AvatarSessionScope{"ana", 1, true}));
        if (useApi) {
            ASSERT_EQ(profiles->calls.size(), 1u);
            EXPECT_EQ(profiles->calls[0].kind, QStringLiteral("get"));
            EXPECT_TRUE(current().loading);
            profiles->calls[0].answer.complete(profile::testing::profileOf(QStringLiteral("ana")));
            clock.pump();
            EXPECT_EQ(current().profile, profile::testing::profileOf(QStringLiteral("ana")));
        } else {
            EXPECT_TRUE(profiles->calls.empty());
        }

        auth::testing::launch(controller().logout());
        clock.pump();
        // Compared with a default state as a whole: user id, generation and profile of the ended
        // session must all be gone, not just the profile.
        EXPECT_EQ(current(), profile::CurrentProfileState{});
        EXPECT_EQ(scope->read(profile::avatarSessionScopeProvider), std::nullopt);
    }
}

// A sign-out from the own profile closes the session while the profile's page is still on its
// way out: the page goes on reading its own model, which outlives the session's controllers, and
// never a deleted one.
TEST_F(RootViewTest, TheProfilePageOutlivesASignOutWithoutReadingAGoneModel) {
    auto profiles = std::make_shared<profile::testing::GatedProfileRepository>();
    sessionOverrides.push_back(state::overrideWithValue(profile::profileRepositoryProvider,
                                                        std::shared_ptr<profile::ProfileRepository>(profiles)));
    rootOverrides.push_back(state::overrideWith(auth::sessionAuthStateProvider,
                                                [](state::Ref& ref) { return ref.watch(auth::authControllerProvider); }));
    testing::QmlWarningGuard qmlWarnings;
    start();
    signIn(QStringLiteral("ana"));
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> created = showRoot(window, engine);
    auto* root = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(root, nullptr);

    // A process-wide pointer, so it is checked before the call through it; null would end the test
    // run instead of failing one test.
    ASSERT_NE(profile::ProfilePages::shared(), nullptr);
    profile::ProfilePages::shared()->openProfile(false);
    clock.pump();
    // A QPointer turns null when its object is deleted, so page and model can both be asked after
    // the sign-out without touching a deleted object.
    const QPointer<QQuickItem> page = findItem(root, QStringLiteral("profile-page"));
    ASSERT_TRUE(page);
    const QPointer<QObject> model = page->property("model").value<QObject*>();
    ASSERT_TRUE(model);

    auth::testing::launch(controller().logout());
    // Deferred deletions run only when their events are delivered, and a pump may queue further
    // ones. Several rounds of both let the sign-out, the closing page and the deletions work
    // through.
    for (int turn = 0; turn < 5; ++turn) {
        clock.pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(app->navigator().routes().size(), 1u);
    // Whether the page has been deleted by now is left open. The rule goes one way: as long as the
    // page exists, its model must exist too.
    if (page) {
        EXPECT_TRUE(model) << "the page is still there, its model must be too";
    }
    created.reset();
    // Carries out the deletions that the end of the view has queued, before the repository fails
    // the load that is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page's load of the profile is still waiting: it ends here, so nothing stays suspended.
    profiles->failUnanswered();
    clock.pump();
}

TEST_F(RootViewTest, GroupLocationsPutTheirPageBehindTheGate) {
    start();
    struct Case {
        QString location;
        QString component;  // the gate's child; empty: no child
        QString conversationId;
    } cases[] = {
        {QStringLiteral("/groups/new"), QStringLiteral("PagePending.qml"), {}},
        {QStringLiteral("/groups/%20%20"), QStringLiteral("InvalidGroupRoute.qml"), {}},
        {QStringLiteral("/groups/%20g1%20"), QStringLiteral("PagePending.qml"), QStringLiteral("g1")},
        {QStringLiteral("/"), {}, {}},
    };
    // The id is percent-decoded and trimmed: "/groups/%20g1%20" gives "g1", while "/groups/%20%20"
    // ends up blank and gets the page for an invalid route. "new" is not taken as an id, so its
    // conversationId stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        app->go(c.location);
        clock.pump();
        // go() replaces what is on the stack, so the depth stays 1 through all the cases.
        ASSERT_EQ(app->navigator().depth(), 1);
        auth::AuthGateModel* gate = app->currentGate();
        ASSERT_NE(gate, nullptr);
        // An empty URL has an empty file name and an absent argument converts to an empty string,
        // so the "/" case passes both checks without a branch of its own.
        EXPECT_EQ(gate->childComponent().fileName(), c.component);
        EXPECT_EQ(gate->childArguments().value(QStringLiteral("conversationId")).toString(), c.conversationId);
    }
    app->go(QStringLiteral("/nowhere"));
    // A location that nobody knows gets a route without a gate, so users of currentGate() have to
    // allow for null.
    EXPECT_EQ(app->currentGate(), nullptr);
    EXPECT_EQ(app->navigator().currentName(), QStringLiteral("not-found"));
}

}  // namespace
}  // namespace trivalo::root

namespace trivalo::root {
namespace {

// Logs the callbacks by name in order of arrival, so a test can compare the whole sequence and
// would also notice one that came twice.
class RecordingView final : public RouteAware {
public:
    void didPush() override { events.push_back("push"); }
    void didPopNext() override { events.push_back("popNext"); }
    void didPushNext() override { events.push_back("pushNext"); }
    void didPop() override { events.push_back("pop"); }
    std::vector<std::string> events;
};

TEST_F(RootViewTest, ViewsHearAboutTheirRouteAndOpenChatsAreForgottenWhenTheyLeave) {
    start();
    auth::AuthGateModel* gate = app->currentGate();
    ASSERT_NE(gate, nullptr);
    const navigation::Route home = app->navigator().routes().front();
    const navigation::Route chat(QStringLiteral("chat"), QUrl(QStringLiteral("qrc:/chat.qml")));
    RecordingView homeView;
    RecordingView chatView;
    // Subscribing itself reports didPush: home has been on the navigator since start(), yet the
    // log of homeView begins with "push".
    appRouteObserver().subscribe(&homeView, home);
    app->navigator().push(chat);
    clock.pump();
    appRouteObserver().subscribe(&chatView, chat);
    navigation::chatOnRoute().set(chat, QStringLiteral("c1"));
    navigation::chatOnRoute().clear(chat, QStringLiteral("c2"));  // another conversation's clear leaves it
    EXPECT_EQ(navigation::chatOnRoute().conversationOn(chat), QStringLiteral("c1"));

    app->navigator().pop();
    clock.pump();
    // The three entries are the subscription, the chat pushed on top and its pop. The view of the
    // chat sees the same pop as its own end.
    EXPECT_EQ(homeView.events, (std::vector<std::string>{"push", "pushNext", "popNext"}));
    EXPECT_EQ(chatView.events, (std::vector<std::string>{"push", "pop"}));
    // Nothing cleared "c1" by hand; the entry has to go when its route leaves the navigator.
    EXPECT_EQ(navigation::chatOnRoute().conversationOn(chat), std::nullopt);
    // The observer was given the addresses of two local views and is shared beyond this test, so
    // both are taken out before they go out of scope.
    appRouteObserver().unsubscribe(&homeView);
    appRouteObserver().unsubscribe(&chatView);
}

// The root's opener in the process's slot: a notice opens the real chat page on the root
// navigator once, and the slot opens nothing after the root has gone.
TEST_F(RootViewTest, TheRootsNoticeOpenerShowsTheChatPageOnItsNavigator) {
    namespace fx = conversations::testing;
    rootOverrides.push_back(state::overrideWith(auth::sessionAuthStateProvider,
                                                [](state::Ref& ref) { return ref.watch(auth::authControllerProvider); }));
    testing::QmlWarningGuard qmlWarnings;
    start();
    signIn(QStringLiteral("ana"));
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> created = showRoot(window, engine);
    auto* root = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(root, nullptr);

    // Held past app.reset(), so that the slot itself can be asked at the end whether the root took
    // its opener out.
    const std::shared_ptr<notifications::NoticeChatOpenerSlot> slot =
        scope->read(notifications::notificationChatOpenerProvider);
    ASSERT_TRUE(slot->isSet());
    const QString userId = QString::fromStdString(fx::userA);
    const QString conversationId = QString::fromStdString(fx::conversationC);
    auto server = std::make_shared<fx::ScriptedApiClient>();
    const notifications::NoticeSession session{QStringLiteral("key"), userId, 1,
                                               std::make_shared<notifications::NotificationDevices>(server)};
    const notifications::ChatNotice notice{userId, conversationId, QString::fromStdString(fx::oid(1))};
    const auto open = [&] {
        // Each opening needs an answer scripted beforehand, the repeated one too, since it sends a
        // request as well.
        server->script(fx::ScriptedApiClient::ok(fx::projectionJson({1})));
        // Polled through isReady() and not awaited, because the clock has to be pumped while the
        // task is under way.
        QCoro::Task<void> opening = slot->function()(session, notice, [] { return true; });
        // The answer is read on the pool and handed back through the fake clock's microtasks.
        EXPECT_TRUE(::trivalo::testing::waitUntil([&] {
            clock.pump();
            return opening.isReady();
        }));
        clock.pump();
    };

    open();
    EXPECT_EQ(app->navigator().currentName(), QStringLiteral("notification-chat"));
    EXPECT_EQ(app->navigator().depth(), 2);
    EXPECT_NE(findItem(root, QStringLiteral("notification-chat-page")), nullptr);
    EXPECT_NE(findItem(root, QStringLiteral("chat-page")), nullptr);
    // The chat page on top makes its conversation the active one; the pop further down has to
    // leave none.
    EXPECT_EQ(scope->read(conversations::activeConversationIdProvider), std::optional(conversationId));

    // That chat is on top: the same notice again opens nothing more.
    open();
    EXPECT_EQ(app->navigator().depth(), 2);
    // Two openings, two requests: the repeat still asks the server, although it pushes no second
    // page.
    EXPECT_EQ(server->sent().size(), 2u);

    app->navigator().pop();
    clock.pump();
    EXPECT_EQ(scope->read(conversations::activeConversationIdProvider), std::nullopt);

    // The view goes first and its deferred deletions run while the app model it was given still
    // exists. Only then is the model destroyed, and the container is left to TearDown().
    created.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    EXPECT_FALSE(slot->isSet());
}

}  // namespace
}  // namespace trivalo::root
