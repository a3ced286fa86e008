#include "features/conversations/presentation/chat/structured/poll_card_model.h"
#include "features/conversations/presentation/chat/structured/poll_card_rules.h"

#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trivalo::conversations {
namespace {

TEST(PollCardRules, SharesAreRoundedOnTheirOwnHalvesAwayFromZero) {
    struct Case {
        std::int64_t votes, total;
        const char* percent;
        double fraction;
    };
    const Case cases[] = {
        {0, 0, "0%", 0},       // nobody voted: empty bars, no division by zero
        {1, 3, "33%", 1.0 / 3},  // three options of one vote each all read 33 %
        {2, 3, "67%", 2.0 / 3},
        {1, 8, "13%", 0.125},  // 12.5 goes up
        {5, 8, "63%", 0.625},  // 62.5 goes up, not to the even 62
        {1, 200, "1%", 0.005},  // 0.5 goes up
        {1, 1, "100%", 1},
        {5, 4, "100%", 1},  // a count above the total never overfills the bar
        {-1, 4, "0%", 0},   // nor does a negative one empty it below zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(poll_card::percentText(c.votes, c.total), QString::fromUtf8(c.percent)) << c.votes << "/" << c.total;
        EXPECT_DOUBLE_EQ(poll_card::voteFraction(c.votes, c.total), c.fraction) << c.votes << "/" << c.total;
    }
}

TEST(PollCardRules, VotesTextsAndWhereTheCountsGo) {
    struct Case {
        std::int64_t count;
        bool english;
        const char* text;
    };
    for (const Case& c : {Case{0, false, "0 votos"}, Case{0, true, "0 votes"}, Case{1, false, "1 voto"},
                          Case{1, true, "1 vote"}, Case{2, false, "2 votos"}, Case{12, true, "12 votes"}}) {
        EXPECT_EQ(poll_card::votesText(c.count, c.english), QString::fromUtf8(c.text)) << c.count << c.english;
    }
    EXPECT_TRUE(poll_card::countsBesideLabel(190, 1.0));
    EXPECT_FALSE(poll_card::countsBesideLabel(189.5, 1.0));
    // A larger text needs a wider row before the counts fit beside the label.
    EXPECT_FALSE(poll_card::countsBesideLabel(250, 1.5));
    EXPECT_TRUE(poll_card::countsBesideLabel(285, 1.5));
}

MessagePoll threeWayPoll(std::optional<QString> mine = std::nullopt) {
    MessagePoll poll;
    poll.question = QStringLiteral("Qual dia?");
    poll.options = {MessagePollOption{QStringLiteral("o1"), QStringLiteral("Sexta"), 1},
                    MessagePollOption{QStringLiteral("o2"), QStringLiteral("Sábado"), 1},
                    MessagePollOption{QStringLiteral("o3"), QStringLiteral("Domingo"), 1}};
    poll.totalVotes = 3;
    poll.myOptionId = std::move(mine);
    return poll;
}

class PollCardTest : public ::testing::Test {
protected:
    void TearDown() override { localization::UiLanguage::instance().setEnglish(false); }

    // A vote action whose answers the test gives, one per call.
    PollCardModel::VoteAction action() {
        return [this](QString optionId) {
            votes.push_back(optionId);
            answers.emplace_back();
            return waitFor(answers.back().future());
        };
    }
    static QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

    std::vector<QString> tappable(const PollCardModel& card) const {
        std::vector<QString> ids;
        for (const PollOptionRow& row : card.optionRows()) {
            if (row.tappable) ids.push_back(row.optionId);
        }
        return ids;
    }

    async::FakeClock clock;
    std::vector<QString> votes;
    std::deque<async::Completer<void>> answers;
};

TEST_F(PollCardTest, RowsShowTheRecordsCountsAndTheUsersChoice) {
    PollCardModel card;
    card.setPoll(threeWayPoll(QStringLiteral("o2")));
    card.setVoteAction(action());
    ASSERT_EQ(card.optionRows().size(), 3u);
    const PollOptionRow& chosen = card.optionRows()[1];
    EXPECT_TRUE(chosen.selected);
    EXPECT_EQ(chosen.accessibleName, QStringLiteral("Sábado, 1 voto, 33%"));
    EXPECT_EQ(card.totalText(), QStringLiteral("3 votos"));
    // The chosen option cannot be tapped: a vote is changed, never withdrawn.
    EXPECT_EQ(tappable(card), (std::vector<QString>{QStringLiteral("o1"), QStringLiteral("o3")}));
    card.vote(QStringLiteral("o2"));
    EXPECT_TRUE(votes.empty());

    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(card.optionRows()[0].votesText, QStringLiteral("1 vote"));
    EXPECT_EQ(card.totalText(), QStringLiteral("3 votes"));
}

TEST_F(PollCardTest, WithoutAVoteActionTheCardOnlyShows) {
    PollCardModel card;
    card.setPoll(threeWayPoll(QStringLiteral("o1")));
    EXPECT_FALSE(card.votable());
    EXPECT_TRUE(tappable(card).empty());
    EXPECT_TRUE(card.optionRows()[0].selected);  // the counts and the choice still show
    card.vote(QStringLiteral("o3"));
    EXPECT_FALSE(card.pending());
}

TEST_F(PollCardTest, OneVoteInFlightAndAFailureLineUntilTheNextAttempt) {
    PollCardModel card;
    card.setPoll(threeWayPoll());
    card.setVoteAction(action());

    card.vote(QStringLiteral("o1"));
    EXPECT_EQ(card.pendingOptionId(), QStringLiteral("o1"));
    EXPECT_TRUE(card.optionRows()[0].pending);
    EXPECT_TRUE(tappable(card).empty());
    card.vote(QStringLiteral("o3"));  // a second tap while one is pending does nothing
    EXPECT_EQ(votes, (std::vector<QString>{QStringLiteral("o1")}));

    // A new record from the host while the vote runs keeps it pending.
    MessagePoll counted = threeWayPoll();
    counted.options[0].votes = 2;
    counted.totalVotes = 4;
    card.setPoll(counted);
    EXPECT_TRUE(card.pending());
    EXPECT_EQ(card.optionRows()[0].percentText, QStringLiteral("50%"));

    answers.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Vote in progress."))));
    clock.pump();
    EXPECT_TRUE(card.voteFailed());
    EXPECT_FALSE(card.pending());
    EXPECT_EQ(tappable(card).size(), 3u);
    // The counts stay as the host's record has them.
    EXPECT_EQ(card.optionRows()[0].votesText, QStringLiteral("2 votos"));

    card.vote(QStringLiteral("o2"));
    EXPECT_FALSE(card.voteFailed());  // the line goes as the next attempt starts
    answers.back().complete();
    clock.pump();
    EXPECT_FALSE(card.voteFailed());
    EXPECT_FALSE(card.pending());
    EXPECT_EQ(votes, (std::vector<QString>{QStringLiteral("o1"), QStringLiteral("o2")}));
}

TEST_F(PollCardTest, AnAnswerAfterTheCardIsGoneIsDropped) {
    auto card = std::make_unique<PollCardModel>();
    card->setPoll(threeWayPoll());
    card->setVoteAction(action());
    card->vote(QStringLiteral("o1"));
    card.reset();
    answers.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Poll unavailable."))));
    clock.pump();
    SUCCEED();
}

}  // namespace
}  // namespace trivalo::conversations
