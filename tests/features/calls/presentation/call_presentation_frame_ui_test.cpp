/*
 * Takes one accepted call through minimize, restore and end, and checks the QML frame drawn around
 * it in a themed window. The fixture supplies the call state and the coordinator; show() then
 * compiles a small host with a text field, and the test finds items by object name beneath that
 * host's root. The coordinator has to be made before show(), because the host receives it as a
 * required property at creation.
 */
#include "call_presentation_coordinator_fixture.h"

#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

using namespace testing;
using ::trivalo::testing::findVisible;

// The frame around the app's navigator, offscreen: the floating call window over the content while
// the call is minimized, and the content's keyboard focus untouched by it.
class CallPresentationFrameUiTest : public CallPresentationCoordinatorFixture {
protected:
    void SetUp() override {
        CallPresentationCoordinatorFixture::SetUp();
        page = QUrl::fromLocalFile(QStringLiteral(TRIVALO_SOURCE_DIR "/tests/features/calls/presentation/qml/FakeCallPage.qml"));
        stage = std::make_unique<::trivalo::testing::ThemedScene>(clock);
        stage->look(theme::TrivaloUiLayout::graphiteCopper, false);
    }

    // The QML object goes first because it was given a plain pointer to the coordinator. Its
    // deferred deletes are run while the coordinator and the engine that compiled it still exist;
    // only then may those two go.
    void TearDown() override {
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        coordinator.reset();
        stage.reset();
        CallPresentationCoordinatorFixture::TearDown();
    }

    void show() {
        QQmlComponent component(stage->engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Calls
DirectCallPresentationFrame {
    id: frame
    required property DirectCallPresentationCoordinator presentation
    coordinator: presentation
    TextInput { objectName: "draft"; focus: true; width: 240; height: 32; text: "rascunho" }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallFrameHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // A required property must have its value at creation. Without the initial properties the
        // component would fail to instantiate and the object would be null.
        object.reset(component.createWithInitialProperties(
            {{"presentation", QVariant::fromValue<QObject*>(coordinator.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // An item created from a component has no visual parent. Until it hangs under the content
        // item it is not drawn and cannot take active focus.
        root->setParentItem(stage->window->contentItem());
        stage->window->resize(960, 600);
        root->setSize(QSizeF(960, 600));
        stage->window->show();
        stage->window->requestActivate();
        QCoreApplication::processEvents();
    }

    QQuickItem* find(const char* name) const { return findVisible(root, QString::fromLatin1(name)); }

    std::unique_ptr<::trivalo::testing::ThemedScene> stage;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
};

TEST_F(CallPresentationFrameUiTest, TheMinimizedCallFloatsOverTheContentWithoutTakingItsFocus) {
    signIn(incoming(DirectCallStatus::accepted, 2));
    makeCoordinator();
    flushFrame();
    show();
    QQuickItem* draft = find("draft");
    ASSERT_NE(draft, nullptr);
    draft->forceActiveFocus();
    ASSERT_TRUE(draft->hasActiveFocus());
    EXPECT_EQ(find("call-floating-window"), nullptr);

    coordinator->minimize();
    QCoreApplication::processEvents();
    QQuickItem* window = find("call-floating-window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSizeF(960, 600)) << "laid over the whole frame";
    QQuickItem* floatingPage = find("fake-floating-page");
    ASSERT_NE(floatingPage, nullptr) << "the page in its floating form";
    EXPECT_GT(floatingPage->width(), 0);
    EXPECT_TRUE(draft->hasActiveFocus()) << "the field keeps the keyboard";
    ::trivalo::testing::saveScreenshot(*stage->window, QStringLiteral("calls"), QStringLiteral("call_minimized_frame"));

    // Restored: the window goes at once and the route is back.
    coordinator->restore();
    // processEvents() leaves deferred deletes queued, so they are sent by type before the item is
    // looked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find("call-floating-window"), nullptr);
    EXPECT_TRUE(callRoute());
    EXPECT_TRUE(draft->hasActiveFocus());

    // Ended while minimized: the window goes at the next sync.
    coordinator->minimize();
    // Nothing is flushed between minimize() and this lookup, so the window has to exist as soon as
    // the call returns.
    ASSERT_NE(find("call-floating-window"), nullptr);
    update(incoming(DirectCallStatus::ended, 3));
    flushFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find("call-floating-window"), nullptr);
    // A call that ends while minimized must not bring its route back.
    EXPECT_FALSE(callRoute());
}

}  // namespace
}  // namespace trivalo::calls
