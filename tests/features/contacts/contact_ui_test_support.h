#pragma once

#include "core/navigation/messenger.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/contacts/data/contact_directory.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::contacts::testing {

// What every contact screen's ui test stands on: the theme on a fake clock, an engine that fails
// the test on any QML warning, a window, and a directory over a scripted server. `object` is the
// page on show; a test's own TearDown lets its models go after the page and before this one's.
class ContactScreenUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        theme::ThemeBridge::setShared(&bridge);
        ::trivalo::testing::prepareQmlEngine(*engine);
    }
    void TearDown() override {
        object.reset();
        api->failOutstanding();
        clock.pump();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void look(theme::TrivaloUiLayout layout, bool dark) {
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge.setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    static QUrl page(const char* file) {
        return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Contacts/") + QLatin1String(file));
    }

    // Shows what `component` makes with `properties` in a window of `size`.
    void place(QQmlComponent& component, const QVariantMap& properties, QSize size) {
        object.reset();
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(properties));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(size);
        root->setParentItem(window->contentItem());
        root->setSize(size);
        settle();
    }

    void settle() {
        clock.pump();
        window->grabWindow();
        clock.pump();
    }

    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(window->contentItem(), name); }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*window, QStringLiteral("contacts"), name); }

    async::FakeClock clock;
    theme::ThemeBridge bridge{clock};
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    navigation::Messenger messenger{clock};
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::shared_ptr<profile::phone_fakes::ScriptedApi> api = std::make_shared<profile::phone_fakes::ScriptedApi>();
    std::shared_ptr<ContactDirectory> directory = std::make_shared<ContactDirectory>(api, [] { return true; });
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
};

}  // namespace trivalo::contacts::testing
