/*
 * Puts the info page's QML on a window over a scripted repository and checks which named items are
 * visible in each state, saving screenshots along the way. List reads fill the repository, whose
 * state changes pass through the host to the page model, and the QML item shows that model. A test
 * therefore prepares the lists, calls open() for a model, then show() for the item. Later changes
 * come from model calls, repository calls or emitted clicks, and need settle() before the window
 * is checked.
 */
#include "direct_info_page_fakes.h"
#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/auth/auth_test_support.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;
using Repository = DirectConversationLifecycleRepository;

// The page offscreen over a real repository on fakes. PNG files go under <build>/screenshots/info.
class DirectInfoPageUiTest : public ::testing::Test {
protected:
    // Declared first because the stage is constructed with it; members are destroyed in reverse
    // order, so the clock outlives the stage, repository and page.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    std::shared_ptr<ScriptedLifecycleSource> source = std::make_shared<ScriptedLifecycleSource>();
    ScriptedLists lists;
    std::unique_ptr<Repository> repository;
    FakeInfoHost host;
    std::unique_ptr<DirectConversationInfoPageModel> page;
    std::unique_ptr<QObject> object;
    QSize size{720, 900};

    // The active list is filled but not read, so each test can choose held, failing or working
    // reads before the page opens.
    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        repository = std::make_unique<Repository>(Repository::Collaborators{
            source, lists.loader(), {}, {}, &clock, {}, std::nullopt, std::nullopt, std::nullopt});
        repository->startSession(userId);
        host.repo = repository.get();
        QObject::connect(repository.get(), &state::ControllerBase::stateChanged, &host,
                         &DirectConversationInfoHost::changed);
        lists.lists[ConversationListScope::active] = {directSummary()};
    }
    // Loading ends with its reads still held, so they are released first. The QML item then goes
    // before the model, because it keeps a raw pointer to it.
    void TearDown() override {
        lists.hold = false;
        lists.releaseAll();
        object.reset();
        page.reset();
        clock.pump();
        stage.end();
    }
    void readLists() {
        auth::testing::launch(repository->fetchActive());
        auth::testing::launch(repository->fetchArchived());
        clock.pump();
    }
    // Drops the old item first, since it points at the model being replaced. Nothing is on screen
    // until show().
    void open() {
        object.reset();
        page = std::make_unique<DirectConversationInfoPageModel>(
            DirectConversationInfoRouteArgs{chatId, peerId, {QStringLiteral("Bia Lopes"), std::nullopt}}, &host, clock);
    }
    // Rebuilds only the QML item over the current model, so state kept in the model, such as an
    // open mute sheet, survives.
    void show() {
        object.reset();
        QQmlComponent component(stage.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/DirectConversationInfoPage.qml")));
        // A qrc URL loads synchronously, so the component is already either ready or in error.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(
            {{"model", QVariant::fromValue<QObject*>(page.get())}, {"conversationId", chatId}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // Sets the visual parent only, which gets the item drawn; ownership stays with object.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        settle();
    }
    // Grabbing the window forces a frame, whose callbacks can start work that changes the next
    // frame. Hence several rounds, a fixed number rather than a wait for idle.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            stage.window->grabWindow();
            async::flushFrameCallbacks();
            clock.pump();
            QCoreApplication::processEvents();
        }
    }
    QQuickItem* visible(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }
    // Saves eight images per name: two languages, two layouts, light and dark, for example
    // direct-loading-en-panorama_dark-dark. reshow runs after the look and language are set, so
    // the page is built under them.
    void shootEveryLook(const QString& name, const std::function<void()>& reshow) {
        const std::vector<std::pair<TrivaloUiLayout, const char*>> layouts{
            {TrivaloUiLayout::graphiteCopper, "graphite_copper"}, {TrivaloUiLayout::panoramaDark, "panorama_dark"}};
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const auto& [layout, layoutName] : layouts) {
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    reshow();
                    settle();
                    ::trivalo::testing::saveScreenshot(
                        *stage.window, QStringLiteral("info"),
                        QStringLiteral("direct-%1-%2-%3-%4")
                            .arg(name, english ? "en" : "pt", QString::fromUtf8(layoutName), dark ? "dark" : "light"));
                }
            }
        }
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }
};

TEST_F(DirectInfoPageUiTest, Loading) {
    // Set before the page opens, so that its lookup stays unanswered.
    lists.hold = true;
    open();
    show();
    EXPECT_TRUE(visible(QStringLiteral("direct-info-lookup-loading")));
    EXPECT_FALSE(visible(QStringLiteral("direct-conversation-info-scroll")));
    shootEveryLook(QStringLiteral("loading"), [this] { show(); });
}

TEST_F(DirectInfoPageUiTest, FailureAndRetry) {
    lists.failReads = true;
    readLists();
    open();
    show();
    ASSERT_TRUE(visible(QStringLiteral("direct-info-lookup-retry")));
    shootEveryLook(QStringLiteral("failure"), [this] { show(); });
    lists.failReads = false;
    // Looked up again because each show() during the screenshots destroyed the previous item.
    QQuickItem* retry = visible(QStringLiteral("direct-info-lookup-retry"));
    ASSERT_TRUE(retry);
    // Emits the signal directly, with no pointer event, so position and hit testing play no part.
    QMetaObject::invokeMethod(retry, "clicked");
    settle();
    EXPECT_TRUE(visible(QStringLiteral("direct-conversation-info-scroll")));
}

TEST_F(DirectInfoPageUiTest, AvailablePausedAndUnavailable) {
    readLists();
    open();
    show();
    for (const char* key : {"direct-conversation-info-scroll", "direct-info-mute", "direct-info-pin", "direct-info-archive",
                            "direct-info-block", "direct-info-clear-history", "direct-info-remove",
                            "direct-info-shared-content", "direct-info-storage", "direct-info-add-to-group",
                            "direct-info-starred", "direct-info-report", "direct-info-edit", "direct-info-search"}) {
        EXPECT_TRUE(visible(QString::fromLatin1(key))) << key;
    }
    EXPECT_FALSE(visible(QStringLiteral("direct-info-connection-status")));
    shootEveryLook(QStringLiteral("available"), [this] { show(); });

    // Changed on the repository with no new open() or show(), so the page on screen has to follow
    // by itself.
    repository->applyConnectionAvailability(peerId, DirectConnectionAvailability::pausedByCurrentUser);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("direct-info-connection-status")));
    EXPECT_FALSE(visible(QStringLiteral("direct-info-edit")));
    shootEveryLook(QStringLiteral("paused"), [this] { show(); });

    repository->applyConnectionAvailability(peerId, DirectConnectionAvailability::unavailable);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("direct-info-connection-status")));
    shootEveryLook(QStringLiteral("unavailable"), [this] { show(); });
}

TEST_F(DirectInfoPageUiTest, MuteSheet) {
    readLists();
    open();
    show();
    page->tapMute();
    settle();
    for (const char* key : {"mute-oneHour", "mute-eightHours", "mute-oneWeek", "mute-forever"}) {
        EXPECT_TRUE(visible(QString::fromLatin1(key))) << key;
    }
    shootEveryLook(QStringLiteral("mute-sheet"), [this] {
        // The sheet normally stays open in the model between looks; the tap only covers a closed
        // one.
        if (!page->muteSheetOpen()) page->tapMute();
        show();
    });
    QMetaObject::invokeMethod(visible(QStringLiteral("mute-eightHours")), "clicked");
    settle();
    EXPECT_FALSE(page->muteSheetOpen());
    EXPECT_EQ(source->calls.back(), "mute c1 8_hours");
}

TEST_F(DirectInfoPageUiTest, BlockConfirmation) {
    readLists();
    open();
    show();
    // Starts the block status read, which must finish before the block tile is enabled.
    page->shown();
    settle();
    ASSERT_TRUE(page->blockEnabled());
    page->tapBlock();
    settle();
    ASSERT_TRUE(visible(QStringLiteral("direct-info-confirm-accept")));
    // Closes the confirmation before the rebuild and reopens it on the new page. The last look
    // leaves it open for the cancel click below.
    shootEveryLook(QStringLiteral("block-confirmation"), [this] {
        page->answerConfirmation(false);
        show();
        page->tapBlock();
    });
    QMetaObject::invokeMethod(visible(QStringLiteral("direct-info-confirm-cancel")), "clicked");
    settle();
    EXPECT_FALSE(page->confirming());
    // The status read is still the last call, so cancelling sent no block request.
    EXPECT_EQ(source->calls.back(), "status bia");
}

}  // namespace
}  // namespace trivalo::conversations::testing
