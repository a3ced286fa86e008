/*
 * Shows a chat page in an offscreen window for UI tests and saves pictures of it. open() builds a
 * model from the harness and calls show(), which creates the QML view; show() can be repeated
 * alone to rebuild the view over the same model after a change of size, look or language. The view
 * has to go before the model it is bound to, and the model before the harness its sources point
 * into. The screenshot helpers change the fixture's size as they go and put it back at the end.
 */
#pragma once

#include "features/conversations/presentation/chat/chat_page_model.h"

#include "chat_header_test_support.h"
#include "chat_page_test_support.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations::testing {

using theme::TrivaloUiLayout;

inline ChatMessage said(const QString& sender, const QString& id, const QString& text, int minute) {
    return Msg{id, sender, text, minute}.make();
}

inline ChatMessage shaped(const QString& sender, const QString& id, const QString& text, int minute,
                          const std::function<void(ChatMessage::Fields&)>& shape) {
    // The fields already hold a creation time when shape runs, so it can set later times from it,
    // such as an edit one microsecond after createdAt.
    ChatMessage::Fields f = said(sender, id, text, minute).fields();
    shape(f);
    return ChatMessage(f);
}

// The chat page offscreen over a model whose sources are plain values the test moves. PNG files
// go under <build>/screenshots/chat/page.
class ChatPageUiTest : public ::testing::Test {
protected:
    // Declared first because stage is built from its clock and the model's sources point into it;
    // reverse destruction then removes it last.
    ChatHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<ChatPageModel> model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
    int closes = 0;
    QSize size{900, 640};

    void SetUp() override {
        // The same look that shootEveryLook() restores, so a test has one starting look before and
        // after its screenshots.
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }

    void TearDown() override {
        // The view goes first, then the model it reads, and last the stage, whose engine created
        // the view.
        object.reset();
        model.reset();
        stage.end();
    }

    void open(ChatPageParameters parameters = {}) {
        // An empty id means that no conversation was given; only that part is filled in and the
        // other parameters are kept.
        if (parameters.conversation.id.isEmpty()) parameters.conversation = directChat();
        // Replaces whatever handler the caller passed, so a test reads closes to learn of a close.
        parameters.onClose = [this] { ++closes; };
        // The assignment below destroys the previous model, so the view bound to it has to be gone
        // by then.
        object.reset();
        model = h.page(std::move(parameters));
        show();
        h.frame();
    }

    // (Re)creates the view over the model, so texts are read in the language set now.
    void show() {
        object.reset();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Passed at creation, the model is in place before the page's bindings are first
        // evaluated; set afterwards, they would first run without it.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // This sets only the visual parent, which puts the page into the window's scene; object
        // still owns it.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        h.clock.pump();
    }

    QQuickItem* visible(const QString& name) const {
        // A list view creates and places its rows in the polish step before a frame. Forcing that
        // step makes rows findable although no frame has been drawn since the last change.
        if (QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("chat-message-list"))) list->ensurePolished();
        return ::trivalo::testing::findVisible(root, name);
    }
    QStringList texts() const {
        if (QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("chat-message-list"))) list->ensurePolished();
        return ::trivalo::testing::visibleTexts(root);
    }

    // Where the PNG files go, under <build>/screenshots.
    QString folder = QStringLiteral("chat/page");
    void shoot(const QString& name) {
        // Canvas glyphs paint on the frame after they are asked to, through the event loop.
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
        ::trivalo::testing::saveScreenshot(*stage.window, folder, name);
    }

    // The state in the default look, wide and narrow.
    void shootBothWidths(const QString& name) {
        // The two widths lie on either side of the 360 used for the file name: "rows-group" gives
        // rows-group-wide at 900 and rows-group-narrow at 340.
        for (const QSize s : {QSize(900, 640), QSize(340, 640)}) {
            size = s;
            show();
            shoot(QStringLiteral("%1-%2").arg(name, s.width() > 360 ? "wide" : "narrow"));
        }
        // size stays in force for later show() calls, so it is reset and the view rebuilt before
        // the test goes on.
        size = QSize(900, 640);
        show();
    }

    // Every language, brightness, layout and width.
    void shootEveryLook(const QString& name) {
        const std::vector<std::pair<TrivaloUiLayout, const char*>> layouts{
            {TrivaloUiLayout::graphiteCopper, "graphite_copper"},
            {TrivaloUiLayout::panoramaDark, "panorama_dark"},
            {TrivaloUiLayout::neon, "neon"}};
        // Two languages, three layouts, two brightnesses and two widths make 24 pictures for one
        // name. For "rows" the first is rows-pt-graphite_copper-light-wide.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const auto& [layout, layoutName] : layouts) {
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    for (const QSize s : {QSize(900, 640), QSize(340, 640)}) {
                        size = s;
                        show();
                        shoot(QStringLiteral("%1-%2-%3-%4-%5")
                                  .arg(name, english ? "en" : "pt", QString::fromUtf8(layoutName),
                                       dark ? "dark" : "light", s.width() > 360 ? "wide" : "narrow"));
                    }
                }
            }
        }
        // Returns to the look set in SetUp(), so that checks after this call do not meet the last
        // narrow, dark variant.
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        size = QSize(900, 640);
        show();
    }
};

}  // namespace trivalo::conversations::testing
