#include "features/conversations/presentation/chat/composer/chat_composer_sources.h"

#include "ruis_chat_session_fixture.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/application/local_outbox_hooks.h"
#include "features/conversations/application/local_outbox_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "features/conversations/domain/message_text_rules.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode (see RuisChatSessionTest) with her outbox going online with the
// realtime connection, as the gate starts it, and her chat with Rui open; Rui wrote first.
class ChatComposerDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"Vens amanhã?"}));

        state::ProviderContainer& session = *scope->container();
        outboxLease = startOutboxBootstrap(session);
        chatHeld = session.listen(messagesProvider(conversation),
                                  [](const std::optional<MessagesState>&, const MessagesState&) {});
        chat = &session.read(messagesProvider(conversation).controller);

        ChatComposerHooks hooks;
        hooks.showNotice = [this](const QString& text) { notices.push_back(text); };
        hooks.scrollToLatest = [this](bool) { ++scrolls; };
        composer = makeChatComposer(session, conversation, std::move(hooks));
        ChatComposerFlags flags;
        flags.enabled = true;
        composer->setFlags(flags);
    }

    void TearDown() override {
        composer.reset();
        chatHeld.close();
        outboxLease.reset();
        RuisChatSessionTest::TearDown();
    }

    // What the chat shows: its window merged with the outbox, as the message list merges it.
    QList<ChatMessage> shown() const {
        const LocalOutboxView view = container->read(localOutboxProvider);
        return mergeLocalOutbox(view, conversation.id, chat->messages().value_or(QList<ChatMessage>{}));
    }

    std::optional<ChatMessage> shownWith(const QString& content) const {
        const QList<ChatMessage> list = shown();
        const auto found = std::find_if(list.begin(), list.end(), [&](const ChatMessage& m) { return m.content() == content; });
        return found == list.end() ? std::nullopt : std::optional(*found);
    }

    int countWith(const QString& content) const {
        const QList<ChatMessage> list = shown();
        return static_cast<int>(
            std::count_if(list.begin(), list.end(), [&](const ChatMessage& m) { return m.content() == content; }));
    }

    bool ready() const {
        const LocalOutboxView view = container->read(localOutboxProvider);
        return view.ready && composer->draftScopeCurrent() && container->read(remoteRealtimeDataSourceProvider)->isConnected() &&
               chat->messages().has_value() && !chat->messages()->isEmpty();
    }

    std::shared_ptr<void> outboxLease;
    state::Subscription chatHeld;
    MessagesController* chat = nullptr;
    std::unique_ptr<ChatComposerModel> composer;
    std::vector<QString> notices;
    int scrolls = 0;
};

// A reply typed in the composer goes into the durable outbox: the composer and the draft empty
// once it is stored, the outbox copy shows at once, and the server's copy replaces it (one
// message, with a server id and the reply reference) once the outbox has posted it.
TEST_F(ChatComposerDevServerTest, ATextSentThroughTheOutboxIsReplacedByTheServersCopy) {
    ASSERT_TRUE(waitUntil([&] { return ready(); })) << describe(container->read(localHistoryControllerProvider))
                                                    << server.stderrTail().toStdString();
    const QList<ChatMessage> before = *chat->messages();
    const auto ruis = std::find_if(before.begin(), before.end(), [&](const ChatMessage& m) { return m.id() == ruisMessageIds.front(); });
    ASSERT_NE(ruis, before.end());
    // The composer follows the controller's choices and the drafts store on its own.
    chat->startReply(*ruis);
    ASSERT_TRUE(composer->replyVisible());
    EXPECT_EQ(composer->replyPreview(), "Vens amanhã?");
    EXPECT_EQ(composer->replySenderName(), rui.id);
    const std::shared_ptr<ConversationDrafts> drafts = container->read(conversationDraftsProvider);
    drafts->update(conversation.id, QStringLiteral("escrito noutro lado"));
    EXPECT_EQ(composer->text(), QStringLiteral("escrito noutro lado"));

    composer->userEdited(QStringLiteral("  Vou, sim "), 11);
    EXPECT_EQ(drafts->textFor(conversation.id), QStringLiteral("  Vou, sim "));
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); })) << server.stderrTail().toStdString();
    EXPECT_EQ(composer->text(), QString());
    EXPECT_EQ(drafts->textFor(conversation.id), QString());
    EXPECT_FALSE(chat->replyTarget().has_value());
    EXPECT_FALSE(composer->replyVisible());
    EXPECT_TRUE(notices.empty());
    EXPECT_GE(scrolls, 1);

    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ChatMessage> m = shownWith(QStringLiteral("Vou, sim"));
        // messages() answers a copy each time: the search walks one of them, never the begin of one
        // and the end of another.
        const QList<ChatMessage> window = chat->messages().value_or(QList<ChatMessage>{});
        return m && isObjectIdText(m->id()) &&
               std::any_of(window.begin(), window.end(), [&](const ChatMessage& c) { return c.id() == m->id(); });
    })) << describe(container->read(localHistoryControllerProvider))
        << server.stderrTail().toStdString();
    EXPECT_EQ(countWith(QStringLiteral("Vou, sim")), 1);
    const ChatMessage copy = *shownWith(QStringLiteral("Vou, sim"));
    EXPECT_EQ(copy.senderId(), ana.id);
    ASSERT_TRUE(copy.replyTo().has_value());
    EXPECT_EQ(copy.replyTo()->messageId, ruisMessageIds.front());
    EXPECT_EQ(copy.replyTo()->senderId, rui.id);
    EXPECT_EQ(copy.replyTo()->previewText, QStringLiteral("Vens amanhã?"));
}

// "Editar" on Ana's own message loads its text into the composer (writing no draft); sending
// saves the edit on the server, the chat shows the edited text, and the composer empties.
TEST_F(ChatComposerDevServerTest, AnEditIsSaved) {
    ASSERT_TRUE(waitUntil([&] { return ready(); })) << server.stderrTail().toStdString();
    composer->userEdited(QStringLiteral("Chego às oito"), 13);
    composer->send();
    std::optional<ChatMessage> mine;
    ASSERT_TRUE(waitUntil([&] {
        const QList<ChatMessage> list = chat->messages().value_or(QList<ChatMessage>{});
        const auto found = std::find_if(list.begin(), list.end(), [](const ChatMessage& m) {
            return m.content() == QStringLiteral("Chego às oito") && isObjectIdText(m.id());
        });
        if (found != list.end()) mine = *found;
        return mine.has_value();
    })) << server.stderrTail().toStdString();

    const std::shared_ptr<ConversationDrafts> drafts = container->read(conversationDraftsProvider);
    chat->startEdit(*mine, false);
    ASSERT_TRUE(composer->editing());
    async::flushFrameCallbacks();
    EXPECT_EQ(composer->text(), QStringLiteral("Chego às oito"));
    EXPECT_EQ(drafts->textFor(conversation.id), QString()) << "loading an edit writes no draft";
    EXPECT_TRUE(composer->editing());

    composer->userEdited(QStringLiteral("Chego às nove"), 13);
    composer->send();
    ASSERT_TRUE(waitUntil([&] {
        const QList<ChatMessage> list = chat->messages().value_or(QList<ChatMessage>{});
        return std::any_of(list.begin(), list.end(), [&](const ChatMessage& m) {
            return m.id() == mine->id() && m.content() == QStringLiteral("Chego às nove") && m.editedAt();
        });
    })) << server.stderrTail().toStdString();
    ASSERT_TRUE(waitUntil([&] { return composer->text().isEmpty(); }));
    EXPECT_FALSE(composer->editing());
    EXPECT_FALSE(chat->editTarget().has_value());
    EXPECT_EQ(drafts->textFor(conversation.id), QString());
    EXPECT_TRUE(notices.empty());
}

// A conversation's controller made afresh (its entry invalidated) is the one the composer follows
// and sends through from then on.
TEST_F(ChatComposerDevServerTest, AControllerMadeAfreshIsFollowed) {
    ASSERT_TRUE(waitUntil([&] { return ready(); })) << server.stderrTail().toStdString();
    state::ProviderContainer& session = *scope->container();
    const QPointer<MessagesController> replaced(chat);
    session.invalidate(messagesProvider(conversation));
    // The new controller may sit where the old one was: only the old one's end tells them apart.
    ASSERT_TRUE(waitUntil([&] { return replaced.isNull(); }));
    MessagesController& fresh = session.read(messagesProvider(conversation).controller);
    chat = &fresh;
    ASSERT_TRUE(waitUntil([&] { return ready(); })) << server.stderrTail().toStdString();
    const QList<ChatMessage> list = *fresh.messages();
    fresh.startReply(list.front());
    EXPECT_TRUE(composer->replyVisible());
    composer->userEdited(QStringLiteral("Pela nova"), 9);
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return !composer->sending(); }));
    EXPECT_EQ(composer->text(), QString()) << "the send counted the fresh controller as current";
    EXPECT_FALSE(fresh.replyTarget().has_value());
    EXPECT_TRUE(notices.empty());
}

// A direct chat stays open after a sign-out: its composer outlives the session's scope, empties
// (its draft key names the ended session) and sends nothing, and it ends safely later.
TEST_F(ChatComposerDevServerTest, TheComposerOutlivesTheSessionItWasMadeIn) {
    ASSERT_TRUE(waitUntil([&] { return ready(); })) << server.stderrTail().toStdString();
    composer->userEdited(QStringLiteral("quase enviado"), 13);
    chatHeld.close();
    chat = nullptr;
    authState = auth::AuthState::signedOut();
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(std::nullopt);
    ASSERT_EQ(scope->container(), nullptr);
    EXPECT_EQ(composer->text(), QString());
    EXPECT_FALSE(composer->draftScopeCurrent());

    composer->userEdited(QStringLiteral("depois"), 6);
    composer->send();
    composer->cancelReply();
    composer->refresh();
    EXPECT_FALSE(composer->sending());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(container->read(localOutboxProvider).records.empty());
    composer.reset();
}

// The outbox takes at most 4000 characters once trimmed: one more is refused with the notice and
// the text stays for the user to shorten; exactly 4000 is stored.
TEST_F(ChatComposerDevServerTest, ATextTooLongForTheOutboxStaysInTheComposer) {
    ASSERT_TRUE(waitUntil([&] { return ready(); })) << server.stderrTail().toStdString();
    const QString tooLong = QStringLiteral("  ") + QString(4001, u'a') + QStringLiteral("\n");
    composer->userEdited(tooLong, tooLong.size());
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return !composer->sending() && !notices.empty(); }));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Não foi possível guardar a mensagem. Tente novamente.")});
    EXPECT_EQ(composer->text(), tooLong);

    const QString longest = QString(4000, u'b');
    composer->userEdited(longest, longest.size());
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return !composer->sending() && composer->text().isEmpty(); }));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(shownWith(longest).has_value());
}

}  // namespace
}  // namespace trivalo::conversations
