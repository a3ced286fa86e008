/*
 * Drives the new-conversation QML page in a window, over a real model whose outside steps the test
 * answers by hand. Each call of a step stores a completer in the fixture and returns a task that
 * waits on it, so the test decides when an answer arrives and whether it is an error. show()
 * builds a fresh model and page, settle() delivers pending work and draws, and item() and textOf()
 * read the result. The test repeats the normal page, a failed search and pick mode in two
 * languages and two themes, saving a screenshot of each.
 */
#include "features/conversations/presentation/new_conversation_page_model.h"

#include "core/async/completer.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::conversations {
namespace {

using contacts::DirectoryPage;
using namespace std::chrono_literals;

Contact person(const char* id, const char* name, std::optional<std::int64_t> number = std::nullopt) {
    Contact contact;
    contact.id = QString::fromLatin1(id);
    contact.name = QString::fromUtf8(name);
    contact.userNumber = number;
    return contact;
}

// The future is taken by value, so the coroutine frame holds its own handle for as long as the
// task is suspended.
template <class T>
QCoro::Task<T> awaitFuture(async::Future<T> future) {
    co_return co_await future;
}

class NewConversationUiTest : public ::testing::Test {
protected:
    // The fixture's bridge becomes the shared one for the length of a test; TearDown takes it back
    // before the member is destroyed.
    void SetUp() override {
        theme::ThemeBridge::setShared(&bridge);
        ::trivalo::testing::prepareQmlEngine(*engine);
    }
    // The page goes first because it holds the model as a property. The open answers are then
    // failed and pumped so that waiting tasks end while the completers and the clock still exist.
    // The engine goes after the object it created, and the shared bridge is cleared last.
    void TearDown() override {
        object.reset();
        model.reset();
        failOpen();
        clock.pump();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // Ends every wait that is still open with an error, so that no task stays suspended on a
    // completer about to be dropped. Answers the test has already given are skipped, since a
    // completer is completed once.
    void failOpen() {
        const auto error = std::make_exception_ptr(std::runtime_error("left open"));
        for (auto& each : searches)
            if (!each.isCompleted()) each.completeError(error);
        for (auto& each : pages)
            if (!each.isCompleted()) each.completeError(error);
        for (auto& each : frequents)
            if (!each.isCompleted()) each.completeError(error);
        for (auto& each : creates)
            if (!each.isCompleted()) each.completeError(error);
    }

    void look(theme::TrivaloUiLayout layout, bool dark) {
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge.setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        // Twice the animation length, so a theme change has run to its end before anything is
        // drawn or saved.
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // Starts again from nothing. The old page, model and waits are ended before the vectors are
    // cleared, so indexes restart at 0 and pages[0] is the first directory request of the new
    // model, not of an earlier one.
    void show(bool pick) {
        object.reset();
        model.reset();
        failOpen();
        // Lets the tasks failed just above run to their end before their completers are destroyed.
        clock.pump();
        searches.clear();
        pages.clear();
        frequents.clear();
        creates.clear();
        NewConversationSteps steps;
        // The steps ignore their arguments and record only that they were called: the position in
        // the vector is the number of the call since the last show().
        steps.search = [this](QString) {
            searches.emplace_back();
            return awaitFuture(searches.back().future());
        };
        steps.listDirectory = [this](std::optional<QString>) {
            pages.emplace_back();
            return awaitFuture(pages.back().future());
        };
        steps.frequentContacts = [this](bool) {
            frequents.emplace_back();
            return awaitFuture(frequents.back().future());
        };
        steps.createDirect = [this](QString) {
            creates.emplace_back();
            return awaitFuture(creates.back().future());
        };
        // These two do nothing, as the test looks only at whether their rows are shown.
        steps.openGroupCreation = [] {};
        steps.openAssistant = [] {};
        steps.assistantName = QStringLiteral("Ondre");
        // The model runs on the fixture's clock, so its timed waits pass only when a test advances
        // it. The "pt" given here is the page's own language and stays the same when the interface
        // is in English.
        model = std::make_unique<NewConversationPageModel>(pick, QString(), QStringLiteral("pt"),
                                                           auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1},
                                                           std::move(steps), clock);
        model->setSelf(NewConversationSelf{QStringLiteral("Maria Silva"), QStringLiteral("mari"), {}, 0});
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/NewConversationPage.qml")));
        // ASSERT macros leave the function with a plain return, so show() has to stay void.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is handed over during creation, so the page's bindings do not first run
        // without one.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(model.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(QSize(420, 760));
        // This sets only the visual parent, which puts the page in the window; the object is still
        // owned by the unique_ptr.
        root->setParentItem(window->contentItem());
        root->setSize(QSize(420, 760));
        settle();
    }

    // The first pump delivers answers that were just completed, grabbing the window forces a
    // frame, and the second pump delivers whatever that frame queued.
    void settle() {
        clock.pump();
        window->grabWindow();
        clock.pump();
    }

    // Gives null when no such item is found, which the tests read as "not shown".
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(window->contentItem(), name); }
    // A missing item reads as an empty text, so a comparison fails with a message instead of
    // dereferencing null.
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*window, QStringLiteral("home"), name); }

    // Members are destroyed in reverse order, so the clock declared first outlives the bridge
    // built on it.
    async::FakeClock clock;
    theme::ThemeBridge bridge{clock};
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QObject> object;
    std::unique_ptr<NewConversationPageModel> model;
    // One completer for each call of the matching step, oldest first, emptied by show().
    std::vector<async::Completer<QList<Contact>>> searches;
    std::vector<async::Completer<DirectoryPage>> pages;
    std::vector<async::Completer<QList<Contact>>> frequents;
    std::vector<async::Completer<Conversation>> creates;
};

TEST_F(NewConversationUiTest, ThePageInEveryLook) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            // Each theme comes with a layout of its own, so the two looks also cover two layouts:
            // light is graphiteCopper and dark is panoramaDark.
            look(dark ? theme::TrivaloUiLayout::panoramaDark : theme::TrivaloUiLayout::graphiteCopper, dark);
            const QString suffix = QStringLiteral("%1_%2").arg(english ? "en" : "pt", dark ? "dark" : "light");
            SCOPED_TRACE(suffix.toStdString());

            show(false);
            ASSERT_EQ(pages.size(), 1u) << "the directory's first page at the first frame";
            EXPECT_TRUE(item(QStringLiteral("new-conversation-directory-progress")));
            frequents[0].complete(QList<Contact>{person("f1", "Fernanda Lopes")});
            // Bruno has no number while the other two have one. The page ends with the token "c1"
            // instead of none, and the button for more contacts is expected after it.
            pages[0].complete(DirectoryPage{{person("u1", "Ana Souza", 1021), person("u2", "Bruno Lima"),
                                             person("u3", "Carla Dias", 77)},
                                            QStringLiteral("c1")});
            settle();
            EXPECT_EQ(textOf(QStringLiteral("new-conversation-title")),
                      english ? QStringLiteral("New chat") : QStringLiteral("Nova conversa"));
            for (const char* key : {"new-conversation-search", "new-conversation-group", "new-conversation-add-contact",
                                    "new-conversation-contact-link", "open-app-assistant", "frequent-f1",
                                    "new-conversation-self", "new-conversation-contact-u1",
                                    "new-conversation-directory-button"}) {
                EXPECT_TRUE(item(QString::fromLatin1(key))) << key;
            }
            EXPECT_FALSE(item(QStringLiteral("new-conversation-sync"))) << "no address book on the desktop";
            EXPECT_EQ(textOf(QStringLiteral("new-conversation-directory-heading")),
                      english ? QStringLiteral("Contacts on Trivalo") : QStringLiteral("Contatos no Trivalo"));
            // Portuguese is expected in both rounds: with the English interface the title reads
            // "New chat" while this button keeps the language the model was built with.
            EXPECT_EQ(textOf(QStringLiteral("new-conversation-directory-button")), QStringLiteral("Carregar mais contatos"))
                << "the page's phrases follow its own language";
            shoot(QStringLiteral("new_conversation_directory_") + suffix);

            // Opening disables every row until the server answers.
            QMetaObject::invokeMethod(item(QStringLiteral("new-conversation-contact-u2")), "clicked");
            // The create request is left unanswered, which holds the page in its opening state for
            // the checks below; the next show() fails it.
            settle();
            EXPECT_TRUE(item(QStringLiteral("new-conversation-progress")));
            EXPECT_FALSE(item(QStringLiteral("new-conversation-contact-u1"))->isEnabled());
            EXPECT_FALSE(item(QStringLiteral("new-conversation-group"))->isEnabled());

            // A search that fails, and one that finds nobody.
            show(false);
            model->search(QStringLiteral("zz"));
            // By 300 ms of fake time exactly one search must have been asked for; it stays open
            // until the test fails it.
            clock.advance(300ms);
            ASSERT_EQ(searches.size(), 1u);
            searches[0].completeError(std::make_exception_ptr(std::runtime_error("down")));
            settle();
            EXPECT_TRUE(item(QStringLiteral("new-conversation-search-error")));
            EXPECT_FALSE(item(QStringLiteral("new-conversation-group"))) << "no action block while searching";
            shoot(QStringLiteral("new_conversation_search_failed_") + suffix);

            // Pick mode: no self row, no actions, ids for people without a number.
            show(true);
            // One person without a number and one with the number 5, and no token for a further
            // page. Frequent contacts get no answer here; any such request is failed by the next
            // show() or by TearDown.
            pages[0].complete(DirectoryPage{{person("u7", "Gabriel Reis"), person("u8", "Helena Costa", 5)}, {}});
            settle();
            // Unlike the title of the normal page, this one is expected in Portuguese under the
            // English interface too.
            EXPECT_EQ(textOf(QStringLiteral("new-conversation-title")), QStringLiteral("Escolher contato"));
            EXPECT_FALSE(item(QStringLiteral("new-conversation-self")));
            EXPECT_FALSE(item(QStringLiteral("new-conversation-group")));
            EXPECT_FALSE(item(QStringLiteral("open-app-assistant")));
            shoot(QStringLiteral("new_conversation_pick_") + suffix);
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
