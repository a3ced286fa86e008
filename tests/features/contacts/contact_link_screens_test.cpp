/*
 * Checks the linked chat page, the host that opens links as pages, and the dialog that shows the
 * user's own link, all against a scripted server and a fake clock. A test acts, pumps the clock so
 * that queued work runs, then answers or fails the newest request and pumps again. Page changes
 * made by the host, and the dialog's closing on a session change, also need the frame callbacks to
 * be flushed. The session is changed in the middle of several tests to show that waiting links,
 * open pages and late answers do not carry over to the next user.
 */
#include "features/contacts/presentation/contact_link_host.h"
#include "features/contacts/presentation/linked_chat_model.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/channel_exceptions.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/application/contact_providers.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using profile::phone_fakes::ScriptedApi;

// The two tokens differ in their first four characters, "0123" and "abcd", which is how the host
// tests name a page on the stack.
const QString tokenA = QStringLiteral("0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");
const QString tokenB = QStringLiteral("abcdefabcdefabcdefabcdef.ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ");
// The port belongs to the origin: the same host with port 9000, or with none, counts as a
// different server in the cases below.
const QUrl origin(QStringLiteral("https://api.example.test:8443"));
// The two identities differ in both user and generation.
const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u1"), 1};
const auth::AuthenticatedSessionIdentity bia{QStringLiteral("u9"), 2};

QUrl appLink(const QString& token) { return QUrl(QStringLiteral("trivalo://contact/") + token); }

const Json peer = {{"id", "u2"}, {"name", "Caio"}};
// The contact is also one of the conversation's members, next to the reader "u1". Changing just
// the contact's id makes an answer that the page must refuse.
Json openAnswer(bool saved) {
    const Json chat = {{"id", "c1"},
                       {"title", "Caio"},
                       {"type", "direct"},
                       {"updatedAt", "2026-12-18T08:00:00.000Z"},
                       {"members", Json::array({{{"id", "u1"}, {"name", "Ana"}}, peer})}};
    return {{"conversation", chat}, {"contact", peer}, {"saved", saved}};
}

network::ApiException status(int code) {
    return network::ApiException(network::ApiErrorKind::server, QStringLiteral("status"), code);
}

// Collects every snack bar as it shows.
struct Snacks {
    // The connected lambda keeps a pointer to this object, so it must not move while the messenger
    // can still signal.
    explicit Snacks(navigation::Messenger& messenger) {
        QObject::connect(&messenger, &navigation::Messenger::currentChanged, [&messenger, this] {
            // A change that leaves nothing showing is not recorded. Hiding the bar at once keeps
            // the tests independent of how long a bar stays up.
            if (messenger.visible()) shown.push_back(messenger.text());
            messenger.hideCurrent();
        });
    }
    std::vector<QString> shown;
};

// ---- the linked chat --------------------------------------------------------------------------

// The chat screens as a linked chat drives them: every screen made, what it was told last, and
// whether it is still alive.
struct FakeChatScreens final : LinkedChatScreens {
    // Shared by the screen and the test, so what the screen was told can still be read after the
    // screen is gone.
    struct Shown {
        QString conversationId;
        std::function<void()> add;
        std::optional<bool> saved;
        std::function<void()> close;
        bool alive = true;
        QObject model;
    };
    struct Screen final : LinkedChatScreen {
        explicit Screen(std::shared_ptr<Shown> shown) : shown(std::move(shown)) {}
        // Destruction is the sign that the page has let go of its chat.
        ~Screen() override { shown->alive = false; }
        QUrl component() const override { return QUrl(QStringLiteral("qrc:/chat.qml")); }
        // Points into the shared record, so a test can compare this address with the page's chat.
        QObject* model() const override { return &shown->model; }
        // Each call replaces both values, so the record holds just the latest state and not a
        // history.
        void setContactState(std::function<void()> add, std::optional<bool> saved) override {
            shown->add = std::move(add);
            shown->saved = saved;
        }
        std::shared_ptr<Shown> shown;
    };
    // The caller owns the returned screen while the list keeps its record. The close callback is
    // stored so that a test can play the chat's back action.
    std::unique_ptr<LinkedChatScreen> open(const conversations::Conversation& conversation, LinkedChatPlace,
                                           std::function<void()> close) override {
        auto shown = std::make_shared<Shown>();
        shown->conversationId = conversation.id;
        shown->close = std::move(close);
        screens.push_back(shown);
        return std::make_unique<Screen>(shown);
    }
    // How the last screen's contact entry reads: "add", "adding", "saved" or "none".
    QString entry() const {
        // Needs at least one opened screen, since back() on an empty vector is undefined.
        const Shown& last = *screens.back();
        if (last.add) return QStringLiteral("add");
        // The callback is looked at first because "add" and "adding" can both carry saved = false:
        // with a callback it reads "add", without one "adding".
        if (!last.saved) return QStringLiteral("none");
        return *last.saved ? QStringLiteral("saved") : QStringLiteral("adding");
    }
    std::vector<std::shared_ptr<Shown>> screens;
};

class LinkedChatTest : public ::testing::Test {
protected:
    // Requests still open are failed and their continuations run here, while the members they use
    // are alive; members are destroyed after this body.
    ~LinkedChatTest() override {
        api->failOutstanding();
        clock.pump();
    }

    // Creating the model starts its request and the pump lets it reach the scripted server, so the
    // newest call is then this page's own.
    std::unique_ptr<LinkedChatModel> open() {
        auto model = std::make_unique<LinkedChatModel>(ana, tokenA, directory, life.guard(), &messenger, screens);
        clock.pump();
        return model;
    }
    // Addresses the newest call, so at least one must exist, and a test with two requests open
    // reaches just the later one.
    void answerLast(const Json& answer) {
        api->answer(api->calls.size() - 1, answer);
        clock.pump();
    }
    void failLast(const network::ApiException& failure) {
        api->fail(api->calls.size() - 1, failure);
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    auth::SessionLife life{ana};
    // The check reads the member at call time, so ending or replacing the life in a test changes
    // what this same directory sees.
    std::shared_ptr<ContactDirectory> directory =
        std::make_shared<ContactDirectory>(api, [this] { return life.isAlive(); });
    navigation::Messenger messenger{clock};
    Snacks snacks{messenger};
    std::shared_ptr<FakeChatScreens> screens = std::make_shared<FakeChatScreens>();
};

// 403 and 404 mean the link is gone for good; everything else may pass, so it offers a retry.
TEST_F(LinkedChatTest, OpeningFailuresTellAGoneLinkFromOneWorthRetrying) {
    // 401 sits with the passing failures, as does a well-formed answer about the wrong person.
    const struct {
        std::optional<int> status;  // none: an answer that is not a chat with the peer
        const char* face;
    } cases[] = {{403, "unavailable"}, {404, "unavailable"}, {500, "failed"}, {401, "failed"}, {std::nullopt, "failed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.value_or(0));
        auto model = open();
        EXPECT_EQ(model->face(), QStringLiteral("opening"));
        if (c.status) {
            failLast(status(*c.status));
        } else {
            Json stranger = openAnswer(false);
            // The members stay "u1" and "u2" while the contact becomes "u7", so the contact is no
            // longer in the conversation.
            stranger["contact"]["id"] = "u7";
            answerLast(stranger);
        }
        EXPECT_EQ(model->face(), QString::fromLatin1(c.face));
        // Only a failure worth retrying asks again.
        const std::size_t asked = api->calls.size();
        // Called in every case: after a 404 the call count must stay at asked, after a 500 it must
        // become asked + 1.
        model->retry();
        clock.pump();
        EXPECT_EQ(api->calls.size(), asked + (QString::fromLatin1(c.face) == QStringLiteral("failed") ? 1 : 0));
        if (api->calls.size() > asked) {
            EXPECT_EQ(model->face(), QStringLiteral("opening"));
            answerLast(openAnswer(false));
            EXPECT_EQ(model->face(), QStringLiteral("open"));
            EXPECT_EQ(model->conversationTitle(), QStringLiteral("Caio"));
        }
    }
}

TEST_F(LinkedChatTest, AddsThePeerOnceAndOnlyWhenNotSavedYet) {
    auto saved = open();
    answerLast(openAnswer(true));
    EXPECT_TRUE(saved->saved());
    EXPECT_FALSE(saved->canAdd());
    const std::size_t asked = api->calls.size();
    // An add on a saved contact must do nothing by itself, even when the caller has not looked at
    // canAdd().
    saved->add();
    clock.pump();
    EXPECT_EQ(api->calls.size(), asked);

    auto model = open();
    answerLast(openAnswer(false));
    EXPECT_EQ(api->calls.size(), asked + 1);
    EXPECT_TRUE(model->canAdd());
    EXPECT_FALSE(model->saved());

    // A failure, and an answer naming someone else, leave the action available.
    model->add();
    clock.pump();
    EXPECT_TRUE(model->adding());
    EXPECT_FALSE(model->canAdd());
    model->add();
    clock.pump();
    // Counted from asked: one call opened this page and one is the first add, so a second add
    // would make three.
    EXPECT_EQ(api->calls.size(), asked + 2) << "a second tap while adding sends nothing";
    // The add sends the link's token and no contact id. Comparing the serialized text also rules
    // out extra fields.
    EXPECT_EQ(api->calls.back()->request.body->dump(), Json({{"token", tokenA.toStdString()}}).dump());
    failLast(status(500));
    model->add();
    clock.pump();
    // A successful answer about "u7" is handled like a failed add: the page stays unsaved and the
    // same message shows.
    answerLast({{"contact", {{"id", "u7"}, {"name", "Outro"}}}});
    EXPECT_FALSE(model->adding());
    EXPECT_TRUE(model->canAdd());
    EXPECT_FALSE(model->saved());

    model->add();
    clock.pump();
    answerLast({{"contact", peer}});
    EXPECT_TRUE(model->saved());
    EXPECT_FALSE(model->canAdd());
    // One message for each finished add, in order: the 500, the wrong contact, then the success.
    // Opening the pages adds none.
    EXPECT_EQ(snacks.shown, (std::vector<QString>{QStringLiteral("Não foi possível adicionar o contato."),
                                                  QStringLiteral("Não foi possível adicionar o contato."),
                                                  QStringLiteral("Contato adicionado.")}));
}

// Once open the page is the chat of the returned conversation; its header menu's contact entry
// follows the add: offered, then "being added", then saved (or offered again after a failure).
TEST_F(LinkedChatTest, TheOpenPageIsTheChatWhoseMenuFollowsTheAdd) {
    auto model = open();
    // Failing the first request shows that the screen is made on a successful answer and not when
    // the page is created.
    failLast(status(500));
    EXPECT_TRUE(screens->screens.empty()) << "no chat before the conversation is known";
    EXPECT_EQ(model->chat(), nullptr);
    model->retry();
    clock.pump();
    answerLast(openAnswer(false));
    ASSERT_EQ(screens->screens.size(), 1u);
    EXPECT_EQ(screens->screens[0]->conversationId, QStringLiteral("c1"));
    EXPECT_EQ(model->chat(), &screens->screens[0]->model);
    EXPECT_EQ(model->chatComponent(), QUrl(QStringLiteral("qrc:/chat.qml")));

    const struct {
        const char* step;
        std::function<void()> act;
        const char* entry;
    } steps[] = {
        {"opened", [] {}, "add"},
        {"the menu's add", [&] { screens->screens[0]->add(); clock.pump(); }, "adding"},
        {"the add failed", [&] { failLast(status(500)); }, "add"},
        {"added", [&] { screens->screens[0]->add(); clock.pump(); answerLast({{"contact", peer}}); }, "saved"},
    };
    // The steps build on each other and cannot be reordered: the failure answers the request sent
    // by the step before it.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(screens->entry(), QString::fromLatin1(step.entry));
    }
    // The changes of the contact entry went to the existing screen; no new one was opened for
    // them.
    EXPECT_EQ(screens->screens.size(), 1u) << "one chat for the page's whole life";

    // entry() reads the last screen, so from here on it describes this second page.
    auto saved = open();
    answerLast(openAnswer(true));
    EXPECT_EQ(screens->entry(), QStringLiteral("saved"));

    // Another session's page shows nothing: its chat goes.
    saved->setSessionIdentity(bia);
    // The screen is already destroyed here; the flag can be read because the list still holds the
    // shared record.
    EXPECT_FALSE(screens->screens.back()->alive);
    EXPECT_EQ(saved->chat(), nullptr);
}

// The chat's back action leaves the page's own route, wherever it lies on the stack.
TEST_F(LinkedChatTest, LeavingTheChatClosesItsRoute) {
    navigation::Navigator navigator;
    const navigation::Route home(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml")));
    const navigation::Route buried(QStringLiteral("linked-chat"), QUrl(QStringLiteral("qrc:/linked.qml")));
    const navigation::Route other(QStringLiteral("other"), QUrl(QStringLiteral("qrc:/other.qml")));
    const navigation::Route onTop(QStringLiteral("linked-chat"), QUrl(QStringLiteral("qrc:/linked.qml")));
    navigator.push(home);
    navigator.push(buried);
    navigator.push(other);
    auto under = open();
    // The page learns its navigator and route here, before the answer creates the chat whose close
    // callback depends on them.
    under->setPlace({&navigator, buried});
    answerLast(openAnswer(false));
    screens->screens.back()->close();
    clock.pump();
    // The page on top stays. Popping the top route would have removed "other" and left the linked
    // chat behind.
    EXPECT_EQ(navigator.routes(), (std::vector<navigation::Route>{home, other}));

    navigator.push(onTop);
    // The same action with the page on top, where closing it leads back to the same two routes.
    auto top = open();
    top->setPlace({&navigator, onTop});
    answerLast(openAnswer(false));
    screens->screens.back()->close();
    clock.pump();
    EXPECT_EQ(navigator.routes(), (std::vector<navigation::Route>{home, other}));
}

TEST_F(LinkedChatTest, ASessionChangeHidesThePageAndDropsLateAnswers) {
    auto model = open();
    // The identity alone hides the page, and giving it back shows it again, still opening because
    // its request has no answer yet.
    model->setSessionIdentity(bia);
    EXPECT_EQ(model->face(), QStringLiteral("hidden"));
    model->setSessionIdentity(ana);
    // Here the life ends while the identity still matches, so the dropped answer is due to the
    // life alone.
    life.end();
    answerLast(openAnswer(false));
    EXPECT_EQ(model->face(), QStringLiteral("opening"));

    // The directory reads this member, so it accepts answers again for the second half.
    life = auth::SessionLife{ana};
    // Built without chat screens, since this half looks at just the saved flag and the messages.
    auto adding = std::make_unique<LinkedChatModel>(ana, tokenA, directory, life.guard(), &messenger);
    clock.pump();
    answerLast(openAnswer(false));
    adding->add();
    clock.pump();
    life.end();
    // The server did accept the add, but after the session's end the page neither marks it as
    // saved nor announces it.
    answerLast({{"contact", peer}});
    EXPECT_FALSE(adding->saved());
    EXPECT_TRUE(snacks.shown.empty());
}

// ---- the host ---------------------------------------------------------------------------------

class FakeSignIn final : public state::Controller<auth::AuthState> {
public:
    // Starts signed out, so a harness has no session until signIn() is called.
    FakeSignIn() : state::Controller<auth::AuthState>(auth::AuthState::signedOut()) {}
    void set(auth::AuthState state) { setState(std::move(state)); }
};
const state::ControllerProvider<FakeSignIn> fakeSignInProvider{[](state::Ref&) { return std::make_unique<FakeSignIn>(); },
                                                               {.name = QStringLiteral("fakeSignIn")}};

// The root's side of the host: the process scope with the links, the signed-in session and its
// directory over a scripted server, and the root navigator with its first page.
struct HostHarness {
    // Passing false turns the server's services off, which leaves the assistant's link as the one
    // that still opens.
    explicit HostHarness(bool useApi = true) {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test:8443/"));
        // These overrides apply inside each session's container. The directory here always counts
        // as alive, so dropping old links and pages is up to the host and its pages.
        std::vector<state::Override> session{state::overrideWith(contactDirectoryProvider, [this](state::Ref&) {
            return std::make_shared<ContactDirectory>(api, [] { return true; });
        })};
        process = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWithValue(config::useApiServicesProvider, useApi),
            state::overrideWithValue(contactLinksProvider, links.stream()),
            state::overrideWith(auth::sessionAuthStateProvider,
                                [](state::Ref& ref) { return ref.watch(fakeSignInProvider); }),
            state::overrideWith(auth::sessionScopeProvider,
                                [session](state::Ref& ref) {
                                    return std::make_shared<auth::SessionScope>(ref.container(), session);
                                }),
        });
        sessions = process->read(auth::sessionScopeProvider);
        // The first page stays at index 0 of the routes, which stack() relies on when it skips it.
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
        // The navigator is looked up through a callback, so a test can take it away and bring it
        // back while the host runs.
        host = std::make_unique<ContactLinkHost>(*process, [this] { return navigatorPresent ? &navigator : nullptr; },
                                                 &messenger);
        clock.pump();
    }
    // Open requests finish while the host still exists, then the host goes before the session
    // scope it works with, and the last pump runs what closing has queued.
    ~HostHarness() {
        api->failOutstanding();
        clock.pump();
        host.reset();
        sessions->close();
        clock.pump();
    }

    // The scope moves first and the sign-in state second, so a listener to the state finds the
    // matching session container. No identity means signing out.
    void signIn(const std::optional<auth::AuthenticatedSessionIdentity>& who) {
        sessions->follow(who);
        process->read(fakeSignInProvider.controller)
            .set(who ? auth::AuthState::signedIn(who->userId, who->generation) : auth::AuthState::signedOut());
        clock.pump();
    }
    void send(const QString& link) {
        // Strict parsing turns malformed text into an invalid URL instead of correcting it.
        links.add(QUrl(link, QUrl::StrictMode));
        clock.pump();
    }
    void frame() {
        // Flushes the frame callbacks first, then pumps, so requests started by a page opened in
        // that frame go out too.
        async::flushFrameCallbacks();
        clock.pump();
    }
    // The names of the routes above the first page, with the token of each linked chat.
    std::vector<QString> stack() const {
        std::vector<QString> names;
        const std::vector<navigation::Route> routes = navigator.routes();
        // Starts at 1 to skip the first page. A linked chat for tokenA is listed as "0123",
        // another page by its route name.
        for (std::size_t i = 1; i < routes.size(); ++i) {
            LinkedChatModel* chat = host->linkedChatOf(routes[i]);
            names.push_back(chat ? chat->token().left(4) : routes[i].name());
        }
        return names;
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    async::StreamController<QUrl> links;
    std::unique_ptr<state::ProviderContainer> process;
    std::shared_ptr<auth::SessionScope> sessions;
    navigation::Navigator navigator;
    bool navigatorPresent = true;
    navigation::Messenger messenger{clock};
    std::unique_ptr<ContactLinkHost> host;
};

// The short names that stack() gives to the two tokens' pages.
const QString a = tokenA.left(4);
const QString b = tokenB.left(4);
using Stack = std::vector<QString>;

TEST(ContactLinkHostTest, OpensOnlyAfterAFrameAndOnlyTheLastOfABurst) {
    HostHarness h;
    h.signIn(ana);
    // Both links arrive before a frame, so the second takes the place of the first. The single
    // request checked below shows that no page was made for the first.
    h.send(appLink(tokenA).toString());
    h.send(QStringLiteral("https://api.example.test:8443/c/") + tokenB);
    EXPECT_EQ(h.stack(), Stack{});
    h.frame();
    EXPECT_EQ(h.stack(), Stack{b});
    EXPECT_FALSE(h.host->hasPending());
    // Its chat asked the server with the link's token.
    ASSERT_EQ(h.api->calls.size(), 1u);
    EXPECT_EQ(h.api->calls[0]->request.body->dump(), Json({{"token", tokenB.toStdString()}}).dump());
}

TEST(ContactLinkHostTest, TheSameLinkOnTopStaysAnotherReplacesTheOldPage) {
    HostHarness h;
    h.signIn(ana);
    h.send(appLink(tokenA).toString());
    h.frame();
    // Copied so that later checks can tell this very page from a new page for the same link.
    const navigation::Route first = *h.host->pushedRoute();

    h.send(appLink(tokenA).toString());
    h.frame();
    EXPECT_EQ(h.stack(), Stack{a});
    EXPECT_EQ(*h.host->pushedRoute(), first);

    // Under another page the same link comes to the top again, as a new page.
    h.navigator.push(navigation::Route(QStringLiteral("other"), QUrl(QStringLiteral("qrc:/other.qml"))));
    h.send(appLink(tokenA).toString());
    h.frame();
    // The buried page is gone as well: a link has one page at a time, so the stack is not "0123",
    // "other", "0123".
    EXPECT_EQ(h.stack(), (Stack{QStringLiteral("other"), a}));
    EXPECT_FALSE(*h.host->pushedRoute() == first);

    h.send(appLink(tokenB).toString());
    h.frame();
    EXPECT_EQ(h.stack(), (Stack{QStringLiteral("other"), b}));

    // Once its page has closed, the same link opens it again.
    h.navigator.pop();
    // The host takes note of the closed page during the pump. Without that, the same link would
    // still seem to be open.
    h.clock.pump();
    EXPECT_FALSE(h.host->pushedRoute().has_value());
    h.send(appLink(tokenB).toString());
    h.frame();
    EXPECT_EQ(h.stack(), (Stack{QStringLiteral("other"), b}));
}

TEST(ContactLinkHostTest, ALinkWaitsForTheSessionAndTheNavigatorButNotPastASignOut) {
    HostHarness h;
    h.send(appLink(tokenA).toString());
    h.frame();
    h.frame();
    EXPECT_EQ(h.stack(), Stack{});
    EXPECT_TRUE(h.host->hasPending());
    // The link now has a session but nowhere to go, so it has to stay pending through more than
    // one frame.
    h.navigatorPresent = false;
    h.signIn(ana);
    h.frame();
    h.frame();
    EXPECT_TRUE(h.host->hasPending());
    // No second link is sent; the pending one opens in the next frame.
    h.navigatorPresent = true;
    h.frame();
    EXPECT_EQ(h.stack(), Stack{a});

    // Signed out before the frame: the link is dropped, and the open page goes after the frame.
    LinkedChatModel* chat = h.host->linkedChatOf(*h.host->pushedRoute());
    // No frame follows, so this link is still pending when the sign-out comes.
    h.send(appLink(tokenB).toString());
    h.signIn(std::nullopt);
    EXPECT_FALSE(h.host->hasPending());
    // The content disappears at once while the route stays until the frame, which is why the chat
    // pointer can still be used here.
    EXPECT_EQ(chat->face(), QStringLiteral("hidden"));
    EXPECT_EQ(h.stack(), Stack{a});
    h.frame();
    EXPECT_EQ(h.stack(), Stack{});
    // The next user gets neither the dropped link nor the page that was open before.
    h.signIn(bia);
    h.frame();
    EXPECT_EQ(h.stack(), Stack{});
}

// The assistant's link is one exact text and needs no server; contact links need the server's
// services and must be this server's.
TEST(ContactLinkHostTest, AcceptsTheAssistantExactlyAndOnlyThisServersContactLinks) {
    // The https case without a port means 443 and not 8443, so it names another origin. The
    // assistant's link fails with as little as a trailing slash.
    const struct {
        QString link;
        bool useApi;
        Stack opened;
    } cases[] = {
        {QStringLiteral("trivalo://assistant"), true, {QStringLiteral("assistant")}},
        {QStringLiteral("trivalo://assistant"), false, {QStringLiteral("assistant")}},
        {QStringLiteral("trivalo://assistant/"), true, {}},
        {QStringLiteral("trivalo://assistant/chat"), true, {}},
        {QStringLiteral("trivalo://assistant?x=1"), true, {}},
        {appLink(tokenA).toString(), true, {a}},
        {appLink(tokenA).toString(), false, {}},
        {QStringLiteral("https://api.example.test:8443/c/") + tokenA, true, {a}},
        {QStringLiteral("https://api.example.test/c/") + tokenA, true, {}},
        {QStringLiteral("https://elsewhere.test:8443/c/") + tokenA, true, {}},
        {QStringLiteral("trivalo://contact/not-a-token"), true, {}},
        {QString(), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString() + (c.useApi ? " with the server" : " alone"));
        // A fresh harness for each case, so a page opened by one cannot appear in the next.
        HostHarness h(c.useApi);
        h.signIn(ana);
        h.send(c.link);
        h.frame();
        EXPECT_EQ(h.stack(), c.opened);
    }
}

// ---- the own link's dialog --------------------------------------------------------------------

class MyContactLinkTest : public ::testing::Test {
protected:
    ~MyContactLinkTest() override {
        api->failOutstanding();
        clock.pump();
    }
    std::unique_ptr<MyContactLinkDialogModel> make() {
        // The steps read the fixture's members when they are called, so a test can change the
        // identity or the clipboard after the dialog is made.
        MyContactLinkSteps steps;
        steps.sessionIdentity = [this] { return identity; };
        steps.directory = [this] { return directory; };
        steps.linkOrigin = origin;
        steps.copyText = [this](const QString& text) {
            // Throws before recording, so a refused copy leaves no trace in the copied list.
            if (clipboardRefuses) throw platform::PlatformException(QStringLiteral("clipboard"), QStringLiteral("busy"));
            copied.push_back(text);
        };
        return std::make_unique<MyContactLinkDialogModel>(std::move(steps), &messenger);
    }
    // Starts `show` and answers its request with `url`.
    std::shared_ptr<bool> showWith(MyContactLinkDialogModel& dialog, const QString& url) {
        // Shared with the continuation, which may run long after this helper returns. It turns
        // true when show() finishes, which for a shown link is when the dialog closes.
        auto done = std::make_shared<bool>(false);
        async::toFuture(dialog.show()).then([done] { *done = true; }, [](std::exception_ptr) {});
        clock.pump();
        api->answer(api->calls.size() - 1, {{"url", url.toStdString()}});
        clock.pump();
        return done;
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    std::shared_ptr<ContactDirectory> directory = std::make_shared<ContactDirectory>(api, [] { return true; });
    std::optional<auth::AuthenticatedSessionIdentity> identity = ana;
    navigation::Messenger messenger{clock};
    Snacks snacks{messenger};
    bool clipboardRefuses = false;
    std::vector<QString> copied;
};

TEST_F(MyContactLinkTest, ShowsOnlyThisServersLinkAskingAfreshEachTime) {
    // Each refused link differs from the origin in one part: the scheme, the port, then the host.
    const struct {
        QString url;
        bool shows;
    } cases[] = {
        {appLink(tokenA).toString(), true},
        {QStringLiteral("https://api.example.test:8443/c/") + tokenA, true},
        {QStringLiteral("http://api.example.test:8443/c/") + tokenA, false},
        {QStringLiteral("https://api.example.test:9000/c/") + tokenA, false},
        {QStringLiteral("https://other.test:8443/c/") + tokenA, false},
    };
    auto dialog = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        snacks.shown.clear();
        const std::size_t asked = api->calls.size();
        auto done = showWith(*dialog, c.url);
        // One more request per round shows that the dialog does not reuse the link from an earlier
        // showing.
        EXPECT_EQ(api->calls.size(), asked + 1);
        EXPECT_EQ(dialog->isOpen(), c.shows);
        // A shown link keeps show() waiting, while a refused one ends it at once with a message.
        EXPECT_EQ(*done, !c.shows);
        EXPECT_EQ(snacks.shown, c.shows ? std::vector<QString>{}
                                        : std::vector<QString>{QStringLiteral("Não foi possível obter o link. Tente novamente.")});
        if (c.shows) {
            EXPECT_EQ(dialog->link(), c.url);
            dialog->close();
            clock.pump();
            EXPECT_TRUE(*done);
        }
    }
    // Nobody signed in: nothing asked, nothing shown.
    identity.reset();
    const std::size_t asked = api->calls.size();
    // Started directly, because showWith() would answer a request and here none may be sent.
    async::toFuture(dialog->show()).then([] {}, [](std::exception_ptr) {});
    clock.pump();
    EXPECT_EQ(api->calls.size(), asked);
}

TEST_F(MyContactLinkTest, CopyClosesUnlessTheClipboardRefuses) {
    auto dialog = make();
    auto done = showWith(*dialog, appLink(tokenA).toString());
    clipboardRefuses = true;
    // A refusal is handled inside copy(): it shows a message and keeps the dialog open, so the
    // user can try again.
    dialog->copy();
    EXPECT_TRUE(dialog->isOpen());
    clipboardRefuses = false;
    dialog->copy();
    clock.pump();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(*done);
    // One entry for two attempts, since just the second reached the clipboard.
    EXPECT_EQ(copied, std::vector<QString>{appLink(tokenA).toString()});
    EXPECT_EQ(snacks.shown, (std::vector<QString>{QStringLiteral("Não foi possível copiar o link."),
                                                  QStringLiteral("Link copiado.")}));
}

TEST_F(MyContactLinkTest, ASessionChangeEmptiesTheDialogAndClosesItAfterTheFrame) {
    auto dialog = make();
    auto done = showWith(*dialog, appLink(tokenA).toString());
    // The identity changes before the dialog is told, so the new user is already in place when it
    // reacts.
    identity = bia;
    dialog->sessionChanged();
    EXPECT_FALSE(dialog->showsContent());
    // The dialog is still open here but has no content, so a tap in this gap must not copy the
    // previous user's link.
    dialog->copy();
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(dialog->isOpen());
    // Closing waits for the frame callbacks, and show() finishes with it.
    async::flushFrameCallbacks();
    clock.pump();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(*done);

    // An answer that arrives after the change opens nothing and says nothing.
    identity = ana;
    async::toFuture(dialog->show()).then([] {}, [](std::exception_ptr) {});
    clock.pump();
    // sessionChanged() is not called this time, so the dialog has to notice the new identity by
    // itself when the answer arrives.
    identity = bia;
    api->answer(api->calls.size() - 1, {{"url", appLink(tokenA).toString().toStdString()}});
    clock.pump();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(snacks.shown.empty());
}

}  // namespace
}  // namespace trivalo::contacts
