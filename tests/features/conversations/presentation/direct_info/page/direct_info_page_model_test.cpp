#include "features/conversations/presentation/direct_info/page/direct_conversation_info_page_model.h"

#include "direct_info_page_fakes.h"
#include "core/async/scheduler.h"
#include "features/auth/auth_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = DirectConversationErrorKind;
using Repository = DirectConversationLifecycleRepository;

const QString connectText = QStringLiteral("Não foi possível conectar ao servidor. Tente novamente.");
const QString anyOtherText = QStringLiteral("Não foi possível concluir esta ação.");
const QString goneText = QStringLiteral("A conversa já não está disponível.");
const QString reconcileText = QStringLiteral("A alteração foi concluída, mas o estado ainda não foi atualizado.");

class DirectInfoPageTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedLifecycleSource> source = std::make_shared<ScriptedLifecycleSource>();
    ScriptedLists lists;
    std::unique_ptr<Repository> repository;
    FakeInfoHost host;
    std::unique_ptr<DirectConversationInfoPageModel> page;

    void SetUp() override {
        repository = std::make_unique<Repository>(Repository::Collaborators{
            source, lists.loader(), {}, {}, &clock, {}, std::nullopt, std::nullopt, std::nullopt});
        repository->startSession(userId);
        host.repo = repository.get();
        QObject::connect(repository.get(), &state::ControllerBase::stateChanged, &host,
                         &DirectConversationInfoHost::changed);
        lists.lists[ConversationListScope::active] = {directSummary()};
        readLists();
    }
    void TearDown() override {
        source->hold = false;
        source->releaseAll();
        page.reset();
        settle();
    }
    // A frame goes by and everything it let run ends.
    void settle() {
        async::flushFrameCallbacks();
        clock.pump();
    }
    void readLists() {
        auth::testing::launch(repository->fetchActive());
        auth::testing::launch(repository->fetchArchived());
        settle();
    }
    DirectConversationInfoPageModel& open(QString peer = peerId) {
        page = std::make_unique<DirectConversationInfoPageModel>(
            DirectConversationInfoRouteArgs{chatId, peer, {QStringLiteral("Bia (reserva)"), std::nullopt}}, &host, clock);
        page->shown();
        settle();
        source->calls.clear();  // the block status read of the first frame
        return *page;
    }
};

// Every way a change from the page can end, and what the person is told.
TEST_F(DirectInfoPageTest, RunnerOutcomes) {
    struct Row {
        const char* name;
        std::optional<Kind> serverFails;
        bool plainFailure;
        bool readBackFails;
        std::vector<QString> notices;
        bool reconciliation;
        std::vector<std::string> pops;
    };
    const Row rows[] = {
        {"success", std::nullopt, false, false, {}, false, {}},
        {"network", Kind::network, false, false, {connectText}, false, {}},
        {"timeout", Kind::timeout, false, false, {connectText}, false, {}},
        {"unavailable", Kind::unavailable, false, false, {connectText}, false, {}},
        {"unauthorized", Kind::unauthorized, false, false, {QStringLiteral("A sessão já não permite esta operação.")}, false, {}},
        {"session expired", Kind::sessionExpired, false, false, {QStringLiteral("A sessão já não permite esta operação.")}, false, {}},
        {"busy", Kind::reconciliationBusy, false, false, {QStringLiteral("A conversa está a mudar. Tente atualizar novamente.")}, false, {}},
        {"archived", Kind::archived, false, false, {QStringLiteral("Desarquive a conversa antes de fixá-la.")}, false, {}},
        {"conflict: any other", Kind::conflict, false, false, {anyOtherText}, false, {}},
        {"not found: closes", Kind::notFound, false, false, {goneText}, false, {"removed"}},
        {"removed: closes", Kind::removed, false, false, {goneText}, false, {"removed"}},
        {"session changed: silence", Kind::sessionChanged, false, false, {}, false, {}},
        {"not a list-state failure: still told", std::nullopt, true, false, {anyOtherText}, false, {}},
        {"accepted, read-back failed", std::nullopt, false, true, {}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.notices.clear();
        host.persistent.clear();
        host.pops.clear();
        source->calls.clear();
        source->failWith = row.serverFails;
        source->failPlainly = row.plainFailure;
        lists.failReads = false;
        readLists();
        DirectConversationInfoPageModel& info = open();
        lists.failReads = row.readBackFails;
        info.tapArchive();
        settle();
        EXPECT_THAT(source->calls, ElementsAre("archive c1"));
        EXPECT_EQ(host.notices, row.notices);
        EXPECT_EQ(host.persistent.size(), row.reconciliation ? 1u : 0u);
        EXPECT_EQ(host.pops, row.pops);
        EXPECT_FALSE(info.archiveBusy());
    }
}

// "Atualizar estado" refreshes only what followed the accepted change; with nothing left to
// refresh it says nothing.
TEST_F(DirectInfoPageTest, TheReconciliationNoticeRefreshesOnlyTheReadBack) {
    DirectConversationInfoPageModel& info = open();
    lists.failReads = true;
    info.tapArchive();
    settle();
    ASSERT_EQ(host.persistent.size(), 1u);
    EXPECT_EQ(host.persistent[0].text, reconcileText);
    EXPECT_EQ(host.persistent[0].label, QStringLiteral("Atualizar estado"));

    lists.failReads = false;
    lists.lists[ConversationListScope::active] = {};
    lists.lists[ConversationListScope::archived] = {directSummary(true)};
    const int loadsBefore = lists.loads;
    host.persistent[0].action();
    settle();
    EXPECT_THAT(source->calls, ElementsAre("archive c1"));  // the server is not asked again
    EXPECT_GT(lists.loads, loadsBefore);
    EXPECT_TRUE(info.archived());
    EXPECT_EQ(host.persistent.size(), 1u);
    EXPECT_THAT(host.notices, IsEmpty());

    // Nothing pending: the repository's plain error ends quietly.
    host.persistent[0].action();
    settle();
    EXPECT_THAT(host.notices, IsEmpty());
    EXPECT_EQ(host.persistent.size(), 1u);
}

// A second tap while a change runs does nothing; a change started elsewhere shows busy too.
TEST_F(DirectInfoPageTest, BusyFromThePageAndFromTheRepository) {
    DirectConversationInfoPageModel& info = open();
    source->hold = true;
    info.tapPin();
    info.tapPin();
    settle();
    EXPECT_TRUE(info.pinBusy());
    EXPECT_THAT(source->calls, ElementsAre("pin c1"));
    source->hold = false;
    source->releaseAll();
    settle();
    EXPECT_FALSE(info.pinBusy());

    source->hold = true;
    auth::testing::launch(repository->archive(chatId));
    settle();
    EXPECT_TRUE(info.archiveBusy());
    info.tapArchive();  // the page's own runner is free, the repository queues the change
    source->hold = false;
    source->releaseAll();
    settle();
    EXPECT_FALSE(info.archiveBusy());
}

// The mute chooser: a dismissal changes nothing, a choice mutes for it, a muted chat unmutes at once.
TEST_F(DirectInfoPageTest, MuteChooserAndUnmute) {
    DirectConversationInfoPageModel& info = open();
    EXPECT_EQ(info.muteTitle(), QStringLiteral("Silenciar notificações"));
    info.tapMute();
    EXPECT_TRUE(info.muteSheetOpen());
    info.chooseMute(QString());
    settle();
    EXPECT_FALSE(info.muteSheetOpen());
    EXPECT_THAT(source->calls, IsEmpty());

    info.tapMute();
    info.chooseMute(QStringLiteral("oneWeek"));
    settle();
    EXPECT_THAT(source->calls, ElementsAre("mute c1 1_week"));

    lists.lists[ConversationListScope::active] = {directSummary(false, false, true)};
    readLists();
    EXPECT_TRUE(info.muted());
    EXPECT_EQ(info.muteTitle(), QStringLiteral("Reativar notificações"));
    EXPECT_EQ(info.muteSubtitle(), QStringLiteral("Silenciada sempre."));
    info.tapMute();
    settle();
    EXPECT_FALSE(info.muteSheetOpen());
    EXPECT_EQ(source->calls.back(), "unmute c1");
}

// Confirmations: dismissed, nothing happens; confirmed, the change runs; a removal closes the
// page with "removed" once, and the lookup turning absent afterwards closes nothing more.
TEST_F(DirectInfoPageTest, ConfirmationsAndTheRemovalCloseOnce) {
    DirectConversationInfoPageModel& info = open();
    ASSERT_TRUE(info.blockEnabled());
    info.tapBlock();
    EXPECT_EQ(info.confirmTitle(), QStringLiteral("Bloquear contacto?"));
    EXPECT_TRUE(info.confirmDestructive());
    info.answerConfirmation(false);
    info.tapClearHistory();
    info.answerConfirmation(false);
    settle();
    EXPECT_THAT(source->calls, IsEmpty());

    source->blockedByMe = true;  // what the server answers once it took the block
    info.tapBlock();
    info.answerConfirmation(true);
    settle();
    EXPECT_THAT(source->calls, Contains("block bia"));
    EXPECT_TRUE(info.blockedByMe());

    lists.lists[ConversationListScope::active] = {};
    info.tapRemove();
    EXPECT_EQ(info.confirmLabel(), QStringLiteral("Remover conversa"));
    info.answerConfirmation(true);
    settle();
    EXPECT_EQ(source->calls.back(), "remove c1");
    readLists();
    info.rebuild();
    settle();
    EXPECT_THAT(host.pops, ElementsAre("removed"));
}

// A conversation the repository already lists shows at once, and the page reads no list itself;
// a failed lookup offers its retry, which reads again even so.
TEST_F(DirectInfoPageTest, AListedConversationIsShownWithoutAReRead) {
    const int loads = lists.loads;
    DirectConversationInfoPageModel& info = open();
    EXPECT_EQ(info.viewKind(), QStringLiteral("full"));
    EXPECT_EQ(lists.loads, loads);
    EXPECT_EQ(info.displayName(), QStringLiteral("Bia Lopes"));
    EXPECT_EQ(info.avatarUrl(), QStringLiteral("/bia.png"));

    // A repository that never read its lists, whose reads fail.
    page.reset();
    repository = std::make_unique<Repository>(Repository::Collaborators{
        source, lists.loader(), {}, {}, &clock, {}, std::nullopt, std::nullopt, std::nullopt});
    repository->startSession(userId);
    host.repo = repository.get();
    QObject::connect(repository.get(), &state::ControllerBase::stateChanged, &host, &DirectConversationInfoHost::changed);
    lists.failReads = true;
    readLists();
    DirectConversationInfoPageModel& failed = open();
    EXPECT_EQ(failed.viewKind(), QStringLiteral("failure"));
    lists.failReads = false;
    const int before = lists.loads;
    failed.retryLookup();
    settle();
    EXPECT_GT(lists.loads, before);
    EXPECT_EQ(failed.viewKind(), QStringLiteral("full"));
}

// The lookup turning absent closes the page once however often it rebuilds.
TEST_F(DirectInfoPageTest, AnAbsentLookupClosesOnce) {
    lists.lists[ConversationListScope::active] = {directSummary()};
    DirectConversationInfoPageModel& info = open();
    EXPECT_EQ(info.viewKind(), QStringLiteral("full"));
    lists.lists[ConversationListScope::active] = {};
    readLists();
    EXPECT_EQ(info.viewKind(), QStringLiteral("loading"));
    info.rebuild();
    info.rebuild();
    settle();
    info.rebuild();
    settle();
    EXPECT_THAT(host.pops, ElementsAre("removed"));
}

// Leaving the session pops to the first route once; a page opened signed out never does, and a
// page of an ended session closes nothing for a removal.
TEST_F(DirectInfoPageTest, TheSessionRule) {
    DirectConversationInfoPageModel& info = open();
    host.setAuth(auth::AuthState::signedIn(userId, 4));
    host.setAuth(auth::AuthState::signedOut());
    EXPECT_EQ(host.popsToFirst, 1);
    EXPECT_EQ(info.displayName(), QStringLiteral("Conversa"));
    source->failWith = Kind::notFound;
    info.tapArchive();
    settle();
    // The change still runs in API mode; its failure, in another session, shows nothing.
    EXPECT_EQ(source->calls.back(), "archive c1");
    EXPECT_THAT(host.pops, IsEmpty());
    EXPECT_THAT(host.notices, IsEmpty());

    page.reset();
    host.popsToFirst = 0;
    host.auth = auth::AuthState::signedOut();
    open();
    host.setAuth(auth::AuthState::signedIn(userId, 5));
    EXPECT_EQ(host.popsToFirst, 0);
}

// The privacy tile through the page's own block read.
TEST_F(DirectInfoPageTest, BlockTile) {
    struct Row {
        const char* name;
        QString peer;
        bool fails;
        bool blockedByMe;
        const char* key;
        const char* title;
        const char* subtitle;
        bool enabled;
    };
    const Row rows[] = {
        {"available", peerId, false, false, "block", "Bloquear contacto", "Impedir novas mensagens individuais.", true},
        {"paused by me", peerId, false, true, "block", "Desbloquear contacto", "Você pausou esta conexão.", true},
        {"read failed", peerId, true, false, "retry", "Tentar novamente", "Não foi possível verificar o estado do bloqueio.", true},
        {"no peer: never read", QString(), false, false, "block", "Bloquear contacto", "A verificar o estado do bloqueio…", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int readsBefore = source->statusReads;
        source->failBlockStatus = row.fails;
        source->blockedByMe = row.blockedByMe;
        DirectConversationInfoPageModel& info = open(row.peer);
        EXPECT_EQ(info.blockRetry(), std::string(row.key) == "retry");
        EXPECT_EQ(info.blockTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(info.blockSubtitle(), QString::fromUtf8(row.subtitle));
        EXPECT_EQ(info.blockEnabled(), row.enabled);
        EXPECT_EQ(source->statusReads - readsBefore, row.peer.isEmpty() ? 0 : 1);
        EXPECT_EQ(info.showsReport(), !row.peer.isEmpty());
    }
    source->failBlockStatus = false;
    page->tapBlock();  // the retry tile reads again
    settle();
    EXPECT_FALSE(page->blockRetry());
}

// A connection that becomes unavailable while the page is open takes the photo, the about note,
// the edit button, sharing and adding to groups away at once, without a reload.
TEST_F(DirectInfoPageTest, AnUnavailableConnectionArrivingLive) {
    DirectConversationInfoPageModel& info = open();
    ASSERT_EQ(info.avatarUrl(), QStringLiteral("/bia.png"));
    ASSERT_TRUE(info.showsEdit() && info.canShare() && info.groupRowEnabled());
    EXPECT_EQ(info.aboutConversationId(), chatId);
    EXPECT_EQ(info.statusUserId(), peerId);
    const int loads = lists.loads;
    repository->applyConnectionAvailability(peerId, DirectConnectionAvailability::unavailable);
    EXPECT_FALSE(info.available());
    EXPECT_EQ(info.avatarUrl(), QString());
    EXPECT_EQ(info.aboutConversationId(), QString());
    EXPECT_EQ(info.statusUserId(), QString());
    EXPECT_FALSE(info.showsEdit());
    EXPECT_FALSE(info.canShare());
    EXPECT_FALSE(info.groupRowEnabled());
    EXPECT_FALSE(info.blockedByMe());
    EXPECT_EQ(lists.loads, loads);
}

// Outside API mode the fallback identity with every tile disabled.
TEST_F(DirectInfoPageTest, OutsideApiModeEverythingIsDisabled) {
    host.api = false;
    DirectConversationInfoPageModel& info = open();
    EXPECT_EQ(info.viewKind(), QStringLiteral("full"));
    EXPECT_EQ(info.displayName(), QStringLiteral("Bia (reserva)"));
    EXPECT_FALSE(info.pinEnabled());
    EXPECT_FALSE(info.blockEnabled());
    EXPECT_FALSE(info.groupRowEnabled());
    EXPECT_FALSE(info.showsEdit());
    EXPECT_EQ(info.blockSubtitle(), QStringLiteral("A verificar o estado do bloqueio…"));
    info.tapArchive();
    info.tapMute();
    settle();
    EXPECT_THAT(source->calls, IsEmpty());
    EXPECT_FALSE(info.muteSheetOpen());
}

// The group sheet lists the groups the user manages that lack the contact, and always offers
// "Criar grupo".
TEST_F(DirectInfoPageTest, GroupSheet) {
    const auto groupOf = [](const char* id, std::optional<GroupConversationRole> role, bool withPeer) {
        Conversation c;
        c.id = QString::fromLatin1(id);
        c.title = QStringLiteral("Grupo ") + c.id;
        c.type = ConversationType::group;
        c.currentUserRole = role;
        if (withPeer) c.members = {Contact{peerId, QStringLiteral("Bia"), {}, {}, {}}};
        return c;
    };
    host.list.phase = ConversationsState::Phase::data;
    host.list.conversations = {groupOf("g1", GroupConversationRole::owner, false),
                               groupOf("g2", GroupConversationRole::admin, false),
                               groupOf("g3", GroupConversationRole::member, false),
                               groupOf("g4", GroupConversationRole::owner, true), directSummary().toConversation()};
    DirectConversationInfoPageModel& info = open();
    info.openGroupSheet();
    ASSERT_TRUE(info.groupSheetOpen());
    EXPECT_EQ(info.groupSheetHeading(), QStringLiteral("Adicionar Bia Lopes a um grupo"));
    ASSERT_EQ(info.groupOptions().size(), 2u);
    EXPECT_EQ(info.groupOptions()[0].id, QStringLiteral("g1"));
    EXPECT_EQ(info.groupOptions()[1].id, QStringLiteral("g2"));
    info.chooseGroup(QStringLiteral("g2"));
    settle();
    EXPECT_THAT(host.added, ElementsAre("g2 bia"));
    EXPECT_THAT(host.notices, ElementsAre(QStringLiteral("Bia Lopes faz parte de Grupo g2.")));

    host.list.conversations = {groupOf("g3", GroupConversationRole::member, false)};
    info.openGroupSheet();
    EXPECT_TRUE(info.groupOptions().empty());
    info.createGroup();
    EXPECT_FALSE(info.groupSheetOpen());
    EXPECT_THAT(host.opened, ElementsAre("create group with bia Bia Lopes"));
}

// The navigation rows: search pops with "search" once; the others open their pages.
TEST_F(DirectInfoPageTest, NavigationRows) {
    DirectConversationInfoPageModel& info = open();
    info.openSharedContent();
    info.openStorage();
    info.openStarred();
    info.report();
    info.share();
    settle();
    EXPECT_THAT(host.opened, ElementsAre("shared c1", "storage c1", "starred c1", "report c1", "share bia"));
    EXPECT_THAT(host.notices, ElementsAre(QStringLiteral("Contato compartilhado.")));
    info.search();
    info.search();
    info.back();
    EXPECT_THAT(host.pops, ElementsAre("search"));
}

// The edit button: without a card it asks first, saves the contact and opens the editor on the
// card read afresh; declined, nothing happens; a card that never comes is a failure.
TEST_F(DirectInfoPageTest, EditSavesTheContactFirstWhenThereIsNoCard) {
    DirectConversationInfoPageModel& info = open();
    EXPECT_EQ(info.editTooltip(), QStringLiteral("Salvar ou editar contato"));
    info.edit();
    settle();
    EXPECT_EQ(info.confirmTitle(), QStringLiteral("Adicionar aos contatos?"));
    EXPECT_EQ(info.confirmMessage(), QStringLiteral("Bia Lopes"));
    info.answerConfirmation(false);
    settle();
    EXPECT_THAT(host.opened, IsEmpty());

    info.edit();
    settle();
    info.answerConfirmation(true);
    settle();
    EXPECT_THAT(host.opened, ElementsAre("save contact c1"));
    EXPECT_THAT(host.notices, ElementsAre(QStringLiteral("Não foi possível abrir os dados do contato.")));

    host.opened.clear();
    host.notices.clear();
    contacts::ContactPersonalDetails card;
    card.givenName = QStringLiteral("Beatriz");
    host.detailsOnceSaved = card;
    info.edit();
    settle();
    info.answerConfirmation(true);
    settle();
    EXPECT_THAT(host.opened, ElementsAre("save contact c1", "edit bia"));
    EXPECT_THAT(host.notices, IsEmpty());
}

// The report row is absent when the peer is the signed-in user.
TEST_F(DirectInfoPageTest, NoReportForOneself) {
    EXPECT_FALSE(open(userId).showsReport());
}

}  // namespace
}  // namespace trivalo::conversations::testing
