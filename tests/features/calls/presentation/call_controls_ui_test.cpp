#include "features/calls/presentation/controls/call_duration_presentation.h"

#include "core/localization/ui_language.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using ::trivalo::testing::findVisible;

// The controls as the call screens place them, in a scene over the test's clock.
class CallControlsUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        setCallScreenClock(&clock);
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
    }

    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
        setCallScreenClock(nullptr);
    }

    void show(const char* qml, QSize size, const QVariantMap& initial = {}) {
        QQmlComponent component(stage.engine.get());
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallControlsHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(initial));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(size);
        root->setSize(QSizeF(size));
        frame();
    }
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const char* name) const {
        return findVisible(stage.window->contentItem(), QString::fromUtf8(name));
    }
};

TEST_F(CallControlsUiTest, TheDurationAdvancesOnTheClockAndKeepsItsTickerWhenOnlyItsLookChanges) {
    show(R"(
import QtQuick
import Trivalo.Calls
Rectangle {
    id: host
    property bool dark: false
    property date start
    color: "grey"
    CallDurationPresentation {
        objectName: "direct-call-duration-call-1"
        callId: "call-1"
        startedAt: host.start
        onDarkSurface: host.dark
    }
})",
         QSize(200, 60), {{"start", clock.now().addSecs(-61)}});
    QQuickItem* text = item("direct-call-duration");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("01:01"));
    clock.advance(1s);
    frame();
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("01:02"));
    auto* ticker = item("direct-call-duration-call-1")->findChild<CallDurationTicker*>();
    ASSERT_NE(ticker, nullptr);
    const int starts = ticker->starts();
    root->setProperty("dark", true);
    frame();
    EXPECT_EQ(ticker->starts(), starts);
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(Qt::white));
    root->setProperty("start", clock.now().addSecs(-3600));
    frame();
    EXPECT_EQ(ticker->starts(), starts + 1);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("1:00:00"));
}

}  // namespace
}  // namespace trivalo::calls
