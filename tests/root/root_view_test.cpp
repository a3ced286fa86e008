#include "root/app_routes.h"
#include "root/root_hooks.h"
#include "root/trivalo_app_model.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/theme/interface_catalog_providers.h"
#include "core/theme/interface_catalog_remote.h"
#include "core/theme/interface_catalog_session.h"
#include "core/theme/interface_catalog_store.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_model.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/fake_preferences.h"
#include "support/fake_secure_store.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"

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

class EmptyCatalogStore final : public theme::UiCatalogStore {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<void> write(QString) override { co_return; }
};

class CountingCatalogRemote final : public theme::UiCatalogRemote {
public:
    QCoro::Task<std::optional<theme::UiCatalogSelection>> fetch() override {
        ++fetches;
        co_return std::nullopt;
    }
    int fetches = 0;
};

class FakeRegistration final : public DeviceModelRegistration {
public:
    std::optional<bool> lastResult() const override { return result; }
    void rerun() override { ++reruns; }
    std::optional<bool> result;
    int reruns = 0;
};

// Visual children are not always QObject children (pages of the navigator, loaded content).
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// A signed-out installation in local mode: nothing is stored, so the restore ends signed out
// without a request.
class RootViewTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    std::shared_ptr<CountingCatalogRemote> remote = std::make_shared<CountingCatalogRemote>();
    std::shared_ptr<FakeRegistration> registration = std::make_shared<FakeRegistration>();
    std::unique_ptr<state::ProviderContainer> scope;
    std::unique_ptr<TrivaloAppModel> app;

    void start(bool withCatalog = true) {
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, config::AppEnvironment::localDefaults()));
        overrides.push_back(state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(platform::appLifecycleProvider,
                                                     std::shared_ptr<platform::AppLifecycle>(lifecycle)));
        overrides.push_back(state::overrideWithValue(platform::preferencesProvider,
                                                     std::shared_ptr<platform::Preferences>(std::make_shared<platform::FakePreferences>())));
        overrides.push_back(state::overrideWithValue(
            auth::sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())));
        overrides.push_back(state::overrideWithValue(
            config::httpClientProvider, std::shared_ptr<network::HttpClient>(std::make_shared<testing::FakeHttpClient>())));
        overrides.push_back(state::overrideWithValue(deviceModelRegistrationProvider,
                                                     std::shared_ptr<DeviceModelRegistration>(registration)));
        std::shared_ptr<theme::UiCatalogSession> session;
        if (withCatalog) {
            session = std::make_shared<theme::UiCatalogSession>(theme::UiCatalogSelection::defaults(),
                                                                std::make_shared<EmptyCatalogStore>(), remote, clock);
        }
        overrides.push_back(state::overrideWithValue(theme::uiCatalogSessionProvider, session));
        scope = std::make_unique<state::ProviderContainer>(std::move(overrides));
        app = std::make_unique<TrivaloAppModel>(*scope);
        clock.pump();
    }

    void TearDown() override {
        app.reset();
        scope.reset();
    }
};

TEST_F(RootViewTest, BootsOffscreenAndShowsTheSignInPageWhenNobodyIsSignedIn) {
    testing::QmlWarningGuard qmlWarnings;
    start();
    QQuickWindow window;
    window.resize(1280, 720);
    QQmlEngine engine;
    testing::prepareQmlEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Root/Main.qml")));
    std::unique_ptr<QObject> created(
        component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject*>(app.get())}}));
    ASSERT_NE(created, nullptr) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(created.get());
    root->setParentItem(window.contentItem());
    window.show();
    clock.pump();
    ::trivalo::testing::pumpUntil([&] { return root->width() > 0; });
    clock.pump();

    ASSERT_EQ(app->navigator().depth(), 1);
    EXPECT_EQ(app->currentGate()->page(), QStringLiteral("sign-in"));
    for (const char* key : {"inactivity-return-notice", "call-presentation-coordinator", "contact-link-host",
                            "windows-notice-host", "navigator-host", "auth-gate", "auth-gate-sign-in", "login-page"}) {
        EXPECT_NE(findItem(root, QString::fromLatin1(key)), nullptr) << key;
    }
    // For a person to look at; nothing is asserted on pixels.
    const QString shot = QStringLiteral(TRIVALO_BINARY_DIR "/root_view_signed_out.png");
    if (window.grabWindow().save(shot)) std::cout << "screenshot: " << shot.toStdString() << std::endl;
    created.reset();
}

TEST_F(RootViewTest, TheCatalogueRefreshesAfterTheFirstFrameEveryFiveMinutesInFrontAndOnReturn) {
    start();
    EXPECT_EQ(remote->fetches, 0);
    async::flushFrameCallbacks();
    clock.pump();
    EXPECT_EQ(remote->fetches, 1);
    clock.advance(300s);
    EXPECT_EQ(remote->fetches, 2);
    lifecycle->setState(AppLifecycleState::hidden);
    clock.advance(300s);
    EXPECT_EQ(remote->fetches, 2) << "no refresh while in the background";
    lifecycle->setState(AppLifecycleState::resumed);
    clock.pump();
    EXPECT_EQ(remote->fetches, 3);
}

TEST_F(RootViewTest, OnlyACatalogueSessionStartsTheRefreshTimer) {
    start(false);
    async::flushFrameCallbacks();
    clock.pump();
    const std::size_t withoutSession = clock.pendingTimerCount();
    TearDown();
    start(true);
    async::flushFrameCallbacks();
    clock.pump();
    EXPECT_EQ(clock.pendingTimerCount(), withoutSession + 1);
}

TEST_F(RootViewTest, TheModelNameRegistrationRunsAgainOnReturnOnlyAfterAFalseResult) {
    start();
    struct Case {
        std::optional<bool> result;
        int reruns;
    } cases[] = {{false, 1}, {true, 0}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        registration->result = c.result;
        registration->reruns = 0;
        lifecycle->setState(AppLifecycleState::paused);
        lifecycle->setState(AppLifecycleState::resumed);
        EXPECT_EQ(registration->reruns, c.reruns);
    }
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        app->go(c.location);
        clock.pump();
        ASSERT_EQ(app->navigator().depth(), 1);
        auth::AuthGateModel* gate = app->currentGate();
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->childComponent().fileName(), c.component);
        EXPECT_EQ(gate->childArguments().value(QStringLiteral("conversationId")).toString(), c.conversationId);
    }
    app->go(QStringLiteral("/nowhere"));
    EXPECT_EQ(app->currentGate(), nullptr);
    EXPECT_EQ(app->navigator().currentName(), QStringLiteral("not-found"));
}

}  // namespace
}  // namespace trivalo::root

namespace trivalo::root {
namespace {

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
    appRouteObserver().subscribe(&homeView, home);
    app->navigator().push(chat);
    clock.pump();
    appRouteObserver().subscribe(&chatView, chat);
    chatOnRoute().set(chat, QStringLiteral("c1"));
    chatOnRoute().clear(chat, QStringLiteral("c2"));  // another conversation's clear leaves it
    EXPECT_EQ(chatOnRoute().conversationOn(chat), QStringLiteral("c1"));

    app->navigator().pop();
    clock.pump();
    EXPECT_EQ(homeView.events, (std::vector<std::string>{"push", "pushNext", "popNext"}));
    EXPECT_EQ(chatView.events, (std::vector<std::string>{"push", "pop"}));
    EXPECT_EQ(chatOnRoute().conversationOn(chat), std::nullopt);
    appRouteObserver().unsubscribe(&homeView);
    appRouteObserver().unsubscribe(&chatView);
}

}  // namespace
}  // namespace trivalo::root
