/*
 * Tests the group creation page twice: first its model alone, then the QML page drawn in a window.
 * One fixture plays the host for both, handing the model a controller, the session and navigation
 * callbacks that only record what was asked. Searches and creations are held until a test
 * completes them, so the states in between can be examined. Time moves by the fake clock, and
 * nothing queued on it runs until a pump. The QML tests reach the same services through a shared
 * hook, because the page makes its own model.
 */
#include "features/conversations/presentation/groups/creation/group_creation_page_model.h"

#include "core/async/completer.h"
#include "features/conversations/application/group_creation_test_support.h"
#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace trivalo::conversations {
namespace {

// Names are decoded as UTF-8 because some carry accents, such as Ágata. Without a number the
// contact's row shows an empty number text.
Contact person(const char* id, const char* name, std::optional<std::int64_t> number = std::nullopt) {
    Contact contact;
    contact.id = QString::fromLatin1(id);
    contact.name = QString::fromUtf8(name);
    contact.userNumber = number;
    return contact;
}

// The user is the same for each generation, so identity(1) and identity(2) stand for two sessions
// of one account.
auth::AuthenticatedSessionIdentity identity(std::int64_t generation) {
    return auth::AuthenticatedSessionIdentity{QStringLiteral("me"), generation};
}

// One page's world: a real controller over held searches and creations, the signed-in state and
// what the page asked of its opener.
class GroupCreationPageFixture : public ::testing::Test {
protected:
    // The page goes first, while the controller it follows still exists. The held work is then
    // ended before the controller is dropped, and the last pump runs what that left queued on the
    // clock.
    void TearDown() override {
        page.reset();
        held.failUnanswered();
        controller.reset();
        clock.pump();
    }

    std::unique_ptr<GroupCreationController> makeController() { return held.make(life.guard()); }

    GroupCreationPageServices services() {
        GroupCreationPageServices s;
        // The returned object is the subscription itself: it is the context of the Qt connection,
        // so dropping it disconnects the callback. The connection belongs to the controller
        // present at this moment, which is why a test that replaces the controller needs a new
        // page too.
        s.followController = [this](std::function<void(GroupCreationController*)> callback) -> std::shared_ptr<void> {
            auto context = std::make_shared<QObject>();
            QObject::connect(controller.get(), &state::ControllerBase::stateChanged, context.get(),
                             [this, callback] { callback(controller.get()); });
            // Called once straight away, so the page has a state to show before the first change.
            callback(controller.get());
            return context;
        };
        s.sessionIdentity = [this] { return current; };
        // Keeps one callback, the latest, for setSignedIn to call, and reports the present state
        // at once. There is no subscription object to return.
        s.followSignedIn = [this](std::function<void(bool)> callback) -> std::shared_ptr<void> {
            signedIn = callback;
            callback(current.has_value());
            return nullptr;
        };
        s.openChat = [this](const Conversation& group) { opened.push_back(group); };
        s.popToFirst = [this] { ++poppedToFirst; };
        s.leave = [this] { ++left; };
        return s;
    }

    // Reports each call, even one that changes nothing, so that a test can send the same state
    // twice.
    void setSignedIn(std::optional<auth::AuthenticatedSessionIdentity> now) {
        current = std::move(now);
        if (signedIn) signedIn(current.has_value());
    }

    // A frame is drawn: the work waiting for it runs.
    void frame() {
        // The first pump lets queued work get as far as waiting for a frame, the flush runs those
        // callbacks, and the second pump runs whatever they queued in turn.
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
    }

    // Answers the newest search, so one must have been started. The page starts it within search()
    // itself, and no pump is needed before this call.
    void answerSearch(QList<Contact> found) {
        searches.back().complete(std::move(found));
        clock.pump();
    }

    async::FakeClock clock;
    auth::SessionLife life{identity(1)};
    // What the page is told about the session. It is separate from `life`, which guards the
    // controller, so changing it leaves the controller's own session as it was.
    std::optional<auth::AuthenticatedSessionIdentity> current = identity(1);
    std::function<void(bool)> signedIn;
    ::trivalo::conversations::testing::HeldGroupCreation held;
    // These two are references into `held`, which therefore has to be declared before them.
    std::deque<async::Completer<QList<Contact>>>& searches = held.searches;
    std::deque<async::Completer<GroupConversationDetails>>& creations = held.creations;
    std::vector<Conversation> opened;
    int poppedToFirst = 0;
    int left = 0;
    // Built from `held` and `life`, so it comes after both. The page follows it and is declared
    // last, to be destroyed first.
    std::unique_ptr<GroupCreationController> controller = makeController();
    std::unique_ptr<GroupCreationPageModel> page;
};

using GroupCreationPageModelTest = GroupCreationPageFixture;

TEST_F(GroupCreationPageModelTest, ThePreselectedContactIsChosenAfterTheFirstFrameOnlyForTheSessionItWasOpenedIn) {
    struct Case {
        const char* name;
        std::optional<auth::AuthenticatedSessionIdentity> before;  // the session at the first frame
        // With the contact chosen by hand before the frame, the list must still hold rui once,
        // neither doubled nor taken out again.
        bool alreadyChosen;
        QStringList chosen;
    };
    const std::vector<Case> cases = {
        {"same session", identity(1), false, {"rui"}},
        {"signed out meanwhile", std::nullopt, false, {}},
        {"another session", identity(2), false, {}},
        {"already chosen", identity(1), true, {"rui"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old page's subscription hangs on the old controller, so it is released before that
        // controller is replaced.
        page.reset();
        controller = makeController();
        current = identity(1);
        page = std::make_unique<GroupCreationPageModel>(services(), person("rui", "Rui Teste"));
        // Only arranges the choice; nothing is selected until frame() runs the callbacks.
        page->shown();
        if (c.alreadyChosen) controller->toggle(person("rui", "Rui Teste"));
        // In the last case the test itself made the selection, so an empty list is demanded only
        // of the other three.
        EXPECT_TRUE(page->state().selected.isEmpty() || c.alreadyChosen) << "not before the frame";
        // Set directly and not through setSignedIn, so the page gets no notice. It can see the
        // change only by asking for the identity again at the frame: opened under generation 1 and
        // finding 2, it must choose nobody.
        current = c.before;
        frame();
        QStringList ids;
        for (const Contact& chosen : page->state().selected) ids << chosen.id;
        EXPECT_EQ(ids, c.chosen);
    }
}

// Following already reported signed in. The calls then give true, false, false, and only the step
// from true to false counts, so the pops go 0, 1, 1.
TEST_F(GroupCreationPageModelTest, SigningOutReturnsToTheFirstRouteOnce) {
    page = std::make_unique<GroupCreationPageModel>(services());
    setSignedIn(identity(1));
    EXPECT_EQ(poppedToFirst, 0);
    setSignedIn(std::nullopt);
    EXPECT_EQ(poppedToFirst, 1);
    setSignedIn(std::nullopt);
    EXPECT_EQ(poppedToFirst, 1) << "only a signed-in state followed by a signed-out one";
}

TEST_F(GroupCreationPageModelTest, StepsButtonsAndTheCreatedGroupsChat) {
    page = std::make_unique<GroupCreationPageModel>(services());
    EXPECT_EQ(page->resultsMode(), QStringLiteral("message"));
    EXPECT_EQ(page->messageText(), QStringLiteral("Digite um número Trivalo ou pelo menos 2 caracteres do nome."));
    EXPECT_FALSE(page->canContinue());
    page->next();
    EXPECT_EQ(page->step(), 0) << "nobody chosen yet";

    // Two characters are the least the hint asks for, so this text starts a search and the hint
    // gives way.
    page->search(QStringLiteral("ru"));
    EXPECT_EQ(page->resultsMode(), QStringLiteral("searching"));
    // An empty answer has its own text, different from the hint shown before any search.
    answerSearch({});
    EXPECT_EQ(page->messageText(), QStringLiteral("Nenhum contacto encontrado."));
    page->search(QStringLiteral("rui"));
    answerSearch({person("rui", "rui teste", 42), person("ana", "Ágata")});
    ASSERT_EQ(page->optionRows().size(), 2u);
    EXPECT_EQ(page->optionRows()[0].numberText, QStringLiteral("#42"));
    // The initial is upper-cased from "rui teste", while Ágata below keeps its accent.
    EXPECT_EQ(page->optionRows()[0].initial, QStringLiteral("R"));
    EXPECT_EQ(page->optionRows()[1].initial, QString::fromUtf8("Á"));
    EXPECT_EQ(page->optionRows()[1].numberText, QString());

    page->toggle(QStringLiteral("rui"));
    EXPECT_TRUE(page->optionRows()[0].selected);
    EXPECT_EQ(page->chips()->count(), 1);
    // The user counts as a member: one chosen contact plus oneself gives 2.
    EXPECT_EQ(page->memberCountText(), QStringLiteral("2 de 256 membros (incluindo você)"));
    page->next();
    EXPECT_EQ(page->step(), 1);
    // The second step is the last, so the bar is full.
    EXPECT_DOUBLE_EQ(page->progress(), 1.0);
    EXPECT_EQ(page->participantsText(), QStringLiteral("2 participantes"));
    EXPECT_FALSE(page->canCreate());
    page->setName(QStringLiteral(" Amigos "));
    EXPECT_TRUE(page->canCreate());
    // The counter takes the name as typed, outer spaces included: 1 + 6 + 1 = 8.
    EXPECT_EQ(page->nameCounter(), QStringLiteral("8/100"));

    page->create();
    // The creation is still held, so the page stays in this state until the completer is answered
    // below.
    EXPECT_TRUE(page->creating());
    EXPECT_EQ(page->createText(), QStringLiteral("A criar grupo"));
    EXPECT_FALSE(page->canCreate());
    EXPECT_FALSE(page->canGoBack());
    page->back();
    EXPECT_EQ(page->step(), 1) << "no way back while the group is created";

    GroupConversationDetails group;
    group.id = QStringLiteral("g1");
    group.name = QStringLiteral("Amigos");
    group.memberCount = 2;
    // The answer alone changes nothing yet; the pump lets the waiting creation go on and open the
    // chat.
    creations.back().complete(group);
    clock.pump();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, QStringLiteral("g1"));
    EXPECT_EQ(opened[0].title, QStringLiteral("Amigos"));
    EXPECT_EQ(opened[0].type, ConversationType::group);

    // The creation is over and the page still stands on step 1, so the first back returns to step
    // 0 and the second leaves.
    page->back();
    page->back();
    EXPECT_EQ(page->step(), 0);
    EXPECT_EQ(left, 1) << "back on the first step leaves the page";
}

TEST_F(GroupCreationPageModelTest, AnAnswerAfterThePageClosedOpensNothing) {
    page = std::make_unique<GroupCreationPageModel>(services());
    // Chosen on the controller directly; the page learns of it through its subscription, which is
    // what lets next() move on.
    controller->toggle(person("rui", "Rui"));
    page->next();
    page->setName(QStringLiteral("Amigos"));
    page->create();
    // Closed while the creation is unanswered. The fixture still owns the controller, so its
    // disposed state can be read afterwards.
    page.reset();
    EXPECT_TRUE(controller->disposed()) << "closing the page disposes its controller";
    creations.back().complete(GroupConversationDetails{});
    clock.pump();
    EXPECT_TRUE(opened.empty());
}

// ---- the page on screen -------------------------------------------------------------------------

class GroupCreationPageUiTest : public GroupCreationPageFixture {
protected:
    // The bridge is shared and the services are registered before any page is loaded, since the
    // page's QML needs both as it is created. The fixture's own `page` stays empty in these tests.
    void SetUp() override {
        theme::ThemeBridge::setShared(&bridge);
        ::trivalo::testing::prepareQmlEngine(*engine);
        GroupCreationPageModel::setSharedServices(this, [this] { return services(); });
    }
    // The QML object goes first because its model uses the services. They are then withdrawn, the
    // base ends the held work and the controller, and the engine and the shared bridge go last.
    void TearDown() override {
        object.reset();
        GroupCreationPageModel::clearSharedServices(this);
        GroupCreationPageFixture::TearDown();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // Each mode has a layout of its own. The clock moves by twice the animation time, so that the
    // colours have settled before anything is drawn.
    void look(bool dark) {
        const auto layout = dark ? theme::TrivaloUiLayout::panoramaDark : theme::TrivaloUiLayout::graphiteCopper;
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge.setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // Starts over with a new controller, so choices made in one look don't reach the next. The old
    // page is destroyed before its controller is replaced. Returns null if the page could not be
    // created; otherwise the model belongs to the page and is gone after the next show().
    GroupCreationPageModel* show() {
        object.reset();
        controller = makeController();
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupCreationPage.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.create());
        auto* root = qobject_cast<QQuickItem*>(object.get());
        if (!root) return nullptr;
        window->resize(QSize(480, 760));
        // Sets only the visual parent; `object` remains the owner.
        root->setParentItem(window->contentItem());
        root->setSize(QSize(480, 760));
        settle();
        return qvariant_cast<GroupCreationPageModel*>(root->property("model"));
    }

    // Grabbing the window draws a frame at once, which brings layout up to date. The pumps around
    // it run what was queued before the drawing and what the drawing queued.
    void settle() {
        clock.pump();
        window->grabWindow();
        clock.pump();
    }
    // Past the steps' cross-fade, which Qt Quick's own animation timer runs.
    void crossFade() {
        settle();
        // The fake clock has no hold on that animation, so a real event loop runs for 260 ms.
        QEventLoop wait;
        QTimer::singleShot(260, &wait, &QEventLoop::quit);
        wait.exec();
        settle();
    }

    // Finds visible items only, so null means hidden as well as absent. The tests use this to tell
    // which step is on screen.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(window->contentItem(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // False for a missing item too, so a true answer also proves that the item is shown.
    bool enabled(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isEnabled();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*window, QStringLiteral("groups"), name); }

    theme::ThemeBridge bridge{clock};
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QObject> object;
};

// Runs the whole path four times, two languages by two modes, from the empty search to a failed
// creation.
TEST_F(GroupCreationPageUiTest, BothStepsInEveryLook) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        const auto say = [english](const char* pt, const char* en) { return QString::fromUtf8(english ? en : pt); };
        for (const bool dark : {false, true}) {
            look(dark);
            // Goes into each screenshot's name, as in group_creation_hint_pt_light, so the four
            // passes don't overwrite one another.
            const QString suffix = QStringLiteral("%1_%2").arg(english ? "en" : "pt", dark ? "dark" : "light");
            SCOPED_TRACE(suffix.toStdString());

            GroupCreationPageModel* model = show();
            ASSERT_TRUE(model);
            EXPECT_TRUE(item(QStringLiteral("group-participants-step")));
            EXPECT_FALSE(item(QStringLiteral("group-data-step")));
            EXPECT_EQ(textOf(QStringLiteral("group-creation-title")), say("Novo grupo", "New group"));
            EXPECT_EQ(textOf(QStringLiteral("group-member-count")),
                      say("1 de 256 membros (incluindo você)", "1 of 256 members (including you)"));
            EXPECT_EQ(textOf(QStringLiteral("group-search-message")),
                      say("Digite um número Trivalo ou pelo menos 2 caracteres do nome.",
                          "Enter a Trivalo number or at least two characters of a name."));
            EXPECT_FALSE(enabled(QStringLiteral("group-next")));
            shoot(QStringLiteral("group_creation_hint_") + suffix);

            model->search(QStringLiteral("an"));
            settle();
            EXPECT_TRUE(item(QStringLiteral("group-search-progress")));
            answerSearch({person("ana", "Ana Souza", 1021), person("andre", "André Lima"), person("antonio", "Antônio Reis", 77)});
            model->toggle(QStringLiteral("ana"));
            model->toggle(QStringLiteral("antonio"));
            settle();
            EXPECT_TRUE(item(QStringLiteral("participant-option-andre")));
            EXPECT_TRUE(item(QStringLiteral("selected-participant-ana")));
            EXPECT_TRUE(item(QStringLiteral("selected-participant-antonio")));
            EXPECT_TRUE(enabled(QStringLiteral("group-next")));
            EXPECT_EQ(textOf(QStringLiteral("group-next")), say("Continuar", "Continue"));
            shoot(QStringLiteral("group_creation_results_") + suffix);

            // Removing a chip takes the person back.
            QMetaObject::invokeMethod(item(QStringLiteral("remove-participant-antonio")), "clicked");
            settle();
            EXPECT_FALSE(item(QStringLiteral("selected-participant-antonio")));

            model->search(QStringLiteral("ana"));
            // Fails the newest search; the results of the one before must remain so that the
            // choice can go on.
            searches.back().completeError(
                std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
            settle();
            // The expected text is the same in both languages.
            EXPECT_EQ(textOf(QStringLiteral("group-creation-error")), defaultMessage(GroupConversationErrorKind::network))
                << "untranslated";
            EXPECT_TRUE(item(QStringLiteral("participant-option-ana"))) << "the previous results stay";
            shoot(QStringLiteral("group_creation_search_error_") + suffix);

            // Emits the button's signal directly, with no mouse event, so the handler runs
            // wherever the button lies.
            QMetaObject::invokeMethod(item(QStringLiteral("group-next")), "clicked");
            // While the steps fade into each other both can be visible, so the checks on which one
            // is shown wait for the end.
            crossFade();
            EXPECT_TRUE(item(QStringLiteral("group-data-step")));
            EXPECT_FALSE(item(QStringLiteral("group-participants-step")));
            EXPECT_TRUE(item(QStringLiteral("group-name-input"))->hasActiveFocus()) << "focused on arrival";
            EXPECT_EQ(textOf(QStringLiteral("group-participant-count")), say("2 participantes", "2 participants"));
            EXPECT_FALSE(enabled(QStringLiteral("group-create")));
            model->setName(QStringLiteral("Família Souza"));
            model->setDescription(QStringLiteral("Para combinar os almoços de domingo."));
            settle();
            EXPECT_TRUE(enabled(QStringLiteral("group-create")));
            EXPECT_EQ(textOf(QStringLiteral("group-create")), say("Criar grupo", "Create group"));
            // Left unanswered for now, which keeps the busy texts, the disabled buttons and the
            // progress on screen for the checks.
            QMetaObject::invokeMethod(item(QStringLiteral("group-create")), "clicked");
            settle();
            EXPECT_EQ(textOf(QStringLiteral("group-create")), say("A criar grupo", "Creating group"));
            EXPECT_FALSE(enabled(QStringLiteral("group-create")));
            EXPECT_FALSE(enabled(QStringLiteral("group-back")));
            EXPECT_TRUE(item(QStringLiteral("group-create-progress")));
            shoot(QStringLiteral("group_creation_creating_") + suffix);

            // A failed creation must give the form back with its contents, unlike a successful
            // one, which opens the chat.
            creations.back().completeError(
                std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::invalidInput)));
            settle();
            EXPECT_EQ(textOf(QStringLiteral("group-creation-error")),
                      defaultMessage(GroupConversationErrorKind::invalidInput));
            EXPECT_TRUE(enabled(QStringLiteral("group-create"))) << "the choices stay for another try";
            EXPECT_EQ(textOf(QStringLiteral("group-name-input")), QStringLiteral("Família Souza"));
            shoot(QStringLiteral("group_creation_error_") + suffix);
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
