/*
 * Drives the models behind the contact picker, the conversation's menu entry and the sync page
 * without QML, against a scripted api and a fake clock. A test opens a model, replies by hand to
 * the request it sent and pumps the clock, so that the reply is handled and a following request
 * can go out before the next check. The picker and menu fixtures end a session by flipping a flag
 * that their directory's predicate reads, while the opener fixture runs real session scopes and
 * changes the identity. Order matters: an index into the recorded calls is valid only after the
 * pump that sent the request.
 */
#include "features/contacts/presentation/contact_sync_page.h"
#include "features/contacts/presentation/conversation_contact_menu_item.h"
#include "features/contacts/presentation/privacy_contact_picker.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/contact_test_support.h"
#include "features/auth/auth_test_support.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using profile::phone_fakes::ScriptedApi;

Json person(const char* id, const char* name) { return {{"id", id}, {"name", name}}; }

// An absent next cursor is written as an explicit JSON null, which marks the last page. A string
// makes the picker ask again with that string as its cursor.
Json pageOf(std::vector<Json> people, std::optional<std::string> next) {
    Json items = Json::array();
    for (Json& each : people) items.push_back(std::move(each));
    return {{"items", items}, {"nextCursor", next ? Json(*next) : Json(nullptr)}};
}

QStringList ids(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* each : list) out.append(QString::fromLatin1(each));
    return out;
}

// Counts from zero, so range(500) runs from u0 to u499. The cap test relies on u0 being among
// these ids and on x1 and x2 not being.
QStringList range(int count, const char* prefix = "u") {
    QStringList out;
    for (int i = 0; i < count; ++i) out.append(QString::fromLatin1(prefix) + QString::number(i));
    return out;
}

class PickerTest : public ::testing::Test {
protected:
    // Fails the requests still waiting and pumps, so that their handlers run while the clock, the
    // api and the picker still exist. Members are destroyed only after this body has finished.
    ~PickerTest() override {
        api->failOutstanding();
        clock.pump();
    }

    // Builds a new picker, which replaces the one before it, and pumps so that its first request
    // is already recorded on return. It does not reset closed or result; a test that opens or
    // closes twice has to mind what the earlier close left there.
    void open(QStringList chosen = {}) {
        PickerSteps steps;
        // Reads the member at the moment of the call, so a test can reset or swap directory and
        // the picker meets the new value.
        steps.currentDirectory = [this] { return directory; };
        // Records that the picker closed apart from what it handed back. An empty result alone
        // could mean either a close with nothing or no close yet.
        steps.close = [this](std::optional<QStringList> result) {
            closed = true;
            this->result = std::move(result);
        };
        steps.messenger = &messenger;
        picker = std::make_unique<PrivacyContactPickerModel>(QStringLiteral("Excluir contatos"), std::move(chosen),
                                                              std::move(steps));
        picker->shown();
        clock.pump();
    }

    // The cursor of the request waiting last ("" for the first page).
    std::string lastAsked() const {
        const auto& query = api->calls.back()->request.queryParameters;
        if (!query) return "";
        for (const auto& [key, value] : *query) {
            if (key == QStringLiteral("after")) return value.toStdString();
        }
        return "";
    }

    // Replies to the newest request. The pump lets the picker take the page in and, when the page
    // carries a fresh cursor, send the next request, so a following answer() meets that one.
    void answer(const Json& page) {
        api->answer(api->calls.size() - 1, page);
        clock.pump();
    }

    void failLast(int status = 500) {
        // Needs at least one recorded call: with none, size() - 1 would wrap around to a huge
        // index.
        api->fail(api->calls.size() - 1,
                  network::ApiException(network::ApiErrorKind::server, QStringLiteral("down"), status));
        clock.pump();
    }

    // The names on screen, in order.
    QStringList shown() const {
        QStringList names;
        PickerFilter* rows = picker->contacts();
        for (int row = 0; row < rows->rowCount(); ++row) {
            // The name is read through its role number, so this offset has to move together with
            // the roles of the picker's list.
            names.append(rows->data(rows->index(row, 0), Qt::UserRole + 2).toString());
        }
        return names;
    }

    // The order of these members counts. The messenger is built on the clock and the directory on
    // the api, so both come after what they use, and the picker is destroyed before any of them.
    async::FakeClock clock;
    navigation::Messenger messenger{clock};
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    // The directory's predicate reads this on each call. Setting it to false ends the session
    // without telling the picker, which finds out at its next check.
    bool current = true;
    std::shared_ptr<ContactDirectory> directory = std::make_shared<ContactDirectory>(api, [this] { return current; });
    std::unique_ptr<PrivacyContactPickerModel> picker;
    bool closed = false;
    std::optional<QStringList> result;
};

// Pages follow the cursor to the end; a failing page keeps what came before and is asked again
// by the retry; a server that gives back a cursor it already gave stops the load as a failure
// instead of circling for ever.
TEST_F(PickerTest, LoadsPageByPageAndStopsOnAFailingOrRepeatingPage) {
    const Json ana = person("u1", "Ana"), bruno = person("u2", "Bruno"), carla = person("u3", "Carla");
    enum Step { ok, fail };
    // Take the case that repeats its own cursor: the first request has no cursor and gets Ana with
    // c1, the request for c1 gets Bruno with c1 again. The load stops there as failed, Bruno's
    // page is dropped as a whole, and the retry asks for c1 once more.
    const struct {
        const char* name;
        // Each answer in turn: a page, or a failure.
        std::vector<std::pair<Step, Json>> answers;
        std::vector<std::string> asked;
        QStringList names;
        bool failed;
        // The cursor a retry asks for, when it failed.
        std::string retryAsks;
    } cases[] = {
        {"three pages",
         {{ok, pageOf({ana}, "c1")}, {ok, pageOf({bruno}, "c2")}, {ok, pageOf({carla}, std::nullopt)}},
         {"", "c1", "c2"},
         ids({"Ana", "Bruno", "Carla"}),
         false,
         ""},
        {"third page fails",
         {{ok, pageOf({ana}, "c1")}, {ok, pageOf({bruno}, "c2")}, {fail, {}}},
         {"", "c1", "c2"},
         ids({"Ana", "Bruno"}),
         true,
         "c2"},
        {"a page repeats its own cursor",
         {{ok, pageOf({ana}, "c1")}, {ok, pageOf({bruno}, "c1")}},
         {"", "c1"},
         ids({"Ana"}),
         true,
         "c1"},
        {"a page hands back an earlier cursor",
         {{ok, pageOf({ana}, "c1")}, {ok, pageOf({bruno}, "c2")}, {ok, pageOf({carla}, "c1")}},
         {"", "c1", "c2"},
         ids({"Ana", "Bruno"}),
         true,
         "c2"},
        {"a contact met again keeps its place and takes the newer name",
         {{ok, pageOf({ana, bruno}, "c1")}, {ok, pageOf({carla, person("u1", "Ana Maria")}, std::nullopt)}},
         {"", "c1"},
         ids({"Ana Maria", "Bruno", "Carla"}),
         false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests of the previous case are settled before the list is emptied, so that none is
        // left waiting and the indexes start at zero again.
        api->failOutstanding();
        api->calls.clear();
        open();
        std::vector<std::string> asked;
        for (const auto& [step, page] : c.answers) {
            ASSERT_FALSE(api->calls.empty());
            asked.push_back(lastAsked());
            // Checked before each reply, so it also covers the time between two pages: the picker
            // must not look finished just because one page has arrived.
            EXPECT_TRUE(picker->loading());
            EXPECT_FALSE(picker->canApply());
            if (step == ok) {
                answer(page);
            } else {
                failLast();
            }
        }
        EXPECT_EQ(asked, c.asked);
        // The exact count catches a picker that goes on asking after the last page, or that
        // follows a repeated cursor.
        EXPECT_EQ(api->calls.size(), c.asked.size()) << "no request after the load ended";
        EXPECT_EQ(shown(), c.names);
        EXPECT_FALSE(picker->loading());
        EXPECT_EQ(picker->failed(), c.failed);
        EXPECT_EQ(picker->canApply(), !c.failed);
        if (!c.failed) continue;

        // The rows loaded so far stay selectable while the load is failed.
        picker->select(QStringLiteral("u1"), true);
        EXPECT_EQ(picker->selected(), ids({"u1"}));
        picker->retry();
        clock.pump();
        // One more call and no other: the retry resumes at the page that failed instead of loading
        // again from the start.
        ASSERT_EQ(api->calls.size(), c.asked.size() + 1);
        EXPECT_EQ(lastAsked(), c.retryAsks);
        EXPECT_TRUE(picker->loading());
        EXPECT_FALSE(picker->failed());
        // The reply to the retry is a last page with a new person, so the rows kept from before
        // must now be followed by this one and apply must open.
        answer(pageOf({person("u9", "Zé")}, std::nullopt));
        EXPECT_TRUE(picker->canApply());
        EXPECT_EQ(shown().last(), QStringLiteral("Zé"));
    }
}

// The cap refuses only new choices: given ids past it stay, and one freed place takes one more.
TEST_F(PickerTest, TheCapRefusesOnlyNewChoices) {
    // With 500 given, dropping u0 leaves 499, so x1 fits and the result has 500 ids again. With
    // 503 given, dropping u0 leaves 502, which is still past the cap; x1 is refused and 502 ids
    // come back.
    const struct {
        const char* name;
        int given;
    } cases[] = {{"exactly 500", 500}, {"more than 500", 503}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api->failOutstanding();
        api->calls.clear();
        // The message of the previous case would otherwise satisfy the check below without a new
        // refusal.
        messenger.clearAll();
        open(range(c.given));
        // Of the given ids only u0 is on this page. The others count towards the cap although no
        // row shows them.
        answer(pageOf({person("u0", "Ana"), person("x1", "Bruno"), person("x2", "Carla")}, std::nullopt));

        picker->select(QStringLiteral("x1"), true);
        EXPECT_EQ(messenger.text(), QStringLiteral("Escolha até 500 contatos."));
        EXPECT_FALSE(picker->isSelected(QStringLiteral("x1")));
        EXPECT_EQ(picker->selectedCount(), c.given);

        picker->select(QStringLiteral("u0"), false);
        picker->select(QStringLiteral("x1"), true);
        EXPECT_EQ(picker->isSelected(QStringLiteral("x1")), c.given == 500) << "a freed place only counts below the cap";

        picker->apply();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), c.given == 500 ? 500 : c.given - 1);
        EXPECT_FALSE(result->contains(QStringLiteral("u0")));
    }
}

TEST_F(PickerTest, FiltersByAnyPartOfTheNameInAnyCase) {
    open();
    answer(pageOf({person("u1", "Ana Souza"), person("u2", "JOANA"), person("u3", "Bruno"), person("u4", "Luana")},
                  std::nullopt));
    // Blanks around the typed text are ignored, so three spaces filter nothing and "  ANA " finds
    // what "ana" finds. A blank inside it counts: "a s" matches across the two words of "Ana
    // Souza" and nothing else.
    const struct {
        QString typed;
        QStringList names;
    } cases[] = {
        {"", ids({"Ana Souza", "JOANA", "Bruno", "Luana"})},
        {"   ", ids({"Ana Souza", "JOANA", "Bruno", "Luana"})},
        {"ana", ids({"Ana Souza", "JOANA", "Luana"})},
        {"  ANA ", ids({"Ana Souza", "JOANA", "Luana"})},
        {"a s", ids({"Ana Souza"})},
        {"uno", ids({"Bruno"})},
        {"zz", {}},
        {"b", ids({"Bruno"})},
    };
    for (const auto& c : cases) {
        picker->setQuery(c.typed);
        EXPECT_EQ(shown(), c.names) << "'" << c.typed.toStdString() << "'";
        EXPECT_EQ(picker->showsNoMatch(), c.names.isEmpty());
    }
}

// Apply hands back every chosen id in the order of choice, loaded or not; back hands back nothing,
// whatever changed.
TEST_F(PickerTest, ApplyReturnsTheChoiceAndBackReturnsNothing) {
    // The id "gone" is on no loaded page. The choice goes from gone, u2 to gone, u2, u1 when u1 is
    // ticked, and to gone, u1 when u2 is dropped.
    open(ids({"gone", "u2"}));
    answer(pageOf({person("u1", "Ana"), person("u2", "Bruno")}, std::nullopt));
    EXPECT_EQ(picker->selectedCount(), 2);
    picker->select(QStringLiteral("u1"), true);
    picker->select(QStringLiteral("u2"), false);
    picker->apply();
    EXPECT_EQ(result, std::optional<QStringList>(ids({"gone", "u1"})));

    // Both are reset by hand, so that what follows can only come from back(). The check of closed
    // is needed because an empty result would also be seen if back() did nothing.
    result.reset();
    closed = false;
    picker->clear();
    EXPECT_EQ(picker->selectedCount(), 0);
    picker->back();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result);
}

// Apply stays shut while a load runs or after one failed.
TEST_F(PickerTest, ApplyWaitsForAWholeLoad) {
    // The first request is left unanswered, so the first apply meets a running load. Failing that
    // request then puts the second apply in the failed state.
    open(ids({"u1"}));
    picker->apply();
    EXPECT_FALSE(closed);
    failLast();
    picker->apply();
    EXPECT_FALSE(closed);
}

// An answer that arrives after the session ended is never shown; the page then says so.
TEST_F(PickerTest, AnEndedSessionStopsTheLoad) {
    open();
    answer(pageOf({person("u1", "Ana")}, "c1"));
    // The session ends while the request for c1 is still waiting. Its answer is a good page, so
    // only the session check can keep Bruno off the list.
    current = false;
    answer(pageOf({person("u2", "Bruno")}, std::nullopt));
    EXPECT_EQ(shown(), ids({"Ana"}));
    EXPECT_TRUE(picker->sessionEnded());
    EXPECT_FALSE(picker->loading());

    // Another session's directory is not the one the page loaded from.
    current = true;
    // This directory's predicate is true for good. The picker must still call its session ended,
    // which shows that it holds on to the directory it began with and does not settle for any live
    // one.
    directory = std::make_shared<ContactDirectory>(api, [] { return true; });
    picker->sessionMayHaveChanged();
    EXPECT_TRUE(picker->sessionEnded());
}

TEST_F(PickerTest, WithoutASessionNothingIsAsked) {
    // With no directory the picker is handed a null pointer when it opens. It has to end up as
    // ended and not as loading, since no answer will ever come.
    directory.reset();
    open();
    EXPECT_TRUE(api->calls.empty());
    EXPECT_TRUE(picker->sessionEnded());
    EXPECT_FALSE(picker->loading());
}

class MenuItemTest : public ::testing::Test {
protected:
    ~MenuItemTest() override {
        api->failOutstanding();
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    bool current = true;
    std::shared_ptr<ContactDirectory> directory = std::make_shared<ContactDirectory>(api, [this] { return current; });
};

TEST_F(MenuItemTest, ShowsWhatTheServerAnswers) {
    using Answer = std::function<void(ScriptedApi&)>;
    // Builds the reply for a given status. The status is captured by value because the returned
    // function runs long after this call is over.
    const auto failWith = [](int status) {
        return [status](ScriptedApi& api) {
            api.fail(0, network::ApiException(network::ApiErrorKind::server, QStringLiteral("no"), status));
        };
    };
    const struct {
        const char* name;
        Answer answer;
        const char* face;
    } cases[] = {
        {"saved", [](ScriptedApi& api) { api.answer(0, {{"saved", true}}); }, "saved"},
        {"not saved", [](ScriptedApi& api) { api.answer(0, {{"saved", false}}); }, "add"},
        {"no such conversation", failWith(404), "hidden"},
        {"server failure", failWith(500), "retry"},
        {"network failure",
         [](ScriptedApi& api) {
             api.fail(0, network::ApiException(network::ApiErrorKind::network, QStringLiteral("offline")));
         },
         "retry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api->failOutstanding();
        api->calls.clear();
        // A new entry for each case, destroyed at the end of the loop body, so no face carries
        // over from one reply to the next.
        ConversationContactMenuItemModel item(QStringLiteral("c1"), directory);
        item.shown();
        clock.pump();
        ASSERT_EQ(api->calls.size(), 1u);
        EXPECT_EQ(api->calls[0]->request.path.toStdString(), "/api/v1/contacts/conversations/c1");
        EXPECT_EQ(item.face(), QStringLiteral("checking"));
        c.answer(*api);
        clock.pump();
        // The status decides between two faces: a 404 hides the entry because there is nothing to
        // save, while a 500 or a lost network offers another try.
        EXPECT_EQ(item.face().toStdString(), c.face);
    }
}

// The retry asks again and shows the question running at once; an earlier question that answers
// late speaks no more for the entry.
TEST_F(MenuItemTest, RetryAsksAgainAndOnlyTheLatestAnswerCounts) {
    ConversationContactMenuItemModel item(QStringLiteral("c1"), directory);
    item.shown();
    clock.pump();
    api->fail(0, network::ApiException(network::ApiErrorKind::network, QStringLiteral("offline")));
    clock.pump();
    ASSERT_EQ(item.face(), QStringLiteral("retry"));

    item.retry();
    // Checked before the pump: the face has to change inside retry() itself, not when the request
    // goes out.
    EXPECT_EQ(item.face(), QStringLiteral("checking"));
    clock.pump();
    // A second retry while the first is unanswered. Call 0 is the failed question, call 1 the
    // first retry and call 2 the second.
    item.retry();
    clock.pump();
    ASSERT_EQ(api->calls.size(), 3u);
    // The newest question is answered first and the older one after it, with the opposite reply.
    // If the late one counted, the face would end as "saved".
    api->answer(2, {{"saved", false}});
    clock.pump();
    api->answer(1, {{"saved", true}});
    clock.pump();
    EXPECT_EQ(item.face(), QStringLiteral("add"));
    EXPECT_TRUE(ConversationContactMenuItemModel::represents(QStringLiteral("save-conversation-contact")));
    EXPECT_FALSE(ConversationContactMenuItemModel::represents(QStringLiteral("save-contact")));
}

TEST_F(MenuItemTest, ShowsNothingOnceTheSessionEnded) {
    ConversationContactMenuItemModel item(QStringLiteral("c1"), directory);
    item.shown();
    clock.pump();
    api->answer(0, {{"saved", false}});
    clock.pump();
    ASSERT_EQ(item.face(), QStringLiteral("add"));
    current = false;
    // Flipping the flag notifies nobody, so the entry has to be told to look again. It then hides
    // although its last answer was "add".
    item.sessionMayHaveChanged();
    EXPECT_EQ(item.face(), QStringLiteral("hidden"));
}

// The openers over a real navigator and session scope: each session reads its own directory.
class OpenerTest : public ::testing::Test {
protected:
    // Overrides the directory per session and the session scope per process, then signs in as ana.
    // The home route goes in first, so an opened page lies on top of it and the depth returns to 1
    // when that page closes.
    OpenerTest() {
        std::vector<state::Override> perSession;
        // The directory is built from the guard of its own session, so it stops being current when
        // that session ends. The api is the fixture's, so requests of different sessions land in
        // one list.
        perSession.push_back(state::overrideWith(contactDirectoryProvider, [this](state::Ref& ref) {
            return std::make_shared<ContactDirectory>(api, ref.watch(auth::sessionGuardProvider).predicate());
        }));
        std::vector<state::Override> overrides;
        // The overrides are captured by copy, since the local vector is gone once the constructor
        // returns.
        overrides.push_back(state::overrideWith(auth::sessionScopeProvider, [perSession](state::Ref& ref) {
            return std::make_shared<auth::SessionScope>(ref.container(), perSession);
        }));
        process = std::make_unique<state::ProviderContainer>(std::move(overrides));
        process->read(auth::sessionScopeProvider)->follow(ana);
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
        clock.pump();
    }
    ~OpenerTest() override {
        api->failOutstanding();
        clock.pump();
        // The scope is closed last, after the waiting requests have been failed and handled with
        // the session's objects still in place.
        process->read(auth::sessionScopeProvider)->close();
    }

    // Finds the model that an opener passed to the route on top, under the argument "model". Gives
    // null when there is no route or when the model is of another type, so a test must check it
    // before use.
    template <class Model>
    Model* shownModel() const {
        const std::optional<navigation::Route> top = navigator.current();
        return top ? qobject_cast<Model*>(top->arguments().value(QStringLiteral("model")).template value<QObject*>())
                   : nullptr;
    }

    const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u1"), 1};
    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    std::unique_ptr<state::ProviderContainer> process;
    navigation::Navigator navigator;
    navigation::Messenger messenger{clock};
};

TEST_F(OpenerTest, ThePickerAnswersWithTheChoiceOrNothing) {
    for (const bool applies : {true, false}) {
        auto outcome = auth::testing::launch(
            pickPrivacyContacts(*process, navigator, &messenger, QStringLiteral("Compartilhar com"), ids({"u7"})));
        clock.pump();
        PrivacyContactPickerModel* picker = shownModel<PrivacyContactPickerModel>();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->title(), QStringLiteral("Compartilhar com"));
        // No QML page is mounted here, so the test makes the call that starts the load.
        picker->shown();
        clock.pump();
        // The list of calls is not cleared between the two rounds, so the newest call is answered
        // rather than call 0.
        api->answer(api->calls.size() - 1, pageOf({person("u2", "Ana")}, std::nullopt));
        clock.pump();
        picker->select(QStringLiteral("u2"), true);
        if (applies) {
            picker->apply();
        } else {
            picker->back();
        }
        clock.pump();
        EXPECT_EQ(navigator.depth(), 1);
        ASSERT_TRUE(outcome->succeeded());
        // Going back is a normal end of the opener: it succeeds and carries an empty optional, not
        // an error.
        EXPECT_EQ(*outcome->value, applies ? std::optional<QStringList>(ids({"u7", "u2"})) : std::nullopt);
    }
}

// Signing out, and signing in again, leaves the page on the directory of the session it began in.
TEST_F(OpenerTest, ThePickerSaysWhenItsSessionIsOver) {
    auto outcome = auth::testing::launch(
        pickPrivacyContacts(*process, navigator, &messenger, QStringLiteral("Excluir contatos"), {}));
    clock.pump();
    PrivacyContactPickerModel* picker = shownModel<PrivacyContactPickerModel>();
    ASSERT_TRUE(picker);
    picker->shown();
    clock.pump();
    api->answer(0, pageOf({person("u2", "Ana")}, std::nullopt));
    clock.pump();
    EXPECT_FALSE(picker->sessionEnded());
    // Nothing is pumped and the picker is not told by hand; the change of session has to reach it
    // through the opener's own wiring.
    process->read(auth::sessionScopeProvider)->follow(std::nullopt);
    EXPECT_TRUE(picker->sessionEnded());
    // The same user id with a different second value is another session, so signing in again must
    // not revive the page.
    process->read(auth::sessionScopeProvider)->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("u1"), 2});
    EXPECT_TRUE(picker->sessionEnded());
    picker->back();
    clock.pump();
    EXPECT_TRUE(outcome->succeeded());
}

TEST_F(OpenerTest, TheSyncPageAsksNothingAndHidesForAnotherSession) {
    auto outcome = auth::testing::launch(openContactSync(*process, navigator));
    clock.pump();
    ContactSyncPageModel* page = shownModel<ContactSyncPageModel>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->sessionMatches());
    // Here another user takes over directly, with no signed-out step between.
    process->read(auth::sessionScopeProvider)->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("u2"), 2});
    EXPECT_FALSE(page->sessionMatches());
    page->back();
    clock.pump();
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_TRUE(api->calls.empty());
}

TEST(ContactSyncPageTest, ShowsOnlyForTheSessionItOpenedIn) {
    const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u1"), 1};
    const auth::AuthenticatedSessionIdentity bruno{QStringLiteral("u2"), 2};
    std::optional<auth::AuthenticatedSessionIdentity> signedIn = ana;
    bool left = false;
    ContactSyncPageModel page([&] { return signedIn; }, [&] { left = true; });
    EXPECT_TRUE(page.sessionMatches());
    // The last case returns to the first identity and the page shows again. The match is worked
    // out anew on each notice and is not lost for good after a mismatch.
    const struct {
        std::optional<auth::AuthenticatedSessionIdentity> now;
        bool shows;
    } cases[] = {{std::nullopt, false}, {bruno, false}, {ana, true}};
    for (const auto& c : cases) {
        signedIn = c.now;
        page.sessionMayHaveChanged();
        EXPECT_EQ(page.sessionMatches(), c.shows);
    }
    // Nothing about a sync is ever set on this build.
    EXPECT_FALSE(page.state().busy);
    EXPECT_FALSE(page.state().done);
    EXPECT_TRUE(page.state().suggestions.isEmpty());
    page.back();
    EXPECT_TRUE(left);
}

}  // namespace
}  // namespace trivalo::contacts
