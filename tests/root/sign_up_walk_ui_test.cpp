#include "root/app_entry_point.h"
#include "root/trivalo_app_model.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment.h"
#include "core/platform/device_region_client.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/presentation/code_form_model.h"
#include "features/auth/presentation/gate/auth_gate_model.h"
#include "features/conversations/presentation/new_conversation_pages.h"
#include "support/dev_server.h"
#include "support/fake_preferences.h"
#include "support/fake_secure_store.h"
#include "support/qml_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace trivalo::root {
namespace {

using ::trivalo::testing::findVisible;

// Warnings that are not QML's but show a fault all the same (a reply torn down twice).
QStringList& networkWarnings() {
    static QStringList lines;
    return lines;
}
QtMessageHandler& nextHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}
void recordNetworkWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(u"QNetworkReply")) networkWarnings() << message;
    if (nextHandler()) nextHandler()(type, context, message);
}

// A person's first run against the development backend on a machine whose locale names no
// region (LANG=C.UTF-8): sign up with a new e-mail address, choose the country, finish the
// profile, reach the signed-in page, close. No QML warning may appear on the way, nor at the
// close. The views are the app's own (Main.qml over the root model), built as the entry point
// builds them and torn down in its order; the host answers no region.
class SignUpWalkTest : public ::testing::Test {
protected:
    bool settleUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    void shoot(const char* name) {
        window.grabWindow();  // lays the frame out first
        settleUntil([] { return true; });
        const QString folder = QStringLiteral(TRIVALO_BINARY_DIR "/screenshots/sign_up");
        QDir().mkpath(folder);
        const QString file = folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        if (window.grabWindow().save(file)) std::cout << "screenshot: " << file.toStdString() << std::endl;
    }

    auth::CodeFormModel* codeForm() {
        QQuickItem* form = findVisible(root, QStringLiteral("code-form"));
        return form ? form->property("form").value<auth::CodeFormModel*>() : nullptr;
    }

    QString codeFor(const QString& email) {
        const auto answer = server.control("GET", QStringLiteral("/__dev/sign-in/codes?email=") + email);
        return QString::fromStdString(answer.body.value("code", std::string()));
    }

    void start() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.apiBaseUrl = server.baseUrl();
        environment.wsUrl = server.socketUrl();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        std::vector<state::Override> overrides = rootScopeOverrides(environment);
        overrides.push_back(state::overrideWithValue(platform::hostChannelsProvider, &link.appSide()));
        overrides.push_back(state::overrideWithValue(
            platform::preferencesProvider, std::shared_ptr<platform::Preferences>(std::make_shared<platform::FakePreferences>())));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(secure)));
        scope = std::make_unique<state::ProviderContainer>(std::move(overrides));
        app = std::make_unique<TrivaloAppModel>(*scope, &link.appSide());
        window.resize(1100, 900);
        engine = std::make_unique<QQmlEngine>();
        testing::prepareQmlEngine(*engine);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Root/Main.qml")));
        view.reset(component.createWithInitialProperties(
            {{QStringLiteral("app"), QVariant::fromValue<QObject*>(app.get())}}));
        ASSERT_NE(view, nullptr) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(view.get());
        root->setParentItem(window.contentItem());
        window.show();
    }

    // The entry point's order: the views, their engine, the model, then the scope.
    void close() {
        // As the app stops: the views and what they handed to deleteLater() go before the scope.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine.reset();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope.reset();
        // A request still in flight when the scope closed (a slow machine's history sync) ends
        // its waits as microtasks: run them, so no reader stays suspended past the test.
        async::drainMicrotasks();
        QCoreApplication::processEvents();
        async::drainMicrotasks();
    }

    testing::DevServer server;
    platform::LocalChannelLink link;
    std::shared_ptr<platform::FakeSecureStore> secure = std::make_shared<platform::FakeSecureStore>();
    std::unique_ptr<state::ProviderContainer> scope;
    std::unique_ptr<TrivaloAppModel> app;
    QQuickWindow window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> view;
    QQuickItem* root = nullptr;
};

TEST_F(SignUpWalkTest, ANewUserWithoutARegionSignsUpAndClosesWithoutAWarning) {
    testing::QmlWarningGuard qmlWarnings;
    networkWarnings().clear();
    nextHandler() = qInstallMessageHandler(recordNetworkWarning);
    start();

    const QString email = QStringLiteral("nova.pessoa@example.com");
    ASSERT_TRUE(settleUntil([this] { return codeForm() != nullptr; })) << "no code form";
    auth::CodeFormModel* form = codeForm();
    form->setAddress(email);
    form->submit();
    ASSERT_TRUE(settleUntil([form] { return form->stepName() == u"code"; })) << form->message().toStdString();
    form->setCode(codeFor(email));
    form->submit();
    ASSERT_TRUE(settleUntil([form] { return form->stepName() == u"profile" && !form->busy(); }))
        << form->message().toStdString();

    // The profile step asks for the country the device could not name.
    QQuickItem* chooser = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (chooser = findVisible(root, QStringLiteral("phone-country-choice"))); }));
    EXPECT_FALSE(form->primaryEnabled());
    shoot("profile_country_choice");
    const int portugal = form->countries()->indexOf(QStringLiteral("PT"));
    ASSERT_GE(portugal, 0);
    QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, portugal));
    EXPECT_EQ(form->chosenRegion(), "PT");
    EXPECT_EQ(chooser->property("currentIndex").toInt(), portugal);
    EXPECT_EQ(form->callingCode(), "+351");
    form->setName(QStringLiteral("Nova Pessoa"));
    form->setProfilePhone(QStringLiteral("912 345 678"));
    EXPECT_TRUE(form->primaryEnabled());
    shoot("profile_country_chosen");
    form->submit();

    // Signed in: the home, over the new user's local history where it has one.
    ASSERT_TRUE(settleUntil([this] { return findVisible(root, QStringLiteral("home-page")) != nullptr; }))
        << (app->currentGate() ? app->currentGate()->page().toStdString() : "no gate") << " "
        << server.stderrTail().toStdString();
    const QString page = app->currentGate()->page();
    EXPECT_TRUE(page == u"signed-in" || page == u"retained-history") << page.toStdString();
    shoot("signed_in");
    const auto users = server.control("GET", QStringLiteral("/__dev/state")).body;
    EXPECT_NE(users.dump().find("+351912345678"), std::string::npos) << "the phone reached the account";

    // The settings tab opens the appearance screens on the app's navigator; back leaves them again.
    QQuickItem* settingsTab = findVisible(root, QStringLiteral("home-tab-settings"));
    ASSERT_TRUE(settingsTab);
    QMetaObject::invokeMethod(settingsTab, "clicked");
    ASSERT_TRUE(settleUntil([this] { return findVisible(root, QStringLiteral("home-open-appearance")) != nullptr; }));
    shoot("home_settings");
    for (const auto& [entry, screen] : {std::pair{"home-open-appearance", "appearance-page"},
                                        std::pair{"home-open-interface-gallery", "interface-gallery-page"}}) {
        QQuickItem* button = findVisible(root, QString::fromLatin1(entry));
        ASSERT_TRUE(button) << entry;
        QMetaObject::invokeMethod(button, "clicked");
        // Shown once the push has slid it fully into place.
        QQuickItem* stack = findVisible(root, QStringLiteral("navigator-stack"));
        ASSERT_TRUE(stack);
        ASSERT_TRUE(settleUntil([this, stack, screen] {
            return findVisible(root, QString::fromLatin1(screen)) != nullptr && !stack->property("busy").toBool();
        })) << screen;
        EXPECT_EQ(app->navigator().depth(), 2);
        shoot(screen);
        QMetaObject::invokeMethod(findVisible(root, QStringLiteral("settings-back-button")), "clicked");
        ASSERT_TRUE(settleUntil([this] { return app->navigator().depth() == 1; })) << screen;
    }

    // The settings tab opens the notification preferences on the app's navigator; back leaves them.
    QMetaObject::invokeMethod(findVisible(root, QStringLiteral("home-open-notifications")), "clicked");
    {
        QQuickItem* stack = findVisible(root, QStringLiteral("navigator-stack"));
        ASSERT_TRUE(stack);
        ASSERT_TRUE(settleUntil([this, stack] {
            return findVisible(root, QStringLiteral("notification-preferences-page")) != nullptr &&
                   !stack->property("busy").toBool();
        }));
        EXPECT_EQ(app->navigator().depth(), 2);
        EXPECT_TRUE(findVisible(root, QStringLiteral("notification-switch-messages")));
        shoot("notification-preferences-page");
        QMetaObject::invokeMethod(findVisible(root, QStringLiteral("notification-preferences-back")), "clicked");
        ASSERT_TRUE(settleUntil([this] { return app->navigator().depth() == 1; }));
    }

    // The settings tab opens the own profile, which loads the new user's record from the server.
    QMetaObject::invokeMethod(findVisible(root, QStringLiteral("home-open-profile")), "clicked");
    QQuickItem* stack = findVisible(root, QStringLiteral("navigator-stack"));
    ASSERT_TRUE(stack);
    ASSERT_TRUE(settleUntil([this, stack] {
        return findVisible(root, QStringLiteral("profile-identity")) != nullptr && !stack->property("busy").toBool();
    })) << server.stderrTail().toStdString();
    EXPECT_TRUE(findVisible(root, QStringLiteral("profile-display-name")));
    shoot("profile-page");
    QMetaObject::invokeMethod(findVisible(root, QStringLiteral("profile-back")), "clicked");
    ASSERT_TRUE(settleUntil([this] { return app->navigator().depth() == 1; }));

    // The new conversation page (this walk's history is not readable, so the list's own compose
    // button waits for it: the page is opened as the list would open it); back slides it out while
    // its bindings still read its model, which must outlast the page.
    QMetaObject::invokeMethod(findVisible(root, QStringLiteral("home-tab-conversations")), "clicked");
    ASSERT_TRUE(settleUntil([this] { return findVisible(root, QStringLiteral("conversation-list-page")) != nullptr; }));
    app->newConversationPages().open();
    ASSERT_TRUE(settleUntil([this, stack] {
        return findVisible(root, QStringLiteral("new-conversation-search")) != nullptr && !stack->property("busy").toBool();
    })) << server.stderrTail().toStdString();
    shoot("new-conversation-page");
    const QPointer<QQuickItem> newConversation = stack->property("currentItem").value<QQuickItem*>();
    QMetaObject::invokeMethod(findVisible(root, QStringLiteral("new-conversation-back")), "clicked");
    ASSERT_TRUE(settleUntil([this] { return app->navigator().depth() == 1; }));
    ASSERT_TRUE(settleUntil([stack, newConversation] { return !stack->property("busy").toBool() && !newConversation; }))
        << "the page that left is deleted once its exit transition is over";

    close();
    qInstallMessageHandler(nextHandler());
    EXPECT_TRUE(networkWarnings().isEmpty()) << networkWarnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace trivalo::root
