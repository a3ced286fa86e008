/*
 * Runs ConversationRepository against the server of the base fixture, from the call through the
 * network to the parsed answer. One helper builds the repository with or without the API client
 * over the same server address, so a poll written through one configuration can be read through
 * the other. Each task is awaited before the next one starts, because later steps use ids taken
 * from earlier answers.
 */
#include "conversations_rest_fixture.h"
#include "core/network/secondary_http_client.h"
#include "features/conversations/data/conversation_repository.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;

network::IsCurrent always() {
    return [] { return true; };
}

class ConversationRepositoryIntegrationTest : public RestSourcesTest {
protected:
    // Without `api` the repository gets a null API client and has only the secondary client to
    // work with. Each call builds a new repository with its own token store, but all of them share
    // the guard of `life`.
    ConversationRepository repository(bool api) {
        auto tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-ana"), std::nullopt);
        auto secondary = network::SecondaryHttpClient::create(std::make_shared<network::NetworkHttpClient>(manager),
                                                              async::systemClock(), tokens, nullptr, server->baseUrl());
        return ConversationRepository(std::move(secondary), api ? client : nullptr, life.guard());
    }

    auth::SessionLife life{auth::AuthenticatedSessionIdentity{anaId, 1}};
};

TEST_F(ConversationRepositoryIntegrationTest, UserSearch) {
    ConversationRepository subject = repository(true);
    // The upper-case query has to find Rui and nobody else, so matching ignores case.
    const QList<Contact> found = waitForTask(subject.search(QStringLiteral("RU")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, ruiId);
    EXPECT_EQ(found[0].name, QStringLiteral("Rui"));
    EXPECT_TRUE(waitForTask(subject.search(QString())).isEmpty());
}

// Sent, read back with the own choice in both configurations, voted; the vote is personal.
TEST_F(ConversationRepositoryIntegrationTest, PollSentAndVoted) {
    ConversationRepository subject = repository(true);
    const QString conversationId = waitForTask(subject.createDirect(ruiId)).id;
    // The stray spaces are deliberate: " Onde? " and "Serra " must come back as "Onde?" and
    // "Serra".
    const ChatMessage sent = waitForTask(subject.createPoll(QStringLiteral("k-poll"), conversationId, always(),
                                                            {QStringLiteral(" Praia"), QStringLiteral("Serra ")},
                                                            QStringLiteral(" Onde? ")));
    ASSERT_TRUE(sent.poll().has_value());
    EXPECT_EQ(sent.poll()->question, QStringLiteral("Onde?"));
    ASSERT_EQ(sent.poll()->options.size(), 2);
    EXPECT_EQ(sent.poll()->options[1].label, QStringLiteral("Serra"));

    for (const bool api : {true, false}) {
        ConversationRepository reader = repository(api);
        const MessagePoll unvoted = waitForTask(reader.readPoll(sent.id()));
        // No vote has been cast yet, so the answer must state the choice and state it as none; a
        // set flag with an empty option id tells that apart from an answer that is silent about
        // it.
        EXPECT_TRUE(unvoted.hasPersonalChoice) << api;
        EXPECT_EQ(unvoted.myOptionId, std::nullopt) << api;
    }

    const QString chosen = sent.poll()->options[1].id;
    const MessagePoll voted = waitForTask(subject.votePoll(always(), sent.id(), chosen));
    EXPECT_EQ(voted.myOptionId, chosen);
    EXPECT_EQ(voted.totalVotes, 1);
    EXPECT_EQ(voted.options[1].votes, 1);
    // The revision has to grow with the vote, which lets the voted poll be told from the one first
    // sent.
    EXPECT_GT(voted.revision, sent.poll()->revision);
    EXPECT_EQ(waitForTask(subject.readPoll(sent.id())).myOptionId, chosen);
}

TEST_F(ConversationRepositoryIntegrationTest, ContactCardSent) {
    ConversationRepository subject = repository(true);
    const QString conversationId = waitForTask(subject.createDirect(ruiId)).id;
    const ChatMessage card = waitForTask(subject.shareContact(QStringLiteral("k-card"), conversationId, always(), evaId));
    ASSERT_TRUE(card.contactCard().has_value());
    EXPECT_EQ(card.contactCard()->userId, evaId);
    EXPECT_EQ(card.contactCard()->name, QStringLiteral("Eva"));
    // The call hands over only Eva's id; her name and this text arrive with the answer.
    EXPECT_EQ(card.content(), QStringLiteral("Contato: Eva"));
    const MessagePage page = waitForTask(subject.messagesPage(conversationId));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].contactCard(), card.contactCard());
}

}  // namespace
}  // namespace trivalo::conversations::testing
