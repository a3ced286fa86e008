/*
 * Loads the real QML page over the harness model and checks what a user would see and click,
 * saving screenshots on the way. The fixture holds the theme, engine, window, model and page item;
 * show rebuilds the last two from the harness's current values, so a test changes the harness
 * first and calls show afterwards. Items are then looked up by object name, and clicks come back
 * as entries in the harness's actions or as reads of the scripted history.
 */
#include "core/theme/theme_bridge.h"
#include "features/conversations/application/chat_stores_test_support.h"
#include "starred_messages_page_test_support.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

class StarredMessagesPageUiTest : public ::testing::Test {
protected:
    // Declared ahead of the bridge, whose initializer takes this clock. Members are destroyed in
    // reverse order, so the clock also outlives the theme that runs on it.
    StarredPageHarness h;
    // The test's own theme, on the test's clock, so a change of theme finishes before a screenshot.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        using L = theme::TrivaloUiLayout;
        auto made = std::make_unique<theme::ThemeBridge>(h.clock);
        made->setMode(theme::ThemeMode::light);
        made->setThemes(L::panoramaDark, theme::TrivaloTheme::lightFor(L::panoramaDark),
                        theme::TrivaloTheme::darkFor(L::panoramaDark));
        // Only a plain pointer is shared and the fixture keeps ownership, so TearDown sets the
        // shared bridge back to null before this one is destroyed.
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<StarredMessagesPageModel> model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override { ::trivalo::testing::prepareQmlEngine(*engine); }

    void TearDown() override {
        // The order matters: the page item holds a plain pointer to the model and was created by
        // the engine, so it goes first. The shared theme is withdrawn last, when no page is left
        // to read it.
        object.reset();
        model.reset();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // (Re)creates the page over a new model, so texts are read in the language set now.
    void show() {
        // The old page goes before the assignment below destroys the model it points to. Pointers
        // obtained from item before this call are no longer valid after it.
        object.reset();
        model = h.page();
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/StarredMessagesPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is passed at creation, so the page's bindings find it the first time they are
        // evaluated instead of starting from null.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(420, 560);
        // This sets the visual parent only. The page still belongs to object, and resetting that
        // takes it out of the window.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(420, 560));
        h.clock.pump();
        // The layouts size the list and the list makes its rows when they are polished, which a
        // shown window does before it draws.
        for (int pass = 0; pass < 2; ++pass) polish(root);
    }

    // Children are listed after the item itself is polished, so rows created by that polish are
    // visited in the same pass.
    static void polish(QQuickItem* item) {
        item->ensurePolished();
        for (QQuickItem* child : item->childItems()) polish(child);
    }

    // Rows are found by the visual tree: a list's delegates need not be its QObject children.
    QQuickItem* item(const QString& name) const { return find(root, name); }
    // Searches depth first and returns the first match, or null when there is none, which is what
    // the presence checks in the tests rely on. The QObject search at the end reaches named
    // objects that are not in the visual tree.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(child, name)) return found;
        }
        return from->findChild<QQuickItem*>(name);
    }
    QStringList texts() const { return ::trivalo::testing::visibleTexts(root); }

    // The page as it stands in both languages and both themes (name-pt-light, …).
    void shootEveryLook(const QString& name) {
        // Each name gives four pictures: "list" becomes list-pt-light, list-pt-dark, list-en-light
        // and list-en-dark. Every one of them rebuilds the page through show, so items found
        // before this call are gone afterwards.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
                // Twice the animation's length puts the clock past the end of the theme change,
                // without any real waiting.
                h.clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
                show();
                ::trivalo::testing::saveScreenshot(
                    *window, QStringLiteral("chat/starred"),
                    QStringLiteral("%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
        // Only the theme is put back. The page is still the one built in the last pass, under
        // English, so a test that goes on using it calls show again.
        bridge->setMode(theme::ThemeMode::light);
        h.clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }
};

TEST_F(StarredMessagesPageUiTest, ShowsTheStarredMessagesAndClosesOnTheChosenOne) {
    const ChatMessage first = starredTestMessage(QStringLiteral("m1"), QString(), QStringLiteral("A reunião é às 15h"), 1,
                                                 QStringLiteral("ana"));
    const ChatMessage second = starredTestMessage(
        QStringLiteral("m2"), QStringLiteral("c2"),
        QStringLiteral("Leva o documento impresso, por favor, e não te esqueças da chave da sala"), 42);
    const ChatMessage plain = starredTestMessage(QStringLiteral("m3"), QString(), QStringLiteral("sem destaque"), 50);
    h.star(first);
    h.star(second);
    // Starred but left out of the list shown next. Together with hasOlder being true, this makes
    // the page offer to load earlier messages.
    h.star(starredTestMessage(QStringLiteral("m0"), QString(), QStringLiteral("antiga"), 0));
    h.show({first, second, plain}, true);
    show();

    ASSERT_TRUE(item(QStringLiteral("starred-message-m1")));
    // The second message has a client id, so its row is named c2 and not m2; the first has none
    // and keeps m1.
    ASSERT_TRUE(item(QStringLiteral("starred-message-c2")));
    EXPECT_FALSE(item(QStringLiteral("starred-message-m3")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Mensagens destacadas")));
    EXPECT_TRUE(texts().contains(QStringLiteral("09h01")));  // local time (UTC-3)
    EXPECT_TRUE(texts().contains(QStringLiteral("Carregar mensagens anteriores")));
    shootEveryLook(QStringLiteral("list"));

    show();
    // The signal is invoked by name, with no mouse event, so the item's position does not matter.
    // The harness only records the choice and does not close the page, which is why the other two
    // items can still be clicked.
    QMetaObject::invokeMethod(item(QStringLiteral("starred-message-c2")), "clicked");
    QMetaObject::invokeMethod(item(QStringLiteral("starred-messages-extra-row")), "clicked");
    QMetaObject::invokeMethod(item(QStringLiteral("starred-messages-back-button")), "clicked");
    EXPECT_EQ(h.actions, (QStringList{QStringLiteral("choose c2"), QStringLiteral("older"), QStringLiteral("back")}));
}

TEST_F(StarredMessagesPageUiTest, ShowsWhyThereIsNothingToList) {
    // A durable store whose history could not be read.
    ScriptedStoreHistory history;
    const auth::StoredAuthenticatedSession owner{QStringLiteral("ana"), 1};
    // The callbacks capture history and owner by reference, so both must stay in scope for as long
    // as this store is used.
    const std::shared_ptr<StarredMessages> failed =
        StarredMessages::durable([&] { return history.readStars(owner); },
                                 [&](StarredEntry e, bool s) { return history.setStar(owner, e, s); },
                                 [&](QString id) { return history.clearStars(owner, id); });
    // The read is started and then answered with an error, with a pump after each step to let it
    // through. Before that answer the store would count as not read yet, and the page would show a
    // spinner instead of the retry.
    failed->refresh();
    h.clock.pump();
    history.answer(QStringLiteral("worker_unavailable"));
    h.clock.pump();
    StarredMessagesSnapshot failedList;
    failedList.kind = StarredMessagesSnapshot::Kind::failed;
    failedList.failure = QStringLiteral("Não foi possível carregar as mensagens.");

    const struct Case {
        const char* name;
        std::shared_ptr<StarredMessages> stars;
        std::optional<StarredMessagesSnapshot> list;  // none: a loaded, empty list
        const char* shown;
    } cases[] = {
        {"empty", std::make_shared<StarredMessages>(), std::nullopt, "starred-messages-empty"},
        {"unavailable", StarredMessages::locked(), std::nullopt, "starred-messages-unavailable"},
        {"retry", failed, std::nullopt, "starred-messages-retry"},
        {"list-failed", std::make_shared<StarredMessages>(), failedList, "starred-messages-failure"},
        {"loading", std::make_shared<StarredMessages>(), StarredMessagesSnapshot{}, "starred-messages-loading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.stars = c.stars;
        if (c.list) {
            // The whole snapshot is replaced, so nothing carries over from the case before:
            // "loading" gets a default one right after the failed list.
            h.list = *c.list;
        } else {
            // With a loaded list that holds no messages, the store alone decides between the
            // empty, unavailable and retry bodies.
            h.show({});
        }
        show();
        QQuickItem* shown = item(QString::fromLatin1(c.shown));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        // The list stays in the tree in these states and is merely hidden, so it can still be
        // looked up by name.
        EXPECT_FALSE(item(QStringLiteral("starred-messages-list"))->isVisible());
        // A spinner never stands still long enough for a picture worth keeping.
        if (std::string(c.name) != "loading") shootEveryLook(QString::fromLatin1(c.name));
    }

    // The retry reads the history once more.
    h.stars = failed;
    show();
    // Cleared once the page is built, so the first, failed read is not counted and the one entry
    // expected below comes from the click.
    history.made.clear();
    QMetaObject::invokeMethod(item(QStringLiteral("starred-messages-retry")), "clicked");
    h.clock.pump();
    EXPECT_EQ(history.made, QStringList{QStringLiteral("read stars")});
}

}  // namespace
}  // namespace trivalo::conversations::testing
