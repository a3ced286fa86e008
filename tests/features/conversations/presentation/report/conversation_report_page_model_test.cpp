/*
 * Checks the report page's model without a server: the title and JSON body for each kind of
 * target, one report at a time, and a retry after a failure. HeldReports records each report and
 * holds its answer until the test gives one, while the fixture counts departures and collects
 * notices. The clock is pumped between an action and its checks so that pending coroutine steps
 * run.
 */
#include "features/conversations/presentation/report/conversation_report_page_model.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace trivalo::conversations {
namespace {

class HeldReports final : public ConversationReportService {
public:
    std::vector<formatting::Json> sent;
    // A deque keeps references to its elements valid while it grows at the end, so adding an
    // answer does not move the earlier ones.
    std::deque<async::Completer<bool>> held;

    // Records the report and opens its answer before waiting, so sent and held have matching
    // positions until a test clears one of them.
    QCoro::Task<void> send(ConversationReport report) override {
        sent.push_back(report.toJson());
        held.emplace_back();
        return wait(held.back().future());
    }

private:
    // The bool is dropped: completing with true or false both count as sent, and only an error
    // makes the task fail.
    static QCoro::Task<void> wait(async::Future<bool> answer) { co_await answer; }
};

class ConversationReportPageTest : public ::testing::Test {
protected:
    // Completes what is still open and pumps, so waiting coroutines end here, while the service
    // and the clock are still alive.
    ~ConversationReportPageTest() override {
        for (auto& answer : service->held) {
            if (!answer.isCompleted()) answer.complete(false);
        }
        clock.pump();
    }

    // The callbacks capture the fixture, so a page must not outlive it.
    std::unique_ptr<ConversationReportPageModel> make(bool group) {
        ConversationReportPageModel::Services services;
        services.service = [this] { return service; };
        services.leave = [this] { ++left; };
        services.notice = [this](const QString& text) { notices.push_back(text); };
        return std::make_unique<ConversationReportPageModel>(QStringLiteral("c1"), group, std::move(services));
    }

    async::FakeClock clock;
    std::shared_ptr<HeldReports> service = std::make_shared<HeldReports>();
    int left = 0;
    std::vector<QString> notices;
};

TEST_F(ConversationReportPageTest, TitleAndBodyByTargetAndDetails) {
    struct Case {
        bool group;
        const char* title;
        const char* details;
        const char* body;
    };
    // The "@" marks where the page's own request id goes. Details of only spaces leave the key out
    // of the body, and " Ofensas " is sent trimmed as "Ofensas".
    const Case cases[] = {
        {true, "Denunciar grupo", "", R"({"conversationId":"c1","targetType":"group","requestId":"@","reason":"harassment"})"},
        {false, "Denunciar contato", "  ", R"({"conversationId":"c1","targetType":"contact","requestId":"@","reason":"harassment"})"},
        {false, "Denunciar contato", " Ofensas ",
         R"({"conversationId":"c1","targetType":"contact","requestId":"@","reason":"harassment","details":"Ofensas"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Makes sent[0] this case's report. The held answers are not cleared; the destructor
        // completes them.
        service->sent.clear();
        auto page = make(c.group);
        EXPECT_EQ(page->title(), QString::fromUtf8(c.title));
        EXPECT_FALSE(page->canSend()) << "a reason first";
        page->choose(QStringLiteral("harassment"));
        page->setDetails(QString::fromUtf8(c.details));
        page->send();
        clock.pump();
        ASSERT_EQ(service->sent.size(), 1u);
        std::string expected = c.body;
        expected.replace(expected.find('@'), 1, page->requestId().toStdString());
        EXPECT_EQ(service->sent[0].dump(), expected);
    }
}

TEST_F(ConversationReportPageTest, AFailureKeepsThePageAndARetryReusesTheRequestId) {
    auto page = make(true);
    page->choose(QStringLiteral("spam"));
    page->send();
    // The second call comes before any answer and must not produce a second report.
    page->send();
    clock.pump();
    ASSERT_EQ(service->sent.size(), 1u) << "one report at a time";
    EXPECT_TRUE(page->sending());
    service->held[0].completeError(std::make_exception_ptr(std::runtime_error("offline")));
    clock.pump();
    EXPECT_FALSE(page->sending());
    EXPECT_EQ(page->error(), QStringLiteral("Não foi possível enviar a denúncia. Tente novamente."));
    EXPECT_EQ(left, 0);

    // The reason chosen before the failure still holds, so the retry needs no new choose().
    page->send();
    clock.pump();
    ASSERT_EQ(service->sent.size(), 2u);
    EXPECT_EQ(service->sent[1]["requestId"], service->sent[0]["requestId"]);
    EXPECT_TRUE(page->error().isEmpty());
    // Only this successful answer makes the page leave and show its notice, once each.
    service->held[1].complete(true);
    clock.pump();
    EXPECT_EQ(left, 1);
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Denúncia enviada.")});
}

TEST_F(ConversationReportPageTest, EachPageHasItsOwnRequestId) {
    // Both pages report the same group conversation, so the ids differ by page and not by target.
    EXPECT_NE(make(true)->requestId(), make(true)->requestId());
}

}  // namespace
}  // namespace trivalo::conversations
