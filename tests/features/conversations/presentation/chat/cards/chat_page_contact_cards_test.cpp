#include "../../chat_page_test_support.h"
#include "contact_cards_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

ChatMessage cardIn(const QString& conversationId) {
    ChatMessage::Fields f = cardMessage(peer, QStringLiteral("Bia")).fields();
    f.conversationId = conversationId;
    f.senderId = peer;
    return ChatMessage(std::move(f));
}

// The page hands its cards what it knows itself: the messages it presents, the session, its route
// and its notices; and a card the row draws finds its message there.
TEST(ChatPageContactCards, ThePageFillsTheCardsFromWhatItPresents) {
    ChatHarness h;
    h.snapshot = listOf({cardIn(chatId)});
    std::unique_ptr<ChatPageModel> page = h.page();
    h.clock.pump();
    ChatContactCards* cards = page->contactCards();
    ASSERT_NE(cards, nullptr);
    const ChatContactCardSources& sources = cards->sources();
    ASSERT_TRUE(sources.message(QStringLiteral("card-client-1")).has_value());
    EXPECT_FALSE(sources.message(QStringLiteral("nothing")).has_value());
    EXPECT_EQ(sources.identity(), std::optional(auth::AuthenticatedSessionIdentity{me, 3}));
    EXPECT_TRUE(sources.routeIsCurrent());
    h.routeCurrent = false;
    EXPECT_FALSE(sources.routeIsCurrent());
    h.routeCurrent = true;
    const std::vector<ChatMessageRow>& rows = page->messageRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().mainBlock, ChatMainBlock::contactCard);
    EXPECT_TRUE(rows.front().cardInteractive);
    EXPECT_FALSE(rows.front().cardUnavailable);

    // Without a directory behind it the card keeps its own name and its failure reaches the page's
    // notices.
    ChatContactCardModel card;
    card.setInteractive(rows.front().cardInteractive);
    card.setReadOnly(rows.front().cardUnavailable);
    card.setIdentity(rows.front().identity);
    card.setCards(cards);
    h.clock.pump();
    EXPECT_TRUE(card.rendered());
    EXPECT_EQ(card.shownName(), QStringLiteral("Bia"));
    card.openChat();
    h.clock.pump();
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Não foi possível abrir a conversa.")});

    // The message left the list: the card draws nothing.
    h.snapshot = listOf({});
    page->rebuild();
    h.clock.pump();
    EXPECT_FALSE(card.rendered());
}

}  // namespace
}  // namespace trivalo::conversations::testing
