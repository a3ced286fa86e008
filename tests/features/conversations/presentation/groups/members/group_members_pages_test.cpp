#include "features/conversations/presentation/groups/members/group_members_pages_test_support.h"

#include "core/async/scheduler.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace ::trivalo::conversations::testing;
using Kind = GroupMembersPageRow::Kind;
using Body = GroupMembersPageModel::Body;

const QStringList kLoaded{"ana:owner:Ana Souza", "bia:admin:Bia Lima", "caio::Caio Reis", "me::Mariana"};

// "member:ana", "message:<text>" or "more:<text>" / "more:…" while loading: one line per row.
QStringList described(const std::vector<GroupMembersPageRow>& rows) {
    QStringList out;
    for (const GroupMembersPageRow& row : rows) {
        switch (row.kind) {
        case Kind::Member: out << QStringLiteral("member:") + row.userId; break;
        case Kind::Message: out << QStringLiteral("message:") + row.text; break;
        case Kind::More: out << QStringLiteral("more:") + (row.loadingMore ? QStringLiteral("…") : row.text); break;
        }
    }
    return out;
}

class GroupMembersPageTest : public ::testing::Test {
protected:
    void TearDown() override {
        page.reset();
        pages->failUnanswered();
        clock.pump();
    }

    // A page over a members controller that starts from `cached` and a group where the user has `role`.
    GroupMembersPageModel& open(std::optional<GroupMemberPage> cached,
                                GroupConversationRole role = GroupConversationRole::admin) {
        page.reset();
        pages->failUnanswered();
        clock.pump();
        pages = std::make_shared<HeldMemberPages>();
        pages->cached = std::move(cached);
        GroupMembersController::Collaborators c;
        c.pages = pages;
        c.session = life.guard();
        membersController = std::make_unique<GroupMembersController>(QStringLiteral("g1"), std::move(c));
        detailsController = std::make_unique<GroupDetailsController>(
            QStringLiteral("g1"), std::make_shared<CachedGroupDetails>(role), QStringLiteral("me"), life.guard());
        detailsController->synchronize();
        host = std::make_shared<ScriptedMembersHost>();
        host->membersController = membersController.get();
        host->detailsController = detailsController.get();
        page = std::make_unique<GroupMembersPageModel>(host, false);
        QObject::connect(membersController.get(), &state::ControllerBase::stateChanged, page.get(),
                         [this] { page->refresh(); });
        return *page;
    }
    static GroupMemberPage loaded(std::optional<QString> cursor, bool hasMore, const QStringList& entries = kLoaded) {
        return GroupMemberPage{members(entries), std::move(cursor), hasMore};
    }

    async::FakeClock clock;
    auth::SessionLife life{identity("me", 1)};
    std::shared_ptr<HeldMemberPages> pages = std::make_shared<HeldMemberPages>();
    std::unique_ptr<GroupMembersController> membersController;
    std::unique_ptr<GroupDetailsController> detailsController;
    std::shared_ptr<ScriptedMembersHost> host;
    std::unique_ptr<GroupMembersPageModel> page;
};

TEST_F(GroupMembersPageTest, FilterAndMessageRowsByQueryPagesAndCursor) {
    const QString more = QStringLiteral("more:Carregar mais membros");
    struct Case {
        const char* name;
        const char* query;
        bool anyLoaded;
        bool hasMore;
        bool cursor;
        Body body;
        bool note;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"all loaded, more to come", "", true, true, true, Body::List, false,
         {"member:ana", "member:bia", "member:caio", "member:me", more}},
        {"all loaded, the last page", "", true, false, false, Body::List, false,
         {"member:ana", "member:bia", "member:caio", "member:me"}},
        {"case and outer spaces do not count", "  LIMA ", true, true, true, Body::List, true,
         {"member:bia", more}},
        {"inner spaces do", "ana  souza", true, false, false, Body::List, false,
         {"message:Nenhum membro encontrado."}},
        {"no match while more exist", "zé", true, true, true, Body::List, true,
         {"message:Nenhum resultado entre os membros carregados.", more}},
        {"no match on the last page", "zé", true, false, false, Body::List, false,
         {"message:Nenhum membro encontrado."}},
        {"nothing loaded, a next page known", "", false, true, true, Body::List, false,
         {"message:Há mais participantes para consultar.", more}},
        {"nothing loaded, a next page known, a query", "ana", false, true, true, Body::List, true,
         {"message:Nenhum resultado entre os membros carregados.", more}},
        {"nothing loaded, more without a cursor", "", false, true, false, Body::Empty, false,
         {"message:Nenhum resultado entre os membros carregados.", more}},
        {"nothing loaded, nothing more", "", false, false, false, Body::Empty, false,
         {"message:Nenhum membro encontrado."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupMembersPageModel& model =
            open(GroupMemberPage{c.anyLoaded ? members(kLoaded) : QList<GroupMember>{},
                                 c.cursor ? std::optional(QStringLiteral("c1")) : std::nullopt, c.hasMore});
        model.search(QString::fromUtf8(c.query));
        EXPECT_EQ(model.body(), c.body);
        EXPECT_EQ(model.showsNote(), c.note);
        EXPECT_EQ(described(model.rowItems()), c.rows);
    }
}

TEST_F(GroupMembersPageTest, TheLastRowFollowsTheNextPagesRead) {
    GroupMembersPageModel& model = open(loaded(QStringLiteral("c1"), true));
    model.loadMore();
    clock.pump();
    ASSERT_EQ(pages->asked, std::vector<std::string>{"c1"});
    EXPECT_EQ(described(model.rowItems()).last(), QStringLiteral("more:…"));

    pages->fail(std::make_exception_ptr(std::runtime_error("offline")));
    clock.pump();
    EXPECT_EQ(described(model.rowItems()),
              (QStringList{"member:ana", "member:bia", "member:caio", "member:me", "more:Tentar carregar mais"}))
        << "the loaded members stay";

    model.loadMore();
    clock.pump();
    pages->answer(loaded(std::nullopt, false, {"duda::Duda"}));
    clock.pump();
    EXPECT_EQ(described(model.rowItems()).last(), QStringLiteral("member:duda")) << "no last row after the last page";
    EXPECT_EQ(model.body(), Body::List);
}

TEST_F(GroupMembersPageTest, AFirstPageThatFailsShowsItsTextInTheEmptyView) {
    GroupMembersPageModel& model = open(std::nullopt);
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("Tente novamente."));
    model.shown();
    clock.pump();
    EXPECT_TRUE(pages->asked.empty()) << "not before the first frame";
    async::flushFrameCallbacks();
    clock.pump();
    ASSERT_EQ(pages->asked, std::vector<std::string>{"-"});
    EXPECT_EQ(model.body(), Body::Loading);

    pages->fail(std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
    clock.pump();
    // The controller keeps "more" after a failed first page, with no cursor to go on from.
    EXPECT_EQ(model.body(), Body::Empty);
    EXPECT_EQ(model.emptyMessage(), defaultMessage(GroupConversationErrorKind::network));

    model.reload();
    clock.pump();
    pages->answer(loaded(QStringLiteral("c1"), true));
    clock.pump();
    EXPECT_EQ(model.body(), Body::List);
}

TEST_F(GroupMembersPageTest, ScrollingNearTheEndPagesOnlyWithAnEmptyQuery) {
    struct Case {
        const char* name;
        const char* query;
        double remaining;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {"near the end", "", 239, {"c1"}},
        {"far from the end", "", 240, {}},
        {"near the end with a query", "ana", 10, {}},
        {"a query of spaces is empty", "   ", 10, {"c1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupMembersPageModel& model = open(loaded(QStringLiteral("c1"), true));
        model.search(QString::fromUtf8(c.query));
        model.scrolled(c.remaining);
        clock.pump();
        EXPECT_EQ(pages->asked, c.asked);
    }
    // The button still pages with a query set.
    GroupMembersPageModel& model = open(loaded(QStringLiteral("c1"), true));
    model.search(QStringLiteral("ana"));
    model.loadMore();
    clock.pump();
    EXPECT_EQ(pages->asked, std::vector<std::string>{"c1"});
}

TEST_F(GroupMembersPageTest, OnlyManageableMembersOfferActions) {
    const QStringList everyone{"ana:owner", "bia:admin", "caio:member", "me:admin"};
    struct Case {
        GroupConversationRole role;
        QStringList withActions;
    };
    const std::vector<Case> cases = {
        {GroupConversationRole::owner, {"bia", "caio"}},
        {GroupConversationRole::admin, {"caio"}},
        {GroupConversationRole::member, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toWire(c.role).toStdString());
        GroupMembersPageModel& model = open(loaded(std::nullopt, false, everyone), c.role);
        QStringList offered;
        for (const GroupMembersPageRow& row : model.rowItems()) {
            if (row.hasActions) offered << row.userId;
        }
        EXPECT_EQ(offered, c.withActions);
        for (const QString& id : {QStringLiteral("ana"), QStringLiteral("bia"), QStringLiteral("caio"), QStringLiteral("me")}) {
            model.openActions(id);
        }
        EXPECT_EQ(QStringList(host->actionsFor.begin(), host->actionsFor.end()), c.withActions)
            << "a member without the button opens nothing";
    }
}

TEST_F(GroupMembersPageTest, OwnRowTakesTheProfilesPhotoRevisionAndSigningOutLeavesOnce) {
    GroupMembersPageModel& model = open(loaded(std::nullopt, false));
    for (const GroupMembersPageRow& row : model.rowItems()) {
        EXPECT_EQ(row.avatarRevision, row.userId == QStringLiteral("me") ? 7 : 0) << row.userId.toStdString();
    }
    model.setAuthenticated(true);
    model.setAuthenticated(false);
    model.setAuthenticated(false);
    EXPECT_EQ(host->leftToFirst, 1);
}

// ---- the participant picker ---------------------------------------------------------------------

class GroupParticipantPickerTest : public ::testing::Test {
protected:
    void TearDown() override {
        picker.reset();
        host->failUnanswered();
        clock.pump();
    }
    void answerSearch(std::size_t index, QList<Contact> found) {
        host->searches.at(index).complete(std::move(found));
        clock.pump();
    }
    QStringList resultIds() const {
        QStringList ids;
        for (const GroupParticipantOption& row : picker->resultRows()) ids << row.id + (row.selected ? "*" : "");
        return ids;
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedPickerHost> host = std::make_shared<ScriptedPickerHost>();
    std::unique_ptr<GroupParticipantPickerPageModel> picker = std::make_unique<GroupParticipantPickerPageModel>(host);
};

TEST_F(GroupParticipantPickerTest, WhichTextsSearch) {
    struct Case {
        const char* text;
        bool searches;
    };
    const std::vector<Case> cases = {{"a", false}, {" a ", false}, {"0", false}, {"7", true},
                                     {"ab", true}, {" 7 ", true},  {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t before = host->searched.size();
        picker->search(QString::fromUtf8(c.text));
        EXPECT_EQ(host->searched.size() - before, c.searches ? 1u : 0u);
        EXPECT_EQ(picker->searching(), c.searches);
        EXPECT_FALSE(picker->hasError());
        if (!c.searches) {
            EXPECT_TRUE(picker->resultRows().empty());
        } else {
            EXPECT_EQ(host->searched.back(), QString::fromUtf8(c.text).trimmed());
        }
    }
}

TEST_F(GroupParticipantPickerTest, OnlyTheNewestSearchesAnswerApplies) {
    picker->search(QStringLiteral("ab"));
    picker->search(QStringLiteral("abc"));
    answerSearch(1, {person("abc", "Abc")});
    answerSearch(0, {person("ab", "Ab")});
    EXPECT_EQ(resultIds(), QStringList{"abc"});
    EXPECT_FALSE(picker->searching());

    // A failure of an older search is dropped too; one of the newest keeps the results.
    picker->search(QStringLiteral("abd"));
    picker->search(QStringLiteral("abe"));
    host->searches.at(2).completeError(std::make_exception_ptr(std::runtime_error("late")));
    clock.pump();
    EXPECT_FALSE(picker->hasError());
    host->searches.at(3).completeError(std::make_exception_ptr(std::runtime_error("offline")));
    clock.pump();
    EXPECT_EQ(picker->error(), QStringLiteral("Não foi possível concluir esta operação. Tente novamente."));
    EXPECT_EQ(resultIds(), QStringList{"abc"}) << "the previous results stay";
    picker->search(QStringLiteral("abf"));
    host->searches.at(4).completeError(
        std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
    clock.pump();
    EXPECT_EQ(picker->error(), defaultMessage(GroupConversationErrorKind::network));
}

TEST_F(GroupParticipantPickerTest, TheUserAndLoadedMembersAreNeverResults) {
    host->loaded = {QStringLiteral("bia")};
    picker->search(QStringLiteral("li"));
    answerSearch(0, {person("me", "Mariana Lima"), person("bia", "Bia Lima"), person("caio", "Caio Lima", 12),
                     person("duda", "Duda Lima")});
    EXPECT_EQ(resultIds(), (QStringList{"caio", "duda"})) << "a member not loaded yet may show";
    EXPECT_EQ(picker->resultRows()[0].numberText, QStringLiteral("#12"));
    EXPECT_EQ(picker->resultRows()[1].numberText, QString());
}

TEST_F(GroupParticipantPickerTest, ChipsKeepTheOrderOfChoosingAndRemovingOneUnchecks) {
    picker->search(QStringLiteral("li"));
    answerSearch(0, {person("caio", "Caio"), person("duda", "Duda")});
    picker->toggle(QStringLiteral("duda"));
    picker->toggle(QStringLiteral("caio"));
    EXPECT_EQ(picker->selectedIds(), (QStringList{"duda", "caio"}));
    EXPECT_EQ(resultIds(), (QStringList{"caio*", "duda*"}));
    EXPECT_TRUE(picker->canSubmit());

    picker->toggle(QStringLiteral("duda"));  // the chip's delete control
    EXPECT_EQ(picker->selectedIds(), QStringList{"caio"});
    EXPECT_EQ(resultIds(), (QStringList{"caio*", "duda"}));

    // A chosen user stays chosen when another search no longer finds them.
    picker->search(QStringLiteral("xy"));
    answerSearch(1, {person("eva", "Eva")});
    EXPECT_EQ(picker->selectedIds(), QStringList{"caio"});
}

TEST_F(GroupParticipantPickerTest, AFailedSubmissionKeepsTheSelectionAndSaysSo) {
    picker->search(QStringLiteral("li"));
    answerSearch(0, {person("caio", "Caio"), person("duda", "Duda")});
    picker->toggle(QStringLiteral("caio"));
    picker->toggle(QStringLiteral("duda"));

    struct Case {
        const char* name;
        bool thrown;
    };
    for (const Case& c : {Case{"refused", false}, Case{"failed", true}}) {
        SCOPED_TRACE(c.name);
        picker->submit();
        EXPECT_TRUE(picker->submitting());
        EXPECT_EQ(picker->submitText(), QStringLiteral("A adicionar…"));
        EXPECT_FALSE(picker->canSubmit());
        const std::size_t sent = host->submitted.size();
        picker->submit();
        EXPECT_EQ(host->submitted.size(), sent) << "one submission at a time";
        if (c.thrown) {
            host->submissions.back().completeError(std::make_exception_ptr(std::runtime_error("offline")));
        } else {
            host->submissions.back().complete(false);
        }
        clock.pump();
        EXPECT_FALSE(picker->submitting());
        EXPECT_EQ(picker->error(), QStringLiteral("Não foi possível adicionar os participantes."));
        EXPECT_EQ(picker->selectedIds(), (QStringList{"caio", "duda"}));
        EXPECT_EQ(host->closed, 0);
    }
    ASSERT_EQ(host->submitted.size(), 2u);
    EXPECT_EQ(host->submitted[0], (QStringList{"caio", "duda"}));

    picker->submit();
    host->submissions.back().complete(true);
    clock.pump();
    EXPECT_EQ(host->closed, 1);
}

TEST_F(GroupParticipantPickerTest, ASessionChangeDropsEverythingAndLeaves) {
    picker->search(QStringLiteral("li"));
    answerSearch(0, {person("caio", "Caio")});
    picker->toggle(QStringLiteral("caio"));
    picker->submit();
    picker->search(QStringLiteral("lim"));

    host->signedIn = identity("eva", 2);
    picker->sessionChanged();
    EXPECT_EQ(host->leftToFirst, 1);
    EXPECT_FALSE(picker->active());
    EXPECT_TRUE(picker->selectedIds().isEmpty());
    EXPECT_TRUE(picker->resultRows().empty());
    EXPECT_FALSE(picker->searching());
    EXPECT_FALSE(picker->submitting());
    EXPECT_TRUE(picker->query().isEmpty());

    answerSearch(1, {person("duda", "Duda")});
    host->submissions.back().complete(true);
    clock.pump();
    EXPECT_TRUE(picker->resultRows().empty()) << "the old session's answer is dropped";
    EXPECT_EQ(host->closed, 0) << "nor does its submission close the page";

    picker->search(QStringLiteral("ab"));
    picker->toggle(QStringLiteral("duda"));
    EXPECT_EQ(host->searched.size(), 2u) << "the page no longer owns itself";

    picker->sessionChanged();
    EXPECT_EQ(host->leftToFirst, 1) << "only a change of identity leaves";
}

TEST_F(GroupParticipantPickerTest, APickerOpenedWithoutASessionNeverWorks) {
    host->signedIn.reset();
    picker = std::make_unique<GroupParticipantPickerPageModel>(host);
    EXPECT_FALSE(picker->active());
    picker->search(QStringLiteral("ab"));
    EXPECT_TRUE(host->searched.empty());
}

}  // namespace
}  // namespace trivalo::conversations
