/*
 * Drives the composer's real QML over a real model and checks both ends: what the items show and
 * what reaches the harness. Each test starts with a wide, light composer already on screen; input
 * goes in through the items, the fake clock is pumped so bindings and coroutines catch up, and
 * then items, model and harness records are read. Harness values send no signal when they change,
 * so a test that sets a reply or an edit calls refresh() on the model afterwards. The last test
 * asserts little and renders images for viewing.
 */
#include "features/conversations/presentation/chat/composer/chat_composer_model.h"

#include "chat_composer_test_support.h"
#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "support/qml_test_support.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

constexpr int wideWidth = 720;
// Lies below both wrapping widths checked further down (266 for graphiteCopper, 321 for neon), so
// narrow screenshots of those two show the controls on two rows.
constexpr int narrowWidth = 260;

// Member order matters: the harness comes first because the theme bridge runs on its clock and the
// model calls into it, so it is built before them and destroyed after them. TearDown still takes
// the QML side apart by hand, in an order that member destruction alone would not give.
class ChatComposerUiTest : public ::testing::Test {
public:
    ComposerHarness h;
    // Published as the shared bridge while the fixture is being constructed, before SetUp loads
    // any QML.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(h.clock);
        made->setMode(theme::ThemeMode::light);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<ChatComposerModel> model;
    std::unique_ptr<QObject> object;
    // Borrowed from object and valid only as long as object holds that same instance; show()
    // replaces both together.
    QQuickItem* root = nullptr;
    // Read by layOut(), so a test changes the composer's width by setting this and laying out
    // again.
    int width = wideWidth;

    // The theme is settled and the model built before show(), which hands the model to the QML as
    // an initial property.
    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        useLayout(TrivaloUiLayout::graphiteCopper, false);
        model = h.composer();
        show();
    }

    void TearDown() override {
        // The items go first because they refer to the model, then the model, then the engine they
        // were created in. The shared bridge is withdrawn last, when no QML is left to read it.
        object.reset();
        model.reset();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void useLayout(TrivaloUiLayout layout, bool dark) {
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        // Moves the fake clock by twice the animation length, so the colours read next are the
        // final ones and not a blend from the middle of a theme change.
        h.clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // (Re)creates the composer's foot over the model, so texts are read in the language set now.
    void show(const QVariantMap& extra = {}) {
        // The old items are destroyed before new ones exist, so two composers never share the
        // window and a lookup by name can't find a stale one.
        object.reset();
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatComposerArea.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QVariantMap initial{{"model", QVariant::fromValue<QObject*>(model.get())}};
        // Entries in extra replace those with the same key, so a caller could even pass another
        // model.
        initial.insert(extra);
        // Initial properties are set before creation completes, so bindings have the model from
        // their first evaluation. The caller owns the result, hence the unique_ptr.
        object.reset(component.createWithInitialProperties(initial));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Sets the visual parent only; object keeps ownership, and deleting it also takes the item
        // out of the window.
        root->setParentItem(window->contentItem());
        layOut();
    }

    void layOut() {
        // Width comes first because the wrapped text decides the implicit height read at the end.
        root->setWidth(width);
        h.clock.pump();
        // A wrapped field knows its height only once its width is laid out: two passes.
        for (int pass = 0; pass < 2; ++pass) {
            root->polish();
            root->ensurePolished();
            for (QQuickItem* child : root->findChildren<QQuickItem*>()) child->ensurePolished();
        }
        // The window gets 8 more than the composer's height, so a strip of surface colour stays
        // visible below it: an implicit height of 56 gives a window of 64.
        const int height = static_cast<int>(root->implicitHeight()) + 8;
        window->resize(width, height);
        window->setColor(bridge->colors().surface);
        root->setHeight(root->implicitHeight());
    }

    // Popups (the attachment menu) sit in the window's overlay, outside the composer's tree.
    QQuickItem* item(const QString& name) const {
        return ::trivalo::testing::findVisible(window->contentItem(), name);
    }
    // Finds an item whether or not it is visible, but only inside the composer's own tree, so menu
    // entries in the overlay need item().
    QQuickItem* anyItem(const QString& name) const { return root->findChild<QQuickItem*>(name); }

    // Emits the button's clicked signal directly. Position and enabled state play no part, which
    // is why tests of disabled controls check isEnabled() instead of clicking. A missing button
    // fails the test but returns from this helper only.
    void click(const QString& name) {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        h.clock.pump();
    }

    void type(const QString& text) {
        QQuickItem* field = item(QStringLiteral("chat-composer-input"));
        ASSERT_TRUE(field);
        // Replaces the whole content in one change instead of adding to it, so a single call gives
        // a single entry in h.typing.
        field->setProperty("text", text);
        h.clock.pump();
    }

    void shoot(const QString& name) {
        // Laid out again because the state just set up may have changed the height, for example by
        // adding a banner or more lines.
        layOut();
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat/composer"), name);
    }
};

TEST_F(ChatComposerUiTest, TypingReachesTheModelAndOnlyTheButtonSends) {
    QQuickItem* field = item(QStringLiteral("chat-composer-input"));
    ASSERT_TRUE(field && field->isEnabled());
    EXPECT_EQ(field->property("placeholderText").toString(), "Mensagem...");
    type(QStringLiteral("olá"));
    EXPECT_EQ(model->text(), "olá");
    // Local history is on by default, so the draft sits under the owner's full key, not under the
    // bare conversation id.
    EXPECT_EQ(h.drafts.value(h.ownerKey()), "olá");
    EXPECT_EQ(h.typing, std::vector<QString>{"olá"});

    // Enter is a line break like in any multi-line field: nothing is sent.
    field->forceActiveFocus();
    // Position 3 is the end of "olá", so the Return key acts after the last letter.
    field->setProperty("cursorPosition", 3);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Sent to the window, which passes keys to the item with active focus; that is why the field
    // is focused first.
    QCoreApplication::sendEvent(window.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(window.get(), &release);
    h.clock.pump();
    EXPECT_TRUE(h.enqueued.empty());

    click(QStringLiteral("send-message"));
    ASSERT_EQ(h.enqueued.size(), 1u);
    // The queued text has no line break at its end, in spite of the Return pressed just before.
    EXPECT_EQ(h.enqueued[0].text, "olá");
    QQuickItem* send = anyItem(QStringLiteral("send-message"));
    // The enqueue is still unanswered here, which holds the composer in its sending state: button
    // disabled, progress shown. answerEnqueue() ends that state and the field empties only then.
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("send-message-progress")));
    h.answerEnqueue();
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_TRUE(send->isEnabled());
}

TEST_F(ChatComposerUiTest, BannersShowTheirMessageAndTheirCloseControls) {
    // The run of three spaces and the line break each come out as one space in the banner, so the
    // message reads "bom dia Ana".
    h.reply = ComposerMsg{.content = "bom   dia\nAna"}.make();
    model->refresh();
    QStringList shown = ::trivalo::testing::visibleTexts(root);
    EXPECT_TRUE(shown.contains("Respondendo a"));
    EXPECT_TRUE(shown.contains("Ana Souza"));
    EXPECT_TRUE(shown.contains("bom dia Ana"));
    type(QStringLiteral("resposta"));
    click(QStringLiteral("cancel-reply"));
    EXPECT_EQ(h.replyCancels, 1);
    EXPECT_FALSE(item(QStringLiteral("reply-composer-preview")));
    // Cancelling a reply drops the target but keeps what was typed.
    EXPECT_EQ(item(QStringLiteral("chat-composer-input"))->property("text").toString(), "resposta");

    // Sent by composerMe, since it is the user's own message that gets edited.
    h.edit = ComposerMsg{.sender = composerMe, .content = "texto antigo"}.make();
    model->refresh();
    // Runs pending frame callbacks before the pump, so work put off to the next frame is done when
    // the banner and the field are read.
    async::flushFrameCallbacks();
    h.clock.pump();
    ASSERT_TRUE(item(QStringLiteral("edit-composer-preview")));
    shown = ::trivalo::testing::visibleTexts(root);
    EXPECT_TRUE(shown.contains("Editando mensagem"));
    EXPECT_EQ(item(QStringLiteral("chat-composer-input"))->property("text").toString(), "texto antigo");
    EXPECT_EQ(item(QStringLiteral("send-message"))->property("tooltip").toString(), "Guardar edição");
    EXPECT_FALSE(item(QStringLiteral("chat-sticker-button"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("chat-camera"))->isEnabled());
    click(QStringLiteral("cancel-edit"));
    EXPECT_EQ(h.editCancels, 1);
    // Cancelling an edit leaves the field empty: neither the edited text nor the earlier
    // "resposta" remains.
    EXPECT_EQ(item(QStringLiteral("chat-composer-input"))->property("text").toString(), "");
}

TEST_F(ChatComposerUiTest, TheMenuEntriesAskForTheirFlows) {
    QStringList asked;
    QObject::connect(model.get(), &ChatComposerModel::attachmentRequested, [&](const QString& kind) { asked << kind; });
    // A poll has a signal of its own, while the other kinds come as the argument of
    // attachmentRequested. Both write to one list, so the order across the two signals is checked
    // too.
    QObject::connect(model.get(), &ChatComposerModel::pollRequested, [&] { asked << "poll"; });
    click(QStringLiteral("open-attachment-menu"));
    for (const char* entry : {"attach-contact", "attach-location", "attach-poll", "attach-video", "attach-image",
                              "attach-audio", "attach-document"}) {
        QQuickItem* row = item(QString::fromUtf8(entry));
        ASSERT_TRUE(row) << entry;
        EXPECT_EQ(row->height(), 48) << entry;
    }
    click(QStringLiteral("attach-poll"));
    // Opened again because the menu's entries must be visible for the next click to find them. The
    // camera button below is in the bar itself and needs no menu.
    click(QStringLiteral("open-attachment-menu"));
    click(QStringLiteral("attach-document"));
    click(QStringLiteral("chat-camera"));
    EXPECT_EQ(asked, (QStringList{"poll", "document", "camera"}));
}

TEST_F(ChatComposerUiTest, DisabledComposerTakesNoInput) {
    ChatComposerFlags flags = ComposerHarness::enabledFlags();
    flags.enabled = false;
    // The items already on screen must follow the flags, so the composer is not recreated here.
    model->setFlags(flags);
    h.clock.pump();
    for (const char* name : {"chat-composer-input", "open-attachment-menu", "chat-camera", "chat-sticker-button",
                             "send-message"}) {
        QQuickItem* control = item(QString::fromUtf8(name));
        ASSERT_TRUE(control) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
}

TEST_F(ChatComposerUiTest, NarrowCapsulesPutTheControlsOnTwoRows) {
    struct Case {
        TrivaloUiLayout layout;
        int width;
        bool twoRows;
    };
    const Case cases[] = {
        // The capsule is 16 narrower than the bar: 249 with the sticker button, then 250.
        {TrivaloUiLayout::graphiteCopper, 265, true},
        {TrivaloUiLayout::graphiteCopper, 266, false},
        // 304, then 305 with the sticker button in neon.
        {TrivaloUiLayout::neon, 320, true},
        {TrivaloUiLayout::neon, 321, false},
    };
    // Each pair of cases sits one pixel either side of a layout's limit, so a change of one pixel
    // in the spacing or the button sizes shows up here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        useLayout(c.layout, false);
        width = c.width;
        layOut();
        QQuickItem* leading = anyItem(QStringLiteral("chat-composer-leading"));
        QQuickItem* trailing = anyItem(QStringLiteral("chat-composer-trailing"));
        ASSERT_TRUE(leading && trailing);
        // Two rows means the trailing group starts below the leading one, with one pixel of
        // tolerance: if the leading group has y 0 and height 40, any trailing y above 39 counts as
        // a second row.
        EXPECT_EQ(trailing->y() > leading->y() + leading->height() - 1, c.twoRows);
    }
}

// A tap on the quote toggles the selection in selection mode, opens a loaded message otherwise,
// and does nothing for a message that is not loaded. The quote never grows past 220.
TEST_F(ChatComposerUiTest, TheReplyQuoteActsOnlyWhereItCan) {
    struct Case {
        const char* name;
        bool selecting;
        bool loaded;
        int toggles;
        int opens;
    };
    // Selection mode wins over the loaded state: the last case still toggles once although its
    // message is not loaded, and no case does both.
    const Case cases[] = {
        {"loaded", false, true, 0, 1},
        {"not loaded", false, false, 0, 0},
        {"selecting", true, true, 1, 0},
        {"selecting, not loaded", true, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ReplyQuoteWidget.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{"senderName", QStringLiteral("Ana Souza")},
             {"text", QStringLiteral("Uma resposta bem comprida que não cabe numa linha só do balão")},
             {"targetLoaded", c.loaded},
             {"selecting", c.selecting}}));
        auto* quote = qobject_cast<QQuickItem*>(made.get());
        ASSERT_TRUE(quote);
        // Takes the composer from SetUp out of the window so it can't cover the quote or receive
        // the click. From here on root no longer points to a live item.
        object.reset();
        quote->setParentItem(window->contentItem());
        // Given its implicit size because no parent layout sizes it here; the long text is what
        // puts the 220 limit to the test.
        quote->setSize(QSizeF(quote->implicitWidth(), quote->implicitHeight()));
        EXPECT_LE(quote->width(), 220);
        window->resize(240, 60);
        window->show();
        // Rendering a frame completes the layout before the centre is worked out and clicked.
        window->grabWindow();
        // The quote's signals are declared in QML and have no C++ member pointer, so the spies
        // connect by signature text.
        QSignalSpy toggles(quote, SIGNAL(selectionToggleRequested()));
        QSignalSpy opens(quote, SIGNAL(openRequested()));
        const QPointF centre = quote->mapToScene(QPointF(quote->width() / 2, quote->height() / 2));
        // A real mouse event, unlike click(): it passes through the window's hit testing, so it
        // also proves that the quote accepts taps at its centre.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        h.clock.pump();
        EXPECT_EQ(toggles.count(), c.toggles);
        EXPECT_EQ(opens.count(), c.opens);
        if (!c.selecting && c.loaded) ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat/composer"), "reply-quote");
    }
}

// The composer's rows for a person to look at: every state in each interface look.
TEST_F(ChatComposerUiTest, Screenshots) {
    struct State {
        const char* name;
        std::function<void(ChatComposerUiTest&)> setUp;
    };
    const State states[] = {
        {"empty", [](ChatComposerUiTest&) {}},
        {"text", [](ChatComposerUiTest& t) { t.type(QStringLiteral("Chego em dez minutos")); }},
        {"long-text",
         [](ChatComposerUiTest& t) {
             t.type(QStringLiteral("Uma mensagem mais longa que ocupa várias linhas do campo de texto enquanto "
                                   "a pessoa escreve sem parar\nE mais uma linha"));
         }},
        {"sending",
         [](ChatComposerUiTest& t) {
             // The enqueue is left unanswered on purpose, so the picture shows the progress state.
             t.type(QStringLiteral("A caminho"));
             t.click(QStringLiteral("send-message"));
         }},
        {"disabled",
         [](ChatComposerUiTest& t) {
             ChatComposerFlags flags = ComposerHarness::enabledFlags();
             flags.enabled = false;
             t.model->setFlags(flags);
         }},
        {"reply-banner",
         [](ChatComposerUiTest& t) {
             t.h.reply = ComposerMsg{.content = "Você vem amanhã para a reunião das nove?"}.make();
             t.model->refresh();
         }},
        {"edit-banner",
         [](ChatComposerUiTest& t) {
             t.h.edit = ComposerMsg{.sender = composerMe, .content = "Chego às oito"}.make();
             t.model->refresh();
             async::flushFrameCallbacks();
         }},
    };
    const TrivaloUiLayout layouts[] = {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::panoramaDark,
                                       TrivaloUiLayout::neon};
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const TrivaloUiLayout layout : layouts) {
            for (const bool dark : {false, true}) {
                useLayout(layout, dark);
                for (const int w : {wideWidth, narrowWidth}) {
                    for (const State& state : states) {
                        // The items go before the model they refer to. Reply, edit and drafts live
                        // in the harness and outlast a model, so without clearing them the text
                        // typed for one state could turn up in the next.
                        object.reset();
                        h.reply.reset();
                        h.edit.reset();
                        h.drafts.clear();
                        model = h.composer();
                        width = w;
                        show();
                        state.setUp(*this);
                        // The name carries every loop variable, so no image overwrites another;
                        // one of them ends in "-en-dark-narrow-sending".
                        shoot(QStringLiteral("composer-%1-%2-%3-%4-%5")
                                  .arg(theme::toWire(layout), english ? "en" : "pt", dark ? "dark" : "light",
                                       w == wideWidth ? "wide" : "narrow", QString::fromUtf8(state.name)));
                        // A send left waiting ends before the next model replaces this one.
                        while (!h.enqueues.empty()) h.answerEnqueue();
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
