#include "features/calls/presentation/page_controls/direct_call_controls_model.h"

#include "core/localization/ui_language.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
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

using ::trivalo::testing::findVisible;

const QString callId = QStringLiteral("cccccccccccccccccccccccc");

DirectCallControlsInputs acceptedVoice() {
    DirectCallControlsInputs in;
    in.userId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
    in.callId = callId;
    in.hasCurrentCall = true;
    in.accepted = true;
    in.active = true;
    in.microphoneAvailable = true;
    DirectCallMediaState media;
    media.callId = callId;
    media.mediaRevision = 1;
    media.appliedMediaRevision = 1;
    in.media = media;
    in.hasMediaControls = true;
    return in;
}

// The controls row, the media notice and the default avatar drawn from a model the test drives.
class CallPageControlsUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    DirectCallControlsModel model;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        model.setInputs(acceptedVoice(), QStringLiteral("Ana Souza"));
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Calls
Rectangle {
    id: host
    required property DirectCallControlsModel controlsModel
    property string peerName: "Ana Souza"
    color: Theme.colors.surface
    Column {
        spacing: 16
        DirectCallAvatarFallback { name: host.peerName }
        DirectCallMediaNotice { controlsModel: host.controlsModel }
        DirectCallControls { controlsModel: host.controlsModel }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/CallPageControlsHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"controlsModel", QVariant::fromValue<QObject*>(&model)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(720, 480);
        root->setSize(QSizeF(720, 480));
        frame();
    }

    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
    }

    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // The visible controls with these keys, left to right and top to bottom.
    void expectInOrder(const QStringList& keys) {
        QPointF previous(-1, -1);
        for (const QString& key : keys) {
            QQuickItem* found = item(key);
            ASSERT_NE(found, nullptr) << key.toStdString();
            const QPointF at = found->mapToScene(QPointF());
            EXPECT_TRUE(at.y() > previous.y() + 1 || (qAbs(at.y() - previous.y()) <= 1 && at.x() > previous.x()))
                << key.toStdString();
            previous = at;
        }
    }
};

TEST_F(CallPageControlsUiTest, TheRowShowsEachStatesControlsInOrder) {
    expectInOrder({"toggle-local-microphone", "request-call-video", "end-call"});

    DirectCallControlsInputs ringing;
    ringing.callId = callId;
    ringing.hasCurrentCall = true;
    ringing.ringingIn = true;
    model.setInputs(ringing, QStringLiteral("Ana Souza"));
    frame();
    expectInOrder({"decline-call", "accept-call"});
    EXPECT_EQ(item(QStringLiteral("end-call")), nullptr);

    DirectCallControlsInputs ended = acceptedVoice();
    ended.showingEnd = true;
    model.setInputs(ended, QStringLiteral("Ana Souza"));
    frame();
    EXPECT_EQ(item(QStringLiteral("direct-call-controls")), nullptr);
}

TEST_F(CallPageControlsUiTest, TheNoticeAndTheAvatarShowTheirTexts) {
    EXPECT_EQ(item(QStringLiteral("call-media-transition-status")), nullptr);
    DirectCallControlsInputs running = acceptedVoice();
    running.mediaOperationRunning = true;
    model.setInputs(running, QStringLiteral("Ana Souza"));
    frame();
    QQuickItem* notice = item(QStringLiteral("call-media-transition-status"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(::trivalo::testing::visibleTexts(notice).contains(QStringLiteral("Solicitação em andamento. Aguarde.")));

    QQuickItem* avatar = item(QStringLiteral("direct-call-avatar-fallback"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_DOUBLE_EQ(avatar->width(), 136);
    EXPECT_TRUE(::trivalo::testing::visibleTexts(avatar).contains(QStringLiteral("AS")));
    EXPECT_EQ(item(QStringLiteral("direct-call-avatar-person")), nullptr);
    root->setProperty("peerName", QStringLiteral("Contacto"));
    frame();
    EXPECT_NE(item(QStringLiteral("direct-call-avatar-person")), nullptr);
    EXPECT_EQ(item(QStringLiteral("direct-call-avatar-initials")), nullptr);
}

}  // namespace
}  // namespace trivalo::calls
