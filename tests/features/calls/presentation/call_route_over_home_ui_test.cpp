/*
 * Pushes the real call page over a home-like page on one navigator and checks geometry, dimming
 * and clicks in a wide and in a small window. The sources class reads the fixture's providers for
 * a page model, which the coordinator's page callback hands to QML, and the navigator host draws
 * the resulting routes. The home is pushed in SetUp, then the host is shown, the ringing call
 * signed in and the coordinator built, in that order. In the wide window the expected rectangles
 * come from the layout functions, so the drawing is compared with the same numbers.
 */
#include "call_presentation_coordinator_fixture.h"

#include "core/theme/trivalo_theme.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "features/calls/presentation/page/direct_call_page_model.h"
#include "features/calls/presentation/page/direct_call_picture.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;
using ::trivalo::testing::findVisible;

const QUrl homeLikePage =
    QUrl::fromLocalFile(QStringLiteral(TRIVALO_SOURCE_DIR "/tests/features/calls/presentation/qml/HomeLikePage.qml"));
const QUrl realCallPage(QStringLiteral("qrc:/qt/qml/Trivalo/Calls/DirectCallPage.qml"));

// The page's sources over the fixture's current call: the controller, its state and its user, with
// the peer's name known.
class CurrentCallSources final : public DirectCallPageSources {
public:
    // The old and new values are ignored: changed() only says that inputs() should be read again.
    // The callback captures this, so the subscription is a member and ends with the object.
    explicit CurrentCallSources(state::ProviderContainer& scope) : _scope(scope) {
        _subscription = _scope.listen(currentDirectCallStateProvider,
                                      [this](const auto&, const auto&) { emit changed(); });
    }
    // Built afresh from the providers on each call. Without a controller, hasController is false
    // and the intent, user and session keep their defaults, while the state is filled in either
    // way.
    DirectCallPictureInputs inputs() const override {
        DirectCallPictureInputs in;
        const QPointer<DirectCallController> current = controller();
        in.hasController = !current.isNull();
        in.state = _scope.read(currentDirectCallStateProvider);
        if (current) {
            in.startIntent = current->startIntent();
            in.userId = current->currentUserId();
            in.session = auth::AuthenticatedSessionIdentity{current->currentUserId(), 1};
        }
        return in;
    }
    QPointer<DirectCallController> controller() const override {
        return _scope.read(currentDirectCallControllerProvider);
    }
    QPointer<CallMediaControls> mediaControls() const override { return nullptr; }
    // Answers at once for whatever peer is asked, echoing its id with a fixed name and no avatar,
    // so the page never has to wait for a name.
    DirectCallIdentityLookup lookupIdentity(const auth::AuthenticatedSessionIdentity&, const QString& peer,
                                            const std::optional<QString>&) override {
        DirectCallIdentityLookup lookup;
        lookup.found = DirectCallPictureIdentity{
            .userId = peer, .displayName = QStringLiteral("Ana Lima"), .hasName = true, .avatarUrl = {}};
        return lookup;
    }
    std::shared_ptr<DirectCallReplySender> replySender() const override { return nullptr; }

private:
    state::ProviderContainer& _scope;
    state::Subscription _subscription;
};

// The app's navigator host drawing a home-like page and, over it, the route the coordinator pushes
// for a ringing call with the real call page in its desktop-pane form.
class CallRouteOverHomeUiTest : public CallPresentationCoordinatorFixture {
protected:
    void SetUp() override {
        CallPresentationCoordinatorFixture::SetUp();
        // This hands out a pointer to the fixture's clock, so TearDown sets it back to null before
        // the base fixture is torn down.
        setCallScreenClock(&clock);
        stage = std::make_unique<::trivalo::testing::ThemedScene>(clock);
        stage->look(theme::TrivaloUiLayout::graphiteCopper, false);
        appNavigator.push(Route(QStringLiteral("home"), homeLikePage));
    }

    // The host goes first, since its items point at the navigator and belong to the stage's
    // engine. Deferred deletes are sent twice: once for the host, and again for what dropping the
    // coordinator leaves queued. The stage must outlast both rounds.
    void TearDown() override {
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        coordinator.reset();
        flushFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stage.reset();
        setCallScreenClock(nullptr);
        CallPresentationCoordinatorFixture::TearDown();
    }

    void presentOnTheAppsNavigator() {
        Coordinator::Options options;
        options.navigator = &appNavigator;
        // Fixed, so the pane form under test does not depend on the machine that runs it.
        options.platform = [] { return theme::TargetPlatform::windows; };
        // Each request gets its own model and sources. QML receives a raw pointer, so the setup
        // also carries the shared one, which keeps the model alive as long as the setup is held.
        options.page = [this](const DirectCallPageRequest& request) {
            std::shared_ptr<DirectCallPageModel> model = navigation::sharePageModel(std::make_unique<DirectCallPageModel>(
                DirectCallPageModel::Dependencies{std::make_unique<CurrentCallSources>(*scope), nullptr, {}}));
            return DirectCallPageSetup{realCallPage,
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
                                        {QStringLiteral("desktopPane"), request.desktopPane},
                                        {QStringLiteral("floating"), request.floating}},
                                       model,
                                       {}};
        };
        coordinator = std::make_unique<Coordinator>(*scope, clock, std::move(options));
    }

    // Animation is off so that a pushed route stands at its final place when it is measured. The
    // host must be set before resize(), which sizes it.
    void showHost(QSize size) {
        QQmlComponent component(stage->engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Core
NavigatorHost { animated: false }
)",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/RouteOverHomeHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        host.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&appNavigator)}})));
        ASSERT_NE(host, nullptr) << component.errorString().toStdString();
        host->setParentItem(stage->window->contentItem());
        stage->window->show();
        resize(size);
    }

    // The content item and the host are sized by hand, so the geometry does not wait for the
    // window's resize event.
    void resize(QSize size) {
        stage->window->resize(size);
        stage->window->contentItem()->setSize(QSizeF(size));
        host->setSize(QSizeF(size));
        frame();
    }

    // Grabbing the window renders it synchronously and so settles the layout. The flush and the
    // event pass in between may change the items, which is why a second grab follows.
    void frame() {
        stage->window->grabWindow();
        flushFrame();
        QCoreApplication::processEvents();
        stage->window->grabWindow();
    }

    QQuickItem* item(const QString& name) const { return findVisible(stage->window->contentItem(), name); }
    // Takes the scene position of the top left corner and the item's own size, so the result is
    // right only for items that are neither scaled nor rotated.
    static QRectF inWindow(const QQuickItem& shown) {
        return QRectF(shown.mapToScene(QPointF(0, 0)), QSizeF(shown.width(), shown.height()));
    }

    Navigator appNavigator;
    std::unique_ptr<::trivalo::testing::ThemedScene> stage;
    std::unique_ptr<QQuickItem> host;
};

TEST_F(CallRouteOverHomeUiTest, TheRingingCallsPaneLiesBesideTheUndimmedListAndCoversASmallWindow) {
    showHost(QSize(1280, 800));
    ASSERT_NE(item(QStringLiteral("home-like-conversation-pane")), nullptr);
    signIn(incoming(DirectCallStatus::ringing, 1));
    presentOnTheAppsNavigator();
    frame();
    ASSERT_EQ(callRoutes(), 0) << "only the app's navigator is presented on";
    // The home pushed in SetUp and the call's route.
    ASSERT_EQ(appNavigator.depth(), 2);
    EXPECT_EQ(appNavigator.routes().back().name(), Coordinator::routeName);

    // Wide: the home stays drawn beneath; the barrier begins just past its conversation pane and
    // the page's card sits beside it.
    QQuickItem* pane = item(QStringLiteral("home-like-conversation-pane"));
    ASSERT_NE(pane, nullptr) << "the home shows through the route";
    QQuickItem* barrier = item(QStringLiteral("route-barrier:direct-call"));
    ASSERT_NE(barrier, nullptr);
    const double start = desktopCallPaneStart(1280, 800);
    ASSERT_GT(start, 0);
    EXPECT_EQ(inWindow(*barrier), QRectF(start, 0, 1280 - start, 800));
    EXPECT_LE(inWindow(*pane).right(), start) << "no part of the conversation pane is dimmed";
    ASSERT_FALSE(barrier->childItems().isEmpty());
    // The colour is read from the barrier's first child, so the check depends on the dimming item
    // staying first.
    const QColor dim = barrier->childItems().first()->property("color").value<QColor>();
    // rgb() reports full alpha whatever the colour's own, so black reads 0xff000000 and the mask
    // leaves 0.
    EXPECT_EQ(dim.rgb() & 0xffffff, 0u) << "black";
    // The tolerance covers rounding to 8 bits: 0.26 * 255 is 66.3, stored as 66, which reads back
    // as about 0.2588.
    EXPECT_NEAR(dim.alphaF(), 0.26, 0.005);
    QQuickItem* card = item(QStringLiteral("desktop-call-pane"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(inWindow(*card), desktopCallPaneCard(1280, 800, false));
    EXPECT_GE(inWindow(*card).left(), start);
    EXPECT_NE(item(QStringLiteral("reply-with-message")), nullptr) << "the real page of the ringing incoming call";
    ::trivalo::testing::saveScreenshot(*stage->window, QStringLiteral("calls"), QStringLiteral("route-over-home-1280x800"));

    // The pane is not only undimmed but usable: a click there reaches the home beneath the route,
    // while one on the barrier reaches nothing and leaves the route.
    QQuickItem* home = item(QStringLiteral("home-like-page"));
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(stage->window.get(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_EQ(home->property("paneClicks").toInt(), 1);
    // int() may drop almost a pixel of the start; the extra 20 keep the point well to the right of
    // the barrier's edge.
    QTest::mouseClick(stage->window.get(), Qt::LeftButton, {}, QPoint(int(start) + 20, 40));
    // Gives a dismissal time to take effect, so that the depth below would show it.
    frame();
    EXPECT_EQ(home->property("paneClicks").toInt(), 1);
    EXPECT_EQ(appNavigator.depth(), 2) << "the barrier does not dismiss the call";

    // Small: no inset; the barrier and the page's pane cover the whole window.
    resize(QSize(800, 600));
    // Looked up again rather than reused, because the resize may have replaced the item.
    barrier = item(QStringLiteral("route-barrier:direct-call"));
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(inWindow(*barrier), QRectF(0, 0, 800, 600));
    // The card and the fill have different object names, so one missing and the other present
    // shows that the page changed form with the size.
    EXPECT_EQ(item(QStringLiteral("desktop-call-pane")), nullptr);
    QQuickItem* filled = item(QStringLiteral("desktop-call-pane-fill"));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(inWindow(*filled), QRectF(0, 0, 800, 600));
    ::trivalo::testing::saveScreenshot(*stage->window, QStringLiteral("calls"), QStringLiteral("route-over-home-800x600"));
}

}  // namespace
}  // namespace trivalo::calls
