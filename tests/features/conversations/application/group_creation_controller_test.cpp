/*
 * Checks the controller behind group creation: searching for people, choosing them, naming the
 * group and submitting. Most tests build it over held searches and creations, which they settle in
 * an order of their choosing, pumping the fake clock after each start and answer. A submit may
 * still be open when the test looks, so a helper coroutine records its outcome. The last tests go
 * through provider containers instead, over a real conversation list whose repository answers at
 * once, and look at what the list keeps and how long a controller lives.
 */
#include "features/conversations/application/group_creation_controller.h"

#include "held_group_repository.h"

#include "features/conversations/application/group_creation_test_support.h"

#include "core/async/completer.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"
#include "features/conversations/data/group_conversation_repository.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace trivalo::conversations {
namespace {

// An empty name, left out or passed on purpose, is replaced by the id.
Contact contact(const QString& id, const QString& name = {}) {
    Contact value;
    value.id = id;
    value.name = name.isEmpty() ? id : name;
    return value;
}

// Keeps the order, so comparing the result checks the order as well as the choice.
QStringList idsOf(const QList<Contact>& contacts) {
    QStringList ids;
    for (const Contact& one : contacts) ids << one.id;
    return ids;
}

// What a submit answered, once it has.
struct Submitted {
    // Needed beside details: an empty details can mean a submit that was refused, failed or is
    // still running, and only this flag sets the last apart.
    bool done = false;
    std::optional<GroupConversationDetails> details;
};

// Owns the task for as long as it waits, and writes through a bare pointer when it is over, so the
// target has to live until then. done is set last: once it is true, details is final.
QCoro::Task<void> keep(QCoro::Task<std::optional<GroupConversationDetails>> task, Submitted* into) {
    into->details = co_await std::move(task);
    into->done = true;
}

class GroupCreationTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    testing::HeldGroupCreation held;
    // These references are short names for the queues inside held, so they have to stay declared
    // below it.
    QStringList& searched = held.searched;
    std::deque<async::Completer<QList<Contact>>>& searches = held.searches;
    std::vector<CreateGroupRequest>& requests = held.requests;
    std::deque<async::Completer<GroupConversationDetails>>& creations = held.creations;
    // make() uses held and life during construction, so both must stay declared above this.
    std::unique_ptr<GroupCreationController> controller = make();

    // The guard is taken at the moment of the call, so a test that wants a new session has to
    // replace life before it calls this.
    std::unique_ptr<GroupCreationController> make() { return held.make(life.guard()); }
    const GroupCreationState& state() const { return controller->state(); }
    // The dropped task does not stop the search, which stays open until the test answers it.
    void search(const QString& text) {
        QCoro::Task<void> running = controller->search(text);
        clock.pump();
    }
    // The index counts only searches that were really started. After "an", "ana", "ru" and "r",
    // the answer for "ru" is index 2, and "r" has no index.
    void answerSearch(std::size_t index, QList<Contact> found) {
        searches.at(index).complete(std::move(found));
        clock.pump();
    }
    // Chosen participants and a valid name: ready to submit.
    void prepare(QStringList ids, const QString& name = QStringLiteral("Amigos")) {
        // toggle() also takes out a contact that is already chosen, so each id should be given
        // once and be new to the controller.
        for (const QString& id : ids) controller->toggle(contact(id));
        controller->setName(name);
    }
    // Held by the fixture: a creation left waiting still writes its answer there at the end.
    std::shared_ptr<Submitted> submitHeld() {
        auto submitted = std::make_shared<Submitted>();
        // The returned task is dropped and the coroutine runs on, possibly past the end of this
        // function.
        keep(controller->submit(), submitted.get());
        clock.pump();
        _kept.push_back(submitted);
        return submitted;
    }
    // The controller goes first, so the failures that follow find no live state to change. The
    // pump then lets the open submits finish, while _kept still holds the objects they write to.
    void TearDown() override {
        controller.reset();
        held.failUnanswered();
        clock.pump();
    }

private:
    std::vector<std::shared_ptr<Submitted>> _kept;
};

TEST_F(GroupCreationTest, SearchesTwoCharactersOrOneDigitFromOneToNine) {
    struct Case {
        QString text;
        QString asked;  // empty: no search
    };
    // The length counts after trimming: " 9 " asks for "9", and "  an a " keeps its inner space. A
    // single character is enough only from 1 to 9, which leaves out "a" and "0", while "#1" passes
    // with its two characters.
    const std::vector<Case> cases = {
        {"a", ""}, {"0", ""}, {" ", ""}, {"5", "5"}, {" 9 ", "9"}, {"ab", "ab"}, {"  an a ", "an a"}, {"#1", "#1"},
    };
    for (const Case& c : cases) {
        // Only the record is emptied. The searches stay unanswered, which is why searching is
        // still true when it is checked.
        searched.clear();
        search(c.text);
        EXPECT_EQ(searched, c.asked.isEmpty() ? QStringList() : QStringList{c.asked}) << c.text.toStdString();
        EXPECT_EQ(state().searching, !c.asked.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(state().query, c.text) << "kept as typed";
    }
}

TEST_F(GroupCreationTest, AnUnsearchableTextEmptiesTheResultsWhileASearchableOneKeepsThemUntilItsAnswer) {
    search("an");
    answerSearch(0, {contact("ana"), contact("andre")});
    search("ana");
    EXPECT_EQ(idsOf(state().results), QStringList({"ana", "andre"})) << "kept while the search runs";
    answerSearch(1, {contact("ana")});
    EXPECT_EQ(idsOf(state().results), QStringList({"ana"}));
    // No search starts for a single letter, so no answer would come to replace the old results;
    // they have to go at once.
    search("a");
    EXPECT_TRUE(state().results.isEmpty());
    EXPECT_FALSE(state().searching);
}

TEST_F(GroupCreationTest, OnlyTheNewestSearchPublishes) {
    search("an");
    search("ana");
    answerSearch(0, {contact("andre")});
    EXPECT_TRUE(state().searching) << "the older answer is dropped";
    EXPECT_TRUE(state().results.isEmpty());
    answerSearch(1, {contact("ana")});
    EXPECT_EQ(idsOf(state().results), QStringList({"ana"}));
    EXPECT_FALSE(state().searching);

    search("ru");
    search("r");  // superseded by a text that does not search at all
    // Index 2 is the search for "ru". It was overtaken although "r" started no search of its own,
    // so its answer must not fill the list.
    answerSearch(2, {contact("rui")});
    EXPECT_TRUE(state().results.isEmpty());
}

TEST_F(GroupCreationTest, ResultsLeaveOutTheUserAndTheChosenInTheServersOrder) {
    controller->toggle(contact("bia"));
    search("ab");
    // "me" is the signed-in user and bia is already chosen. What remains is caio before abel, as
    // answered and not sorted.
    answerSearch(0, {contact("caio"), contact("me"), contact("bia"), contact("abel")});
    EXPECT_EQ(idsOf(state().results), QStringList({"caio", "abel"}));
}

TEST_F(GroupCreationTest, AFailedSearchShowsItsTextAndKeepsThePreviousResults) {
    struct Case {
        std::exception_ptr failure;
        QString text;
    };
    // A GroupConversationException shows the message of its kind. Any other exception shows the
    // general text, so the word "socket" does not reach the user.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::rateLimited)),
         defaultMessage(GroupConversationErrorKind::rateLimited)},
        {std::make_exception_ptr(std::runtime_error("socket")), group_creation_texts::kFailed},
    };
    // Gives the failing searches below a result to keep.
    search("an");
    answerSearch(0, {contact("ana")});
    for (const Case& c : cases) {
        search("ana");
        // The newest search is the one this round has just started.
        searches.back().completeError(c.failure);
        clock.pump();
        EXPECT_EQ(state().error, c.text);
        EXPECT_FALSE(state().searching);
        EXPECT_EQ(idsOf(state().results), QStringList({"ana"}));
    }
    // Left unanswered, so the error is seen to go when the search starts.
    search("anab");
    EXPECT_FALSE(state().error) << "a new search clears the error";
}

TEST_F(GroupCreationTest, ChoosesAtMost255OthersAndNeverTheUser) {
    // Chooses the ids "0" to "254". The limit comes from the constant, while the check below
    // states 255 outright, so a change of the constant is noticed.
    for (int i = 0; i < GroupCreationState::maxSelected; ++i) controller->toggle(contact(QString::number(i)));
    ASSERT_EQ(state().selected.size(), 255);
    controller->toggle(contact("one-too-many"));
    EXPECT_EQ(state().selected.size(), 255);
    EXPECT_FALSE(state().isSelected("one-too-many"));
    // Takes out "7" and leaves 254, so the contact refused before now fits and brings the count
    // back to 255.
    controller->toggle(contact("7"));
    controller->toggle(contact("one-too-many"));
    EXPECT_EQ(state().selected.size(), 255);
    EXPECT_EQ(state().selected.last().id, QStringLiteral("one-too-many")) << "appended in the order chosen";
    EXPECT_FALSE(state().isSelected("7"));

    // A fresh controller, because the full one would refuse any newcomer, and that would prove
    // nothing about the user.
    auto fresh = make();
    fresh->toggle(contact("me"));
    EXPECT_TRUE(fresh->state().selected.isEmpty());
}

TEST_F(GroupCreationTest, CanSubmitByTrimmedLengthsInUtf16Units) {
    const QString pad = QStringLiteral("  ");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    struct Case {
        QString name;
        QString description;
        bool selected;
        bool expected;
    };
    // The limits are 100 units for the name and 500 for the description, both after trimming, so
    // the four padding spaces do not count. Fifty emoji of two units each make exactly 100, and
    // one more "x" makes 101. In the last row the texts are fine and only the participant is
    // missing.
    const std::vector<Case> cases = {
        {pad + QString(100, 'n') + pad, "", true, true},
        {QString(101, 'n'), "", true, false},
        {emoji.repeated(50), "", true, true},
        {emoji.repeated(50) + "x", "", true, false},
        {"   ", "", true, false},
        {"", "", true, false},
        {"Amigos", pad + QString(500, 'd') + pad, true, true},
        {"Amigos", QString(501, 'd'), true, false},
        {"Amigos", "", false, false},
    };
    for (const Case& c : cases) {
        // A bare state without a controller: canSubmit() is worked out from the state's own
        // fields.
        GroupCreationState value;
        value.name = c.name;
        value.description = c.description;
        if (c.selected) value.selected = {contact("ana")};
        EXPECT_EQ(value.canSubmit(), c.expected) << c.name.size() << " / " << c.description.size();
        // Overrides all the rest, so the rows that could be submitted a moment ago must now be
        // refused too.
        value.submitting = true;
        EXPECT_FALSE(value.canSubmit());
    }
}

TEST_F(GroupCreationTest, ARefusedSubmitSaysWhatIsMissingAndSendsNothing) {
    struct Case {
        QStringList ids;
        QString name;
        QString error;
    };
    // The second row lacks both a participant and a name, and the missing participant is the one
    // reported.
    const std::vector<Case> cases = {
        {{}, "Amigos", group_creation_texts::kChooseParticipant},
        {{}, "", group_creation_texts::kChooseParticipant},
        {{"ana"}, "   ", group_creation_texts::kReviewNameAndDescription},
        {{"ana"}, QString(101, 'n'), group_creation_texts::kReviewNameAndDescription},
    };
    for (const Case& c : cases) {
        // A new controller for each row, or the participants chosen in the row before would still
        // be there.
        controller = make();
        prepare(c.ids, c.name);
        const auto submitted = submitHeld();
        // Nothing was sent that could be answered, so a refused submit has to end by itself.
        EXPECT_TRUE(submitted->done);
        EXPECT_FALSE(submitted->details);
        EXPECT_EQ(state().error, c.error);
        EXPECT_FALSE(state().submitting);
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(GroupCreationTest, TheRequestCarriesTrimmedTextsAndTheChosenInOrder) {
    struct Case {
        QString description;
        std::optional<QString> sent;
    };
    // A description that is blank after trimming is sent as nullopt, and its key is then left out
    // of the JSON altogether. Otherwise only the ends are trimmed.
    const std::vector<Case> cases = {{"", std::nullopt}, {"   ", std::nullopt}, {"  Só nós \n", "Só nós"}};
    for (const Case& c : cases) {
        controller = make();
        prepare({"caio", "ana"}, "  Amigos ");
        controller->setDescription(c.description);
        // Not answered in this test: the next round replaces the controller with its submit still
        // open, and TearDown settles what is left.
        submitHeld();
        ASSERT_FALSE(requests.empty());
        const CreateGroupRequest& sent = requests.back();
        EXPECT_EQ(sent.name, QStringLiteral("Amigos"));
        EXPECT_EQ(sent.description, c.sent);
        EXPECT_EQ(sent.toJson().contains("description"), c.sent.has_value());
        // caio was chosen before ana and has to stay first.
        EXPECT_EQ(sent.memberUserIds, QStringList({"caio", "ana"}));
    }
}

TEST_F(GroupCreationTest, NothingChangesWhileTheGroupIsBeingCreated) {
    prepare({"ana", "bia"});
    const auto first = submitHeld();
    ASSERT_TRUE(state().submitting);
    // A copy, since state() returns a reference, and comparing that with itself later would prove
    // nothing.
    const GroupCreationState during = state();
    // If these two calls took effect, bia would leave and caio would join; the comparison of the
    // whole state below covers both.
    controller->toggle(contact("bia"));
    controller->toggle(contact("caio"));
    // A second submit during the first must end at once without a group and without another
    // request.
    const auto again = submitHeld();
    EXPECT_TRUE(again->done);
    EXPECT_FALSE(again->details);
    EXPECT_EQ(state(), during);
    EXPECT_EQ(requests.size(), 1u);

    GroupConversationDetails group;
    group.id = QStringLiteral("g1");
    group.name = QStringLiteral("Amigos");
    creations.front().complete(group);
    clock.pump();
    EXPECT_FALSE(state().submitting);
    ASSERT_TRUE(first->done);
    ASSERT_TRUE(first->details);
    EXPECT_EQ(first->details->name, QStringLiteral("Amigos"));
}

TEST_F(GroupCreationTest, SuccessAnswersTheGroupAndFailureKeepsEveryChoice) {
    prepare({"ana", "bia"});
    controller->setDescription("d");
    const auto first = submitHeld();
    creations.back().completeError(
        std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::invalidInput)));
    clock.pump();
    ASSERT_TRUE(first->done);
    EXPECT_FALSE(first->details);
    EXPECT_EQ(state().error, defaultMessage(GroupConversationErrorKind::invalidInput));
    EXPECT_FALSE(state().submitting);
    EXPECT_EQ(idsOf(state().selected), QStringList({"ana", "bia"}));
    EXPECT_EQ(state().name, QStringLiteral("Amigos"));
    EXPECT_EQ(state().description, QStringLiteral("d"));

    // Nothing is prepared again, so this attempt works from the choices that survived the failure.
    const auto second = submitHeld();
    EXPECT_FALSE(state().error) << "a new attempt clears the error";
    GroupConversationDetails group;
    group.id = QStringLiteral("g1");
    creations.back().complete(group);
    clock.pump();
    ASSERT_TRUE(second->done);
    ASSERT_TRUE(second->details);
    EXPECT_EQ(second->details->id, QStringLiteral("g1"));
    EXPECT_FALSE(state().submitting);

    // The name and the participants are still there after the success too, so another attempt goes
    // out. It fails with an exception of no known kind and has to show the general text.
    const auto third = submitHeld();
    creations.back().completeError(std::make_exception_ptr(std::runtime_error("lost")));
    clock.pump();
    EXPECT_EQ(state().error, group_creation_texts::kFailed);
}

TEST_F(GroupCreationTest, AnswersAfterDisposalOrTheSessionsEndAreDropped) {
    struct Case {
        const char* name;
        bool disposed;  // otherwise the session ends
    };
    for (const Case& c : {Case{"disposed", true}, Case{"session ended", false}}) {
        // Replaced before make(), which takes its guard from it. Each round thus begins with a
        // session that has not ended.
        life = auth::SessionLife(auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1});
        controller = make();
        prepare({"ana"});
        search("ana");
        const auto submitted = submitHeld();
        // Copied with both a search and a creation open, so searching and submitting are part of
        // what is compared later.
        const GroupCreationState before = state();
        if (c.disposed) {
            // The controller stays in existence here, so its state can still be compared; the next
            // test destroys it.
            controller->dispose();
        } else {
            life.end();
        }
        searches.back().complete({contact("ana"), contact("rui")});
        GroupConversationDetails group;
        group.id = QStringLiteral("g1");
        creations.back().complete(group);
        clock.pump();
        // Not even the end of the work is published: the state stays exactly as it was when the
        // controller or the session ended.
        EXPECT_EQ(state(), before) << c.name;
        // Dropping the answer must not leave the caller suspended. The submit still returns, with
        // no group.
        ASSERT_TRUE(submitted->done) << c.name;
        EXPECT_FALSE(submitted->details) << c.name;
    }
}

TEST_F(GroupCreationTest, AnAnswerAfterTheControllerWentIsDropped) {
    search("ana");
    prepare({"ana"});
    const auto submitted = submitHeld();
    // Destroys the controller while a search and a submit are waiting, so the resumed coroutines
    // must do without it. No state is left to look at, and only the answer to the submit can be
    // checked.
    controller.reset();
    searches.back().complete({contact("ana")});
    creations.back().complete(GroupConversationDetails{});
    clock.pump();
    ASSERT_TRUE(submitted->done);
    EXPECT_FALSE(submitted->details);
}

// ---- through the provider, over the conversation list -------------------------------------------

// Answers every creation with the group the test names; nothing else is asked here.
class CreatingGroups final : public testing::IdleGroups {
public:
    std::vector<CreateGroupRequest> created;

    QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest request) override {
        created.push_back(request);
        GroupConversationDetails group;
        group.id = QStringLiteral("g9");
        group.name = request.name;
        // One more than the ids asked for, since the creator counts as a member but is not among
        // them: rui alone gives 2.
        group.memberCount = request.memberUserIds.size() + 1;
        group.currentUserRole = GroupConversationRole::owner;
        co_return group;
    }
};

class GroupCreationProviderTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    std::shared_ptr<CreatingGroups> groups = std::make_shared<CreatingGroups>();
    state::ProviderContainer process{std::vector<state::Override>{
        state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(QStringLiteral("me"), 1))}};
    std::unique_ptr<state::ProviderContainer> session = std::make_unique<state::ProviderContainer>(
        process, state::ScopeKind::Identity,
        std::vector<state::Override>{
            state::overrideWithValue(auth::sessionGuardProvider, life.guard()),
            state::overrideWithValue(conversationRepositoryProvider, std::shared_ptr<ConversationRepository>()),
            state::overrideWith(conversationsProvider, [this](state::Ref&) {
                ConversationsController::Collaborators c;
                ConversationsController::History history;
                history.requestSynchronization = [] {};
                history.retry = []() -> QCoro::Task<void> { co_return; };
                // The history calls any conversation available, so its answers give the list no
                // reason to drop the new group.
                history.conversationAvailable = [](QString) -> QCoro::Task<std::optional<bool>> { co_return true; };
                c.history = history;
                c.groups = groups;
                c.currentUserId = QStringLiteral("me");
                c.authenticated = true;
                return std::make_unique<ConversationsController>(std::move(c));
            })});

    // No read is held open in this fixture, so there is nothing to settle before the pump.
    void TearDown() override {
        session.reset();
        clock.pump();
    }
    // Asks the container on each call, because the provider may have made a new controller since
    // the last one.
    GroupCreationController& controller() { return session->read(groupCreationControllerProvider.controller); }
};

TEST_F(GroupCreationProviderTest, CreatesThroughTheListWhichKeepsTheNewGroup) {
    const state::Subscription watching = session->listen(groupCreationControllerProvider, [](const auto&, const auto&) {});
    controller().toggle(contact("rui"));
    controller().toggle(contact("me"));
    controller().setName(QStringLiteral("Amigos"));
    std::optional<GroupConversationDetails> created;
    // The lambda has to stay without captures. The coroutine keeps its parameters, but captures
    // would belong to the temporary lambda, which is gone at the end of this statement. The answer
    // is written into created, which lives until the test ends.
    [](GroupCreationController& c, std::optional<GroupConversationDetails>* into) -> QCoro::Task<void> {
        *into = co_await c.submit();
    }(controller(), &created);
    clock.pump();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, QStringLiteral("g9"));
    ASSERT_EQ(groups->created.size(), 1u);
    EXPECT_EQ(groups->created[0].memberUserIds, QStringList({"rui"})) << "the user is never a member asked for";
    // The test itself gives the list nothing, so the entry shows that the creation went through
    // it.
    EXPECT_TRUE(session->read(conversationsProvider.controller).groupDetailsById().contains(QStringLiteral("g9")));
}

TEST_F(GroupCreationProviderTest, OnePerPageReleasedWhenThePageGoesAndReplacedWithTheList) {
    // Held by pointer so that the test can end the watching halfway with reset().
    auto watching = std::make_unique<state::Subscription>(
        session->listen(groupCreationControllerProvider, [](const auto&, const auto&) {}));
    // A QPointer turns null when its object is destroyed, which lets the test ask whether the
    // controller is gone without touching it.
    QPointer<GroupCreationController> first(&controller());
    first->toggle(contact("rui"));
    EXPECT_EQ(&controller(), first.data()) << "one controller while the page watches";

    // The page is still watching at this point, so the first controller goes because its list was
    // replaced and not for want of a listener.
    session->invalidate(conversationsProvider);
    clock.pump();
    EXPECT_TRUE(first.isNull()) << "a new conversation list makes a fresh controller";
    QPointer<GroupCreationController> second(&controller());
    // rui was chosen in the first controller and must not carry over.
    EXPECT_TRUE(second->state().selected.isEmpty());

    watching.reset();
    clock.pump();
    EXPECT_TRUE(second.isNull()) << "released once the page stops watching";
}

}  // namespace
}  // namespace trivalo::conversations
