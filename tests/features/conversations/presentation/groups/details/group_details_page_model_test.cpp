/*
 * Runs the details page model against a scripted host, with no server and no real time. A rig
 * records group requests in `list->sent` and member page reads in `pages->asked`, and each test
 * answers or fails them by index, so it decides what is still pending when the page is checked.
 * `settle` lets queued work and frames run between such steps, so most tests act, settle, answer
 * and settle again. In `asked`, "-" is a read from the start and "p2" the page after it. Notices,
 * navigation and sign-in changes go through `rig.host`, which also stands in for other screens.
 */
#include "group_details_page_test_support.h"

#include "features/conversations/presentation/groups/details/group_details_page_model.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;
using Kind = GroupConversationErrorKind;

// Wraps a kind as the stored exception that `fail` takes, so the code under test meets it as a
// thrown GroupConversationException.
std::exception_ptr groupError(Kind kind) { return std::make_exception_ptr(GroupConversationException(kind)); }

// The clock is new for each test and shared by the rigs built inside one.
class GroupDetailsPageTest : public ::testing::Test {
protected:
    async::FakeClock clock;
};

// ---- what the page shows -------------------------------------------------------------------

TEST_F(GroupDetailsPageTest, BodyFollowsTheDetailsState) {
    // `failure` counts only when `answered` is true. With both unset the request stays open, which
    // is how the loading case is held still.
    struct Case {
        const char* name;
        // What the first load meets: nothing (still running), details, or a failure of a kind.
        std::optional<Kind> failure;
        bool answered;
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"still loading", std::nullopt, false, "loading", ""},
        {"refused as unavailable", Kind::unavailable, true, "unavailable", ""},
        {"failed otherwise", Kind::network, true, "failure", ""},
        {"loaded", std::nullopt, true, "details", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting without details makes the page load them itself. Most other tests hand them
        // over, so that the first recorded request is the one under test.
        GroupDetailsPageRig rig(clock, std::nullopt);
        rig.page->start();
        EXPECT_EQ(rig.list->sent.size(), 0u) << "nothing is read before the first frame";
        rig.settle();
        ASSERT_EQ(rig.list->sent, std::vector<std::string>{"GET"});
        EXPECT_EQ(rig.pages->asked, std::vector<std::string>{"-"});
        if (c.answered) {
            if (c.failure) {
                rig.list->fail(0, groupError(*c.failure));
            } else {
                rig.list->answer(0, groupAs(Role::member));
            }
        }
        rig.settle();
        EXPECT_EQ(rig.page->body(), QString::fromLatin1(c.body));
        // Only this kind has a text to show. It is compared with the controller's own error rather
        // than a fixed wording, and the check for non-empty keeps two empty strings from passing
        // as equal.
        if (c.failure == Kind::network) {
            EXPECT_FALSE(rig.page->failureMessage().isEmpty());
            EXPECT_EQ(rig.page->failureMessage(), rig.host->details()->state().error.value_or(QString()));
        }
    }
}

// Whether the block shows depends on the trimmed text, but what it shows is the stored one. "   "
// trims to nothing and hides it, while "  Fotos da praia " keeps its outer spaces.
TEST_F(GroupDetailsPageTest, ADescriptionOfOnlySpacesShowsNoBlock) {
    GroupDetailsPageRig spaces(clock, groupAs(Role::member, 3, "   "));
    EXPECT_FALSE(spaces.page->showsDescription());
    GroupDetailsPageRig text(clock, groupAs(Role::member, 3, "  Fotos da praia "));
    EXPECT_TRUE(text.page->showsDescription());
    EXPECT_EQ(text.page->description(), QStringLiteral("  Fotos da praia ")) << "shown untrimmed";
}

// Deleting is offered only to an owner whose member list is settled, complete and holds just that
// owner. Any doubt about the list falls back to "owner-cannot-leave", so a group with unseen
// members is not offered for deletion. Admins and plain members may leave.
TEST_F(GroupDetailsPageTest, MembershipCardByRoleAndMemberList) {
    const GroupMember meOwner = memberAs("me", Role::owner);
    struct Case {
        const char* name;
        Role role;
        std::optional<GroupMemberPage> members;
        // The first page is read again and left running.
        bool reloading;
        // The next read fails.
        bool failing;
        const char* mode;
    };
    const Case cases[] = {
        {"owner, only member, complete list", Role::owner, pageOf({meOwner}), false, false, "delete"},
        {"owner, list still loading", Role::owner, std::nullopt, true, false, "owner-cannot-leave"},
        {"owner, list reloading", Role::owner, pageOf({meOwner}), true, false, "owner-cannot-leave"},
        {"owner, list failed", Role::owner, std::nullopt, false, true, "owner-cannot-leave"},
        {"owner, more pages", Role::owner, pageOf({meOwner}, true), false, false, "owner-cannot-leave"},
        {"owner with others", Role::owner, pageOf({meOwner, memberAs("ana", Role::member)}), false, false,
         "owner-cannot-leave"},
        {"the only member is not me", Role::owner, pageOf({memberAs("ana", Role::owner)}), false, false,
         "owner-cannot-leave"},
        {"admin", Role::admin, pageOf({memberAs("me", Role::admin)}), false, false, "leave"},
        {"member", Role::member, pageOf({memberAs("me", Role::member)}), false, false, "leave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group's own count is 1 in every case, so the mode must come from the listed members.
        // "owner with others" has count 1 but two rows and still cannot leave.
        GroupDetailsPageRig rig(clock, groupAs(c.role, 1), c.members);
        // The retry starts a new first-page read. Left running, it turns the list that gave
        // "delete" in the first case into "owner-cannot-leave" in the reloading one.
        if (c.reloading || c.failing) {
            rig.page->retryPreview();
            rig.settle();
        }
        if (c.failing) {
            // Index 0 is the read started by the retry just above. For the failing case nothing
            // was listed before it either.
            rig.pages->fail(0);
            rig.settle();
        }
        EXPECT_EQ(rig.page->membershipMode(), QString::fromLatin1(c.mode));
    }
}

// Editing and adding need an owner or admin, and transferring needs an owner with someone to hand
// over to, so it is missing at 1 member and present at 2. At 256 members adding is no longer
// offered to either role, while the other rows stay.
TEST_F(GroupDetailsPageTest, ManagementRowsByRoleAndMemberCount) {
    struct Case {
        Role role;
        std::int64_t members;
        bool card, edit, add, transfer;
    };
    const Case cases[] = {
        {Role::owner, 1, true, true, true, false},
        {Role::owner, 2, true, true, true, true},
        {Role::owner, 256, true, true, false, true},
        {Role::admin, 3, true, true, true, false},
        {Role::admin, 256, true, true, false, false},
        {Role::member, 3, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "role " << int(c.role) << ", " << c.members << " members");
        GroupDetailsPageRig rig(clock, groupAs(c.role, c.members));
        EXPECT_EQ(rig.page->showsManagement(), c.card);
        EXPECT_EQ(rig.page->showsEdit(), c.edit);
        EXPECT_EQ(rig.page->showsAddMembers(), c.add);
        EXPECT_EQ(rig.page->showsTransfer(), c.transfer);
    }
}

// Owners can act on everybody but themselves, admins only on plain members. For an admin the sheet
// opens with promote, demote and transfer all off, because removing the member is still possible.
TEST_F(GroupDetailsPageTest, MemberActionsOfferedByMyRoleAndTheMembersRole) {
    struct Case {
        Role mine;
        const char* target;
        Role theirs;
        bool opens, promote, demote, transfer;
    };
    const Case cases[] = {
        {Role::owner, "ana", Role::member, true, true, false, true},
        {Role::owner, "ana", Role::admin, true, false, true, true},
        {Role::owner, "me", Role::owner, false, false, false, false},
        {Role::admin, "ana", Role::member, true, false, false, false},
        {Role::admin, "ana", Role::admin, false, false, false, false},
        {Role::admin, "ana", Role::owner, false, false, false, false},
        {Role::admin, "me", Role::admin, false, false, false, false},
        {Role::member, "ana", Role::member, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mine " << int(c.mine) << ", " << c.target << " " << int(c.theirs));
        const GroupMember target = memberAs(c.target, c.theirs);
        // The target is the only row, so row 0 is the one whose actions are checked.
        GroupDetailsPageRig rig(clock, groupAs(c.mine), pageOf({target}));
        ASSERT_EQ(rig.page->previewRows().size(), 1u);
        EXPECT_EQ(rig.page->previewRows()[0].hasActions, c.opens) << "the preview offers what the sheet opens";
        rig.page->openMemberActions(target.userId);
        GroupMemberActionsSheetModel& sheet = *rig.page->memberActions();
        EXPECT_EQ(sheet.open(), c.opens);
        EXPECT_EQ(sheet.offersPromote(), c.promote);
        EXPECT_EQ(sheet.offersDemote(), c.demote);
        EXPECT_EQ(sheet.offersTransfer(), c.transfer);
    }
}

// The offers are fixed at opening, so buttons do not vanish under the user's finger when the role
// changes. That makes them possibly out of date, and the role has to be checked again when one is
// used.
TEST_F(GroupDetailsPageTest, TheSheetKeepsTheOffersOfWhenItOpened) {
    const GroupMember ana = memberAs("ana", Role::member);
    GroupDetailsPageRig rig(clock, groupAs(Role::owner), pageOf({ana}));
    rig.page->openMemberActions(ana.userId);
    rig.showDetails(groupAs(Role::admin));
    EXPECT_TRUE(rig.page->memberActions()->offersPromote());
    // The controller checks again: an admin may not promote.
    rig.page->memberActions()->promote();
    rig.settle();
    EXPECT_FALSE(rig.page->memberActions()->open());
    // The refused promotion stops before any request, although the sheet still offered it.
    EXPECT_TRUE(rig.list->sent.empty());
}

// Seven members are listed, "me" and six others, and the preview cuts them to five. The list order
// is kept, so "me" is row 0 and "a" is row 1.
TEST_F(GroupDetailsPageTest, ThePreviewShowsFiveAndMarksTheCurrentUser) {
    QList<GroupMember> members{memberAs("me", Role::owner)};
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) members.push_back(memberAs(id, Role::member));
    GroupDetailsPageRig rig(clock, groupAs(Role::owner, 7), pageOf(members));
    ASSERT_EQ(rig.page->previewRows().size(), 5u);
    EXPECT_TRUE(rig.page->previewRows()[0].currentUser);
    EXPECT_EQ(rig.page->previewRows()[0].avatarRevision, 7);
    EXPECT_FALSE(rig.page->previewRows()[1].currentUser);
    EXPECT_EQ(rig.page->previewRows()[1].avatarRevision, 0);
}

// An empty preview has three causes with different ways out. With nothing more known, the button
// reads from the start again. With a next page known, it goes on from "p2", also after that page
// has failed.
TEST_F(GroupDetailsPageTest, AnEmptyPreviewSaysWhyAndRetriesTheRightPage) {
    struct Case {
        const char* name;
        GroupMemberPage members;
        bool failNextRead;
        const char* message;
        const char* button;
        const char* icon;
        // The cursor its button reads from.
        const char* reads;
    };
    const Case cases[] = {
        {"nothing listed", pageOf({}), false, "Ainda não foi possível mostrar os membros.", "Tentar novamente", "refresh", "-"},
        {"more pages known", pageOf({}, true), false, "Há mais participantes para consultar.", "Carregar mais membros",
         "expand", "p2"},
        {"the next page failed", pageOf({}, true), true, "", "Tentar carregar mais", "refresh", "p2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupDetailsPageRig rig(clock, groupAs(Role::member), c.members);
        // Gets the controller into the failed state through a real attempt at "p2". The record is
        // then cleared so that the last check sees only what the button reads.
        if (c.failNextRead) {
            rig.page->loadMorePreview();
            rig.settle();
            rig.pages->fail(0);
            rig.settle();
            rig.pages->asked.clear();
        }
        ASSERT_EQ(rig.page->previewMode(), QStringLiteral("empty"));
        if (c.failNextRead) {
            EXPECT_EQ(rig.page->previewMessage(), rig.host->members()->state().error.value_or(QString()))
                << "the failure's own text";
        } else {
            // The Portuguese texts have accented letters and need UTF-8, whereas icon and mode
            // names are plain ASCII.
            EXPECT_EQ(rig.page->previewMessage(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(rig.page->previewRetryText(), QString::fromUtf8(c.button));
        EXPECT_EQ(rig.page->previewRetryIcon(), QString::fromLatin1(c.icon));
        // One method serves all three buttons and picks the cursor from the state of the list.
        rig.page->retryPreview();
        rig.settle();
        EXPECT_EQ(rig.pages->asked, std::vector<std::string>{c.reads});
    }
}

// ---- removal --------------------------------------------------------------------------------

TEST_F(GroupDetailsPageTest, RemovalIsHandledOnceAndOnlyByTheClaimer) {
    // The page leaves, with its notice, only if it is the one that claims the removal. When
    // another screen has claimed it, this page stays silent and does not navigate, so the user is
    // not told twice or moved twice.
    struct Case {
        const char* name;
        bool deleteIt;
        bool claimedElsewhere;
        std::vector<QString> notices;
        int navigations;
    };
    const Case cases[] = {
        {"left", false, false, {QStringLiteral("Este grupo já não está disponível.")}, 1},
        {"deleted here", true, false, {QStringLiteral("Grupo excluído")}, 1},
        {"another screen claimed it", true, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupMember me = memberAs("me", c.deleteIt ? Role::owner : Role::member);
        GroupDetailsPageRig rig(clock, groupAs(me.role, 1), pageOf({me}));
        // Set before the request is sent, so the claim is already taken when the removal arrives.
        rig.host->claimedElsewhere = c.claimedElsewhere;
        if (c.deleteIt) {
            // The delete route needs the sole-owner state, which is why this case seeds "me" as
            // owner and only member.
            ASSERT_EQ(rig.page->membershipMode(), QStringLiteral("delete"));
            rig.page->confirmDeletion();
            ASSERT_TRUE(rig.page->deleteDialog()->open());
            rig.page->deleteDialog()->confirm();
            // A second confirm while the first is running, as from a double tap. It must not send
            // another DELETE.
            rig.page->deleteDialog()->confirm();
            rig.settle();
            EXPECT_EQ(rig.list->sent, std::vector<std::string>{"DELETE"}) << "the confirm runs once";
            EXPECT_TRUE(rig.page->deleteDialog()->deleting());
            rig.list->answer(0, groupAs(Role::owner, 1));
        } else {
            rig.page->leave();
            rig.page->confirmation()->answer(true);
            rig.settle();
            ASSERT_EQ(rig.list->sent.size(), 1u);
            rig.list->answer(0, groupAs(Role::member, 1));
        }
        rig.settle();
        // The removal is recorded in the shared state in every case, including the one claimed
        // elsewhere. Only the reaction to it differs.
        ASSERT_TRUE(rig.host->details()->state().removed);
        // Later changes rebuild the page again; the removal stays handled.
        rig.host->followers.changed();
        rig.host->followers.changed();
        rig.settle();
        EXPECT_EQ(rig.host->notices, c.notices);
        EXPECT_EQ(rig.host->toConversationList, c.navigations);
    }
}

// Here the page sends nothing itself. The group vanishing from the conversation list is enough to
// end it, with the same notice as after leaving.
TEST_F(GroupDetailsPageTest, AGroupDroppedFromTheListEndsThePage) {
    GroupDetailsPageRig rig(clock, groupAs(Role::member));
    rig.dropFromList();
    rig.settle();
    EXPECT_EQ(rig.host->notices, std::vector<QString>{QStringLiteral("Este grupo já não está disponível.")});
}

// The first two refusals mean that the page's picture of the group is out of date, so details and
// members are both read again before the dialog closes. A network failure says nothing about the
// group, so the dialog just closes without a reload or a notice.
TEST_F(GroupDetailsPageTest, DeleteRefusalsReloadAndSayWhy) {
    struct Case {
        Kind kind;
        std::vector<QString> notices;
        bool reloads;
    };
    const Case cases[] = {
        {Kind::ownerRequired, {QStringLiteral("Você já não é proprietário deste grupo.")}, true},
        {Kind::soleMemberRequired,
         {QStringLiteral("O grupo possui outros membros. Transfira a propriedade antes de sair.")}, true},
        {Kind::network, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qualifiedName(c.kind).toStdString());
        const GroupMember me = memberAs("me", Role::owner);
        GroupDetailsPageRig rig(clock, groupAs(Role::owner, 1), pageOf({me}));
        rig.page->confirmDeletion();
        rig.page->deleteDialog()->confirm();
        rig.settle();
        // Index 0 is the DELETE. The reload's GET is therefore index 1 in `list`, while the member
        // read is index 0 in `pages`, which counts separately.
        rig.list->fail(0, groupError(c.kind));
        rig.settle();
        if (c.reloads) {
            EXPECT_EQ(rig.list->sent, (std::vector<std::string>{"DELETE", "GET"}));
            EXPECT_EQ(rig.pages->asked, std::vector<std::string>{"-"});
            EXPECT_TRUE(rig.page->deleteDialog()->open()) << "the dialog waits for both reads";
            // The answers describe the group as it turned out to be, with Ana in it, which is the
            // case the second refusal reports.
            rig.list->answer(1, groupAs(Role::owner, 2));
            rig.pages->answer(0, pageOf({me, memberAs("ana", Role::member)}));
            rig.settle();
        }
        EXPECT_FALSE(rig.page->deleteDialog()->open());
        EXPECT_EQ(rig.host->notices, c.notices);
        // A refused deletion leaves the user on the page.
        EXPECT_EQ(rig.host->toConversationList, 0);
    }
}

// ---- ownership ------------------------------------------------------------------------------

TEST_F(GroupDetailsPageTest, TheTransferIsCheckedAgainAfterItsDialog) {
    // Time passes while the confirmation is open, so the role and session that allowed the
    // transfer are checked once more after the answer. If either has changed, nothing is sent and
    // nothing is reloaded.
    struct Case {
        const char* name;
        // What changes while the dialog is open.
        std::function<void(GroupDetailsPageRig&)> meanwhile;
        bool sent;
    };
    // The last case keeps the user id "me" and changes only the generation to 2. Comparing ids
    // alone would miss it, so the check has to take in the whole identity.
    const Case cases[] = {
        {"nothing", [](GroupDetailsPageRig&) {}, true},
        {"I became admin", [](GroupDetailsPageRig& rig) { rig.showDetails(groupAs(Role::admin)); }, false},
        {"another user signed in",
         [](GroupDetailsPageRig& rig) { rig.host->signIn(auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 2}); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupMember ana = memberAs("ana", Role::admin, "Ana");
        GroupDetailsPageRig rig(clock, groupAs(Role::owner), pageOf({memberAs("me", Role::owner), ana}));
        rig.page->openMemberActions(ana.userId);
        rig.page->memberActions()->transfer();
        rig.settle();
        ASSERT_TRUE(rig.page->confirmation()->open());
        EXPECT_EQ(rig.page->confirmation()->title(), QStringLiteral("Transferir propriedade?"));
        EXPECT_EQ(rig.page->confirmation()->text(),
                  QStringLiteral("Ana será proprietário do grupo e você passará a ser administrador."));
        // Has to run between opening the dialog and answering it, as that is the gap the second
        // check covers.
        c.meanwhile(rig);
        rig.page->confirmation()->answer(true);
        rig.settle();
        EXPECT_EQ(!rig.list->sent.empty(), c.sent);
        if (!c.sent) {
            EXPECT_TRUE(rig.pages->asked.empty()) << "a stopped transfer reloads nothing";
            continue;
        }
        ASSERT_EQ(rig.list->sent, std::vector<std::string>{"TRANSFER ana"});
        // The members are read again even when the transfer failed.
        rig.list->fail(0, groupError(Kind::conflict));
        rig.settle();
        EXPECT_EQ(rig.pages->asked, std::vector<std::string>{"-"});
    }
}

// A transfer updates the page in two steps. The answer to the request brings the new details,
// where "me" is admin, and the reloaded first page then brings the new role of each row.
TEST_F(GroupDetailsPageTest, AfterATransferTheRolesSwapOnceTheMembersReload) {
    const GroupMember me = memberAs("me", Role::owner);
    const GroupMember ana = memberAs("ana", Role::member, "Ana");
    GroupDetailsPageRig rig(clock, groupAs(Role::owner), pageOf({me, ana}));
    rig.page->selectNewOwner();
    ASSERT_TRUE(rig.page->newOwner()->open());
    ASSERT_EQ(rig.page->newOwner()->rowItems().size(), 1u);
    rig.page->newOwner()->choose(QStringLiteral("ana"));
    // The sheet closes as soon as somebody is chosen, so it does not stay open under the
    // confirmation.
    EXPECT_FALSE(rig.page->newOwner()->open());
    rig.page->confirmation()->answer(true);
    rig.settle();
    rig.list->answer(0, groupAs(Role::admin));
    rig.settle();
    ASSERT_EQ(rig.pages->asked, std::vector<std::string>{"-"});
    rig.pages->answer(0, pageOf({memberAs("me", Role::admin), memberAs("ana", Role::owner, "Ana")}));
    rig.settle();
    ASSERT_EQ(rig.page->previewRows().size(), 2u);
    EXPECT_EQ(rig.page->previewRows()[0].role, QStringLiteral("admin"));
    EXPECT_EQ(rig.page->previewRows()[1].role, QStringLiteral("owner"));
    // The mode follows the new role: an owner with another member could not leave, an admin can.
    EXPECT_EQ(rig.page->membershipMode(), QStringLiteral("leave"));
}

// The footer separates not knowing yet from knowing that there is nobody. With only "me" listed,
// more pages give "load" and a complete list gives "empty". An admin is as eligible as a plain
// member, so Ana gives one row and no footer.
TEST_F(GroupDetailsPageTest, TheNewOwnerSheetFooterFollowsTheMemberList) {
    struct Case {
        const char* name;
        std::optional<GroupMemberPage> members;
        const char* footer;
        std::size_t rows;
    };
    const Case cases[] = {
        {"others not loaded yet", pageOf({memberAs("me", Role::owner)}, true), "load", 0},
        {"nobody eligible", pageOf({memberAs("me", Role::owner)}), "empty", 0},
        {"one eligible", pageOf({memberAs("me", Role::owner), memberAs("ana", Role::admin)}), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupDetailsPageRig rig(clock, groupAs(Role::owner), c.members);
        rig.page->selectNewOwner();
        EXPECT_EQ(rig.page->newOwner()->footer(), QString::fromLatin1(c.footer));
        EXPECT_EQ(rig.page->newOwner()->rowItems().size(), c.rows);
        // Both sides are wrapped because comparing two `const char*` values would compare
        // addresses, not text.
        if (QLatin1String(c.footer) == QLatin1String("load")) {
            EXPECT_EQ(rig.page->newOwner()->loadText(), QStringLiteral("Carregar mais participantes"));
            rig.page->newOwner()->loadMore();
            rig.settle();
            EXPECT_EQ(rig.pages->asked, std::vector<std::string>{"p2"}) << "the next page";
        }
    }
}

// The sheet is valid only for the session, role and group it was opened with. A change in any of
// them empties and closes it, so that a stale list cannot start a transfer.
TEST_F(GroupDetailsPageTest, TheNewOwnerSheetClosesItselfOnASessionRoleOrGroupChange) {
    struct Case {
        const char* name;
        std::function<void(GroupDetailsPageRig&)> change;
    };
    const Case cases[] = {
        {"another user signed in",
         [](GroupDetailsPageRig& rig) { rig.host->signIn(auth::AuthenticatedSessionIdentity{QStringLiteral("eva"), 2}); }},
        {"I am admin now", [](GroupDetailsPageRig& rig) { rig.showDetails(groupAs(Role::admin)); }},
        {"the group left the list",
         [](GroupDetailsPageRig& rig) { rig.dropFromList(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupDetailsPageRig rig(clock, groupAs(Role::owner),
                                pageOf({memberAs("me", Role::owner), memberAs("ana", Role::member)}));
        rig.page->selectNewOwner();
        ASSERT_TRUE(rig.page->newOwner()->open());
        // The rows are checked before settling and the closing after it. They must be gone at
        // once, since a tap could arrive before the sheet has closed.
        c.change(rig);
        EXPECT_TRUE(rig.page->newOwner()->rowItems().empty()) << "nothing to choose once it no longer holds";
        rig.settle();
        EXPECT_FALSE(rig.page->newOwner()->open());
        // A late choice, as from a tap already on its way. It must be ignored even though "ana"
        // was eligible a moment before.
        rig.page->newOwner()->choose(QStringLiteral("ana"));
        rig.settle();
        EXPECT_FALSE(rig.page->confirmation()->open()) << "the transfer is not offered afterwards";
    }
}

// ---- member changes -------------------------------------------------------------------------

TEST_F(GroupDetailsPageTest, RemovingAMemberAsksFirstInTheActiveLanguage) {
    // Ana is a plain member and "me" an admin, the one pairing in which an admin may act on
    // somebody.
    const GroupMember ana = memberAs("ana", Role::member, "Ana");
    GroupDetailsPageRig rig(clock, groupAs(Role::admin), pageOf({memberAs("me", Role::admin), ana}));
    rig.page->openMemberActions(ana.userId);
    rig.page->memberActions()->remove();
    // The actions sheet gives way to the confirmation, so only one of them is open at a time.
    EXPECT_FALSE(rig.page->memberActions()->open());
    ASSERT_TRUE(rig.page->confirmation()->open());
    EXPECT_EQ(rig.page->confirmation()->title(), QStringLiteral("Remover Ana?"));
    EXPECT_EQ(rig.page->confirmation()->confirmLabel(), QStringLiteral("Remover"));
    rig.page->confirmation()->answer(true);
    rig.settle();
    // Checked after the answer to the dialog, as the request must not go out before the user
    // agrees.
    ASSERT_EQ(rig.list->sent, std::vector<std::string>{"REMOVE ana"});
    rig.list->answer(0, groupAs(Role::admin, 1));
    rig.settle();
    // No member page is answered here, so the row can only have gone because the controller took
    // it out of its list.
    ASSERT_EQ(rig.page->previewRows().size(), 1u) << "the removed member leaves the list at once";
    EXPECT_EQ(rig.page->previewRows()[0].userId, QStringLiteral("me"));
}

// A save trims the name first. "   " becomes empty and is refused before any request, and the
// sheet stays open with saving off, so the user can correct it.
TEST_F(GroupDetailsPageTest, AMetadataSheetWithABlankNameStaysOpen) {
    GroupDetailsPageRig rig(clock, groupAs(Role::owner));
    rig.page->editMetadata();
    GroupMetadataSheetModel& sheet = *rig.page->metadata();
    ASSERT_TRUE(sheet.open());
    EXPECT_EQ(sheet.name(), QStringLiteral("Família"));
    sheet.save(QStringLiteral("   "), QStringLiteral("Nova"));
    rig.settle();
    EXPECT_TRUE(rig.list->sent.empty());
    EXPECT_TRUE(sheet.open());
    EXPECT_FALSE(sheet.saving()) << "ready again";
    EXPECT_FALSE(rig.page->showsBanner()) << "a refusal shows nothing";

    // " Primos " is sent as "Primos". The second call arrives while the first is still saving and
    // is dropped, so one PATCH is recorded, and the sheet closes only when that one is answered.
    sheet.save(QStringLiteral(" Primos "), QString());
    sheet.save(QStringLiteral(" Primos "), QString());
    rig.settle();
    ASSERT_EQ(rig.list->sent, std::vector<std::string>{"PATCH Primos"}) << "one save at a time";
    rig.list->answer(0, groupAs(Role::owner));
    rig.settle();
    EXPECT_FALSE(sheet.open());
}

// Members may have been added while the picker was open, so the list is read again when it closes.
// If the session has changed by then, the result belongs to somebody's earlier session and nothing
// is read.
TEST_F(GroupDetailsPageTest, MembersReloadAfterThePickerOnlyInTheSameSession) {
    for (const bool sameSession : {true, false}) {
        SCOPED_TRACE(sameSession ? "same session" : "another session");
        GroupDetailsPageRig rig(clock, groupAs(Role::owner), pageOf({memberAs("me", Role::owner)}));
        rig.page->addMembers();
        ASSERT_TRUE(rig.host->pickerClosed.has_value());
        // Same user id with a new generation, which counts as another session.
        if (!sameSession) rig.host->signIn(auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 2});
        // Completing with false still leads to a reload in the same session, so the reload does
        // not depend on the picker's result.
        rig.host->pickerClosed->complete(false);
        rig.settle();
        EXPECT_EQ(rig.pages->asked.size(), sameSession ? 1u : 0u);
    }
}

// ---- clearing and signing out ----------------------------------------------------------------

TEST_F(GroupDetailsPageTest, ClearingRunsOnceAndKeepsTheUserInTheGroup) {
    GroupDetailsPageRig rig(clock, groupAs(Role::member));
    EXPECT_EQ(rig.page->clearSubtitle(), QStringLiteral("Você permanece no grupo"));
    rig.page->clearHistory();
    // The flag is set as soon as the call is made, before anything settles. The subtitle and the
    // disabled button follow from it and block a second tap.
    EXPECT_TRUE(rig.page->clearing());
    EXPECT_EQ(rig.page->clearSubtitle(), QStringLiteral("Aguardando confirmação da limpeza"));
    EXPECT_FALSE(rig.page->clearEnabled());
    auto first = &*rig.host->clearAnswer;
    rig.page->clearHistory();
    EXPECT_EQ(first, &*rig.host->clearAnswer);
    rig.host->clearAnswer->complete(true);
    rig.settle();
    EXPECT_FALSE(rig.page->clearing());
    EXPECT_EQ(rig.host->notices, std::vector<QString>{QStringLiteral("Histórico limpo. Você continua no grupo.")});

    // A second rig for the case in which clearing is not available at all.
    GroupDetailsPageRig without(clock, groupAs(Role::member));
    without.host->clearAvailable = false;
    // The host's flag is a plain value, so its followers are told to make the page look at it
    // again.
    without.host->followers.changed();
    EXPECT_EQ(without.page->clearSubtitle(), QStringLiteral("Em breve"));
    EXPECT_FALSE(without.page->clearEnabled());
}

// Reporting a signed-in session must not pop anything. Only the step to no session at all does,
// and then just once.
TEST_F(GroupDetailsPageTest, SigningOutPopsToTheFirstRoute) {
    GroupDetailsPageRig rig(clock, groupAs(Role::member));
    rig.host->signIn(auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1});
    EXPECT_EQ(rig.host->poppedToFirst, 0);
    rig.host->signIn(std::nullopt);
    EXPECT_EQ(rig.host->poppedToFirst, 1);
}

// The members page has no sheet of its own for this. Its host callback ends in the details page's
// sheet, so the same offers and checks apply from both places.
TEST_F(GroupDetailsPageTest, TheMembersPageOpensTheSameMemberActions) {
    const GroupMember ana = memberAs("ana", Role::member);
    GroupDetailsPageRig rig(clock, groupAs(Role::owner), pageOf({memberAs("me", Role::owner), ana}));
    rig.page->searchMembers();
    rig.page->seeAllMembers();
    // Searching and seeing all open the same members page, told apart by a flag that is true for
    // the search.
    EXPECT_EQ(rig.host->membersOpened, (std::vector<bool>{true, false}));
    rig.host->memberActions(ana);
    EXPECT_TRUE(rig.page->memberActions()->open());
    EXPECT_EQ(rig.page->memberActions()->userId(), QStringLiteral("ana"));
}

}  // namespace
}  // namespace trivalo::conversations
