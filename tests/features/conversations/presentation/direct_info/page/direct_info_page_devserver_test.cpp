/*
 * Drives the live direct info page model against a development server, from tap to stored result.
 * SetUp signs Ana in, builds her chat with Rui and taps the chat title, so the info page arrives
 * through real navigation. The tests then call the page's tap methods and wait until the state has
 * changed and the busy flag is down. Notices from the chat and the messenger land in one list,
 * `shown`, so an empty list means the change went through silently. Several tests also ask the
 * server, to prove that the effect exists outside the page.
 */
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_page_model.h"

#include "../../ruis_chat_session_fixture.h"
#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_pages.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// Says that the change was completed but the state has not been refreshed yet. Notices are
// compared by their full text, so it must match the page's wording exactly.
const QString reconcileText = QStringLiteral("A alteração foi concluída, mas o estado ainda não foi atualizado.");

// Ana signed in with her chat with Rui; the chat is the live chat page over the session, its
// pages pushed on a navigator, the info page's notices on a messenger.
class DirectInfoPageDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"olá, Ana"}));
        // The callback does nothing. What counts is the subscription, which is held until TearDown
        // closes it.
        lifecycleBound = scope->container()->listen(authenticatedConversationLifecycleBootstrapProvider,
                                                    [](const std::optional<bool>&, const bool&) {});
        messenger = std::make_unique<navigation::Messenger>(*container->read(platform::clockProvider));
        // Records a text only when the change leaves a notice visible, so a notice going away adds
        // no entry.
        QObject::connect(messenger.get(), &navigation::Messenger::currentChanged, messenger.get(), [this] {
            if (messenger->visible()) shown.push_back(messenger->text());
        });
        // Registered under this fixture as key. TearDown clears it with the same key before the
        // messenger is destroyed.
        setDirectInfoSharedMessenger(this, messenger.get());
        // The home route makes the depth 1, so the info page is expected at 2, and a return to 1
        // means it was closed.
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
        ChatPageParameters parameters;
        parameters.conversation = conversation;
        parameters.onClose = [this] { ++closes; };
        // The chat's own notices go to `shown` as well, next to the messenger's.
        chat = makeChatPage(*container, std::move(parameters),
                            ChatPageHost{[this](const QString& text) { shown.push_back(text); }, &navigator, {}, {}});
        ASSERT_TRUE(until([&] {
            async::flushFrameCallbacks();
            return !chat->masked() && chat->displayedConversation().members.size() == 2;
        })) << server.stderrTail().toStdString();
        chat->header()->tapTitle();
        ASSERT_TRUE(until([&] { return navigator.depth() == 2; }));
        // Borrowed from the navigator's entry, so the pointer is valid only while that route stays
        // on the stack.
        info = qobject_cast<DirectConversationInfoPageModel*>(navigator.entries().back().model.get());
        ASSERT_TRUE(info);
        // No view is attached in this test, so the model is told by hand that it is on screen.
        info->shown();
        // Waiting for the full view with blocking enabled lets each test tap at once, without a
        // wait of its own.
        ASSERT_TRUE(until([&] { return info->viewKind() == QStringLiteral("full") && info->blockEnabled(); }))
            << info->viewKind().toStdString() << server.stderrTail().toStdString();
    }

    // The borrowed page pointer goes first, then the chat and the routes. Deferred deletes are
    // delivered by hand because deleteLater otherwise waits for the event loop, and the models
    // would outlive the messenger and the session. The base class ends the session last.
    void TearDown() override {
        info = nullptr;
        chat.reset();
        navigator.popUntil([](const navigation::Route&) { return false; });
        // The pages that left go before the session they read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearDirectInfoSharedMessenger(this);
        messenger.reset();
        lifecycleBound.close();
        RuisChatSessionTest::TearDown();
    }

    // Waits with frames going by, as on screen.
    static bool until(const std::function<bool()>& done) {
        return waitUntil([&] {
            async::flushFrameCallbacks();
            return done();
        });
    }
    // Exact match against every notice since the start or the last clear, whether or not it is
    // still visible.
    bool noticed(const QString& text) const { return std::find(shown.begin(), shown.end(), text) != shown.end(); }
    std::string notices() const {
        std::string all;
        for (const QString& text : shown) all += text.toStdString() + " | ";
        return all;
    }
    // Posts as Rui straight to the server, past Ana's page, and returns the HTTP status. Each
    // message needs its own client id, so a static counter supplies the last group: the first call
    // ends in 000000000101. The counter goes on across tests in the same process.
    int ruiSends(const char* text) {
        static int n = 100;
        return server
            .control("POST", QStringLiteral("/api/v1/messages"),
                     Json{{"conversationId", conversation.id.toStdString()},
                          {"clientId", QStringLiteral("00000000-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0')).toStdString()},
                          {"content", text}},
                     rui.accessToken)
            .status;
    }

    navigation::Navigator navigator;
    std::unique_ptr<navigation::Messenger> messenger;
    std::vector<QString> shown;
    int closes = 0;
    state::Subscription lifecycleBound;
    std::unique_ptr<ChatPageModel> chat;
    DirectConversationInfoPageModel* info = nullptr;
};

TEST_F(DirectInfoPageDevServerTest, MutesPinsArchivesAndUnarchives) {
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/conversations/") + conversation.id + QStringLiteral("/info"));
    info->tapMute();
    info->chooseMute(QStringLiteral("oneHour"));
    // Both halves are needed: the flag shows that the change is visible, and the busy check that
    // the operation has ended before the next tap.
    ASSERT_TRUE(until([&] { return info->muted() && !info->muteBusy(); })) << notices();
    // Only the start is compared, as the end time that follows depends on when the test runs.
    EXPECT_TRUE(info->muteSubtitle().startsWith(QStringLiteral("Silenciada até "))) << info->muteSubtitle().toStdString();

    info->tapPin();
    ASSERT_TRUE(until([&] { return info->pinned() && !info->pinBusy(); })) << notices();
    info->tapArchive();
    ASSERT_TRUE(until([&] { return info->archived() && !info->archiveBusy(); })) << notices();
    // The same tap reverses the action, as the page now knows the conversation is archived.
    info->tapArchive();
    ASSERT_TRUE(until([&] { return !info->archived() && !info->archiveBusy(); })) << notices();
    EXPECT_TRUE(shown.empty()) << notices();
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(DirectInfoPageDevServerTest, BlocksSoRuisSendFailsAndUnblocks) {
    info->tapBlock();
    ASSERT_TRUE(info->confirming());
    info->answerConfirmation(true);
    ASSERT_TRUE(until([&] { return info->blockedByMe() && !info->blockBusy(); })) << notices();
    EXPECT_EQ(info->blockTitle(), QStringLiteral("Desbloquear contacto"));
    EXPECT_FALSE(info->canShare());
    // Any status from 400 up counts as refused. The same call gives 201 once Rui is unblocked.
    EXPECT_GE(ruiSends("ainda aí?"), 400);

    info->tapBlock();
    info->answerConfirmation(true);
    ASSERT_TRUE(until([&] { return !info->blockedByMe() && !info->blockBusy(); })) << notices();
    EXPECT_EQ(ruiSends("e agora?"), 201);
}

TEST_F(DirectInfoPageDevServerTest, ClearsTheHistoryThenRemovingClosesThePageAndTheChat) {
    info->tapClearHistory();
    info->answerConfirmation(true);
    // Waits for the operation to start before waiting for its end. Otherwise the second wait could
    // pass at once, before anything had begun.
    ASSERT_TRUE(until([&] { return info->clearHistoryBusy(); }));
    ASSERT_TRUE(until([&] { return !info->clearHistoryBusy(); })) << notices();
    EXPECT_TRUE(shown.empty()) << notices();

    info->tapRemove();
    info->answerConfirmation(true);
    ASSERT_TRUE(until([&] { return navigator.depth() == 1 && closes == 1; })) << notices();
    // The route that owned the model has been popped, so the pointer must not be used again.
    info = nullptr;
    EXPECT_TRUE(shown.empty()) << notices();
}

TEST_F(DirectInfoPageDevServerTest, AddsRuiToAGroup) {
    const trivalo::testing::SeededUser caio = server.seedUser(QStringLiteral("caio"));
    // The group is made by Ana with Caio alone, so finding Rui among its members later can only
    // come from the page.
    const auto made = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                     Json{{"name", "Viagem"}, {"memberUserIds", Json::array({caio.id.toStdString()})}},
                                     ana.accessToken);
    ASSERT_LT(made.status, 300) << made.body.dump();
    const QString groupId = QString::fromStdString(made.body.at("id").get<std::string>());
    info->openGroupSheet();
    // The group was created directly on the server, so the page may learn of it late. Each try
    // rebuilds the model and looks for the group's id among the options.
    ASSERT_TRUE(until([&] {
        info->rebuild();
        const auto& options = info->groupOptions();
        return std::any_of(options.begin(), options.end(), [&](const DirectInfoGroupOption& o) { return o.id == groupId; });
    })) << info->groupSheetPhase().toStdString();
    info->chooseGroup(groupId);
    ASSERT_TRUE(until([&] { return noticed(info->displayName() + QStringLiteral(" faz parte de Viagem.")); }))
        << notices();
    // The notice shows only what the page believes, so the member list is fetched from the server
    // too.
    const auto members = server.control("GET", QStringLiteral("/api/v1/conversations/%1/group/members").arg(groupId),
                                        nullptr, ana.accessToken);
    ASSERT_LT(members.status, 300) << members.body.dump();
    EXPECT_NE(members.body.dump().find(rui.id.toStdString()), std::string::npos) << members.body.dump();
}

// The server takes the pin but the lists cannot be read back: the persistent notice, and its
// "Atualizar estado" settles the pin without asking the server again.
TEST_F(DirectInfoPageDevServerTest, AFailedReadBackIsSettledFromTheNotice) {
    // Queues two failing answers with status 500 for Ana's history sync, so the read after the pin
    // cannot succeed.
    const auto queued = server.control("POST", QStringLiteral("/__dev/history-sync/failures"),
                                       Json{{"userId", ana.id.toStdString()}, {"status", 500}, {"times", 2}});
    ASSERT_EQ(queued.status, 200) << queued.body.dump();
    info->tapPin();
    ASSERT_TRUE(until([&] { return noticed(reconcileText) && !info->pinBusy(); })) << notices();
    EXPECT_EQ(messenger->text(), reconcileText);
    EXPECT_EQ(messenger->actionLabel(), QStringLiteral("Atualizar estado"));

    LocalHistoryController& history = container->read(localHistoryControllerProvider.controller);
    // Synchronizes at least once and at most three times, stopping when no issue is left. If one
    // queued failure remains, the first pass uses it up and the second succeeds.
    for (int pass = 0; pass < 3 && (history.state().issue || pass == 0); ++pass) waitForTask(history.requestSynchronization());
    ASSERT_FALSE(history.state().issue.has_value());
    // Emptied so that the last check sees only notices raised after the action was triggered.
    shown.clear();
    messenger->triggerAction();
    ASSERT_TRUE(until([&] { return info->pinned() && !info->pinBusy(); })) << notices();
    EXPECT_FALSE(noticed(reconcileText)) << notices();
}

}  // namespace
}  // namespace trivalo::conversations
