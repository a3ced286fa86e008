/*
 * Draws the player's QML in a real window over a playback with fake players, and checks which
 * parts are visible in each state. make() builds and starts the playback, show() then loads a
 * scene bound to it and renders it, and shown() looks for a visible item by name. After a change
 * of state the clock is pumped and the window is grabbed again, so the scene is up to date before
 * it is checked. The tests repeat their checks in both languages and in light and dark, saving a
 * screenshot of each look.
 */
#include "fake_video_player.h"

#include "core/navigation/navigator.h"
#include "core/theme/trivalo_ui_layout.h"
#include "shared/media/presentation/player/video_playback.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using testing::FakePlaybackOpener;
using testing::FakeVideoPlayer;
using ::trivalo::testing::findVisible;

const QString path = QStringLiteral("/api/v1/communities/posts/p1/media");
const QString at720 = path + QStringLiteral("?quality=720");

// The smallest scene that holds the player. Its playback is handed over when show() creates it.
const QByteArray inlineScene = QByteArrayLiteral(R"(
import QtQuick
import Trivalo.Media
TrivaloStreamVideo {}
)");

// Keeps one window for the whole test, while the playback and the scene in it can be replaced at
// will.
class VideoPlayerUiTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The scene goes before the playback, because it holds a plain pointer to it. The clock is
        // then pumped to run what both left behind, and the stage ends last.
        object.reset();
        playback.reset();
        stage.clock.pump();
        stage.end();
    }

    void make(bool autoplay = false) {
        // An old scene still points at the old playback, so it must go first. After make() there
        // is no scene until show() is called.
        object.reset();
        playback.reset();
        VideoPlayback::Services services;
        services.opener = opener;
        services.makePlayer = opener->factory();
        services.clock = &clock;
        services.lifecycle = lifecycle;
        services.navigator = &navigator;
        services.fullscreenPage = QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Media/VideoFullscreenPage.qml"));
        playback = std::make_unique<VideoPlayback>(VideoPlayback::Inputs{path, autoplay, false, false}, services);
        playback->start();
        clock.pump();
    }

    // Replaces the scene but keeps the playback, so one playback can be shown at several sizes.
    // Without a file the inline scene is used. Its checks end only this method, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    void show(QSize size, const QUrl& file = {}) {
        object.reset();
        QQmlComponent component(stage.engine.get());
        if (file.isEmpty()) {
            component.setData(inlineScene, QUrl(QStringLiteral("qrc:/stream-video-scene.qml")));
        } else {
            component.loadUrl(file);
        }
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Passed as an initial property, the playback is in place before the scene's bindings are
        // first evaluated.
        object.reset(component.createWithInitialProperties(
            {{QStringLiteral("playback"), QVariant::fromValue<QObject*>(playback.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // Sets only the visual parent. The object member still owns the scene.
        root->setParentItem(stage.window->contentItem());
        root->setSize(size);
        // Grabbing renders the scene, so its layout is done when visibility is checked; the pump
        // then runs what this queued.
        stage.window->grabWindow();
        clock.pump();
    }

    bool shown(const char* name) const { return findVisible(root, QString::fromLatin1(name)) != nullptr; }

    void shoot(const QString& name, bool english, bool dark) {
        ::trivalo::testing::saveScreenshot(
            *stage.window, QStringLiteral("media"),
            QStringLiteral("player-%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
    }

    // Every look the screenshots are wanted in.
    void inEachLook(const std::function<void(bool english, bool dark)>& body) {
        // Gives four looks: Portuguese and English, each in light and dark. A fatal check inside
        // body leaves only that call, and the next look still runs.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(std::string(english ? "en " : "pt ") + (dark ? "dark" : "light"));
                stage.look(theme::TrivaloUiLayout::graphiteCopper, dark);
                body(english, dark);
            }
        }
    }

    // Declared before the stage, which is built on it and must go first.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<FakePlaybackOpener> opener = std::make_shared<FakePlaybackOpener>(log);
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    navigation::Navigator navigator;
    std::unique_ptr<VideoPlayback> playback;
    std::unique_ptr<QObject> object;
    // The same object as above, seen as an item; it is valid only until the next make() or show().
    QQuickItem* root = nullptr;
};

TEST_F(VideoPlayerUiTest, TheControlsBarFollowsTheWidth) {
    struct Case {
        int width;
        bool mute;
        bool timeInRow;
    };
    // One width for each arrangement seen here, in line with the limits of 300 for the mute button
    // and 465 for the time in the row.
    const std::vector<Case> cases = {{250, false, false}, {300, true, false}, {480, true, true}};
    inEachLook([&](bool english, bool dark) {
        make();
        playback->seekToMs(65000);
        clock.pump();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.width);
            ASSERT_NO_FATAL_FAILURE(show(QSize(c.width, 300)));
            EXPECT_TRUE(shown("stream-video-controls"));
            EXPECT_TRUE(shown("stream-video-seek"));
            EXPECT_EQ(shown("stream-video-mute"), c.mute);
            EXPECT_EQ(shown("stream-video-time-in-row"), c.timeInRow);
            // The time is shown in one place or the other, never in both.
            EXPECT_EQ(shown("stream-video-time-beside"), !c.timeInRow);
            EXPECT_TRUE(shown("stream-video-centre-button"));
            shoot(QStringLiteral("width-%1").arg(c.width), english, dark);
        }
    });
}

TEST_F(VideoPlayerUiTest, LoadingAndFailedShowNoControls) {
    inEachLook([&](bool english, bool dark) {
        opener = std::make_shared<FakePlaybackOpener>(log);
        // Holding the opener keeps the first load running, so the loading state stays long enough
        // to be drawn.
        opener->held[path];
        make();
        ASSERT_NO_FATAL_FAILURE(show(QSize(400, 260)));
        EXPECT_TRUE(shown("stream-video-loading"));
        EXPECT_FALSE(shown("stream-video-controls"));
        shoot(QStringLiteral("loading"), english, dark);

        // The failure is set before the hold is released, so the same load goes on to fail and the
        // scene on screen changes from loading to retry.
        opener->failures[path] = QStringLiteral("Sessão encerrada");
        opener->held[path].complete();
        clock.pump();
        stage.window->grabWindow();
        EXPECT_TRUE(shown("stream-video-retry"));
        EXPECT_FALSE(shown("stream-video-loading"));
        shoot(QStringLiteral("failed"), english, dark);
    });
}

TEST_F(VideoPlayerUiTest, BothQualityNoticesShowOverThePicture) {
    inEachLook([&](bool english, bool dark) {
        opener = std::make_shared<FakePlaybackOpener>(log);
        // The original loads, but the 720 cannot be opened, which gives the notice that the
        // previous quality was kept.
        opener->failures[at720] = QStringLiteral("Sessão encerrada");
        make(true);
        playback->applyChoice({VideoSetting::quality, 720});
        clock.pump();
        ASSERT_NO_FATAL_FAILURE(show(QSize(480, 300)));
        EXPECT_TRUE(shown("stream-video-notice"));
        shoot(QStringLiteral("notice-previous"), english, dark);

        // The failed 720 never came into use, so the same choice is not ignored and now succeeds.
        opener->failures.clear();
        playback->applyChoice({VideoSetting::quality, 720});
        clock.pump();
        // An error in the 720 once it is on screen makes the playback fall back to the original,
        // which brings the other notice.
        static_cast<FakeVideoPlayer*>(playback->player())->change([](VideoPlayerValue& v) { v.errorText = "cut"; });
        clock.pump();
        stage.window->grabWindow();
        // Both notices use the same item name, so the state has to be checked to tell them apart.
        EXPECT_EQ(playback->notice(), VideoQualityNotice::original);
        EXPECT_TRUE(shown("stream-video-notice"));
        shoot(QStringLiteral("notice-original"), english, dark);
    });
}

TEST_F(VideoPlayerUiTest, TheFullScreenPageShowsThePictureAndTheExit) {
    inEachLook([&](bool english, bool dark) {
        make();
        // The page is loaded directly as the scene; no route is pushed and no host is asked.
        ASSERT_NO_FATAL_FAILURE(
            show(QSize(800, 450), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Media/VideoFullscreenPage.qml"))));
        EXPECT_TRUE(shown("stream-video-controls"));
        // The button is found by a name that does not say which way it leads, so its label is
        // checked in both languages.
        QQuickItem* exit = findVisible(root, QStringLiteral("stream-video-fullscreen"));
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->property("label").toString(),
                  english ? QStringLiteral("Exit full screen") : QStringLiteral("Sair da tela cheia"));
        shoot(QStringLiteral("fullscreen"), english, dark);
    });
}

}  // namespace
}  // namespace trivalo::media
