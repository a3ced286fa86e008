/*
 * Pages through shared attachments with the real remote repository and data source against a
 * development server seeded with one direct chat. The seed has to be in place before a controller
 * is made, because construction already starts the first fetch. From then on each step calls the
 * controller and waits until both loading flags are down before reading its state. Failures are
 * queued on the server for ana, so the error paths run through the same HTTP client as the good
 * ones.
 */
#include "features/conversations/application/shared_content/shared_content_controller.h"

#include "features/conversations/data/conversations_rest_fixture.h"
#include "support/task_waiting.h"

#include <QSet>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitUntil;

const QString chatId = QStringLiteral("c1c1c1c1c1c1c1c1c1c1c1c1");

class SharedContentDevServerTest : public RestSourcesTest {
protected:
    std::shared_ptr<RemoteSharedContentRepository> repository;
    std::unique_ptr<SharedContentController> controller;

    void SetUp() override {
        // The base set-up comes first, since the seeding and the client used below rely on it.
        RestSourcesTest::SetUp();
        // 35 messages of two attachments each: a picture and a document.
        Json messages = Json::array();
        for (int at = 0; at < 35; ++at) {
            const std::string n = std::to_string(at);
            // Padding keeps the timestamps well formed: message 7 is sent at 10:07 and message 34
            // at 10:34, which makes m34 the newest.
            const std::string minute = (at < 10 ? "0" : "") + n;
            messages.push_back(
                {{"id", "m" + n}, {"conversationId", utf8(chatId)}, {"senderId", utf8(at % 2 ? ruiId : anaId)},
                 {"content", ""}, {"createdAt", "2026-01-01T10:" + minute + ":00.000+00:00"},
                 {"attachments", Json::array({{{"id", "p" + n}, {"kind", "image"}, {"mimeType", "image/png"},
                                               {"fileName", "p" + n + ".png"}, {"size", 100 + at}},
                                              {{"id", "d" + n}, {"kind", "document"}, {"mimeType", "application/pdf"},
                                               {"fileName", "d" + n + ".pdf"}, {"size", 2000 + at}}})}});
        }
        seed(Json{{"collections",
                   {{"chat_conversations", Json::array({{{"id", utf8(chatId)}, {"type", "direct"},
                                                         {"memberIds", {utf8(anaId), utf8(ruiId)}}}})},
                    {"chat_messages", messages}}}});
        repository = std::make_shared<RemoteSharedContentRepository>(std::make_shared<RemoteSharedContentDataSource>(client));
    }

    void make() {
        controller = std::make_unique<SharedContentController>(repository, chatId,
                                                               auth::AuthenticatedSessionIdentity{anaId, 1});
    }
    // Both flags count because a refresh or filter switch raises one and a further page the other.
    // A wait placed straight after a call needs the flag to be up by then, or it could end before
    // the work has begun.
    bool settled() const { return !controller->state().isLoading && !controller->state().isLoadingMore; }
    void waitSettled() { ASSERT_TRUE(waitUntil([this] { return settled(); })); }
};

TEST_F(SharedContentDevServerTest, PagesSeventyItemsByCursor) {
    make();
    waitSettled();
    EXPECT_EQ(controller->state().items.size(), 30);
    EXPECT_TRUE(controller->state().hasMore);
    // The list grows from 30 to 60 to 70. The error check inside the loop matters: after a failed
    // page a plain loadMore() does nothing, so hasMore would never turn false.
    while (controller->state().hasMore) {
        controller->loadMore();
        waitSettled();
        ASSERT_FALSE(controller->state().paginationError);
    }
    const QList<SharedContentItem>& items = controller->state().items;
    ASSERT_EQ(items.size(), 70);
    QSet<QString> ids;
    for (const SharedContentItem& item : items) ids.insert(item.attachmentId);
    // 35 messages with two attachments each give 70 different ids, so no item was lost or repeated
    // where two pages meet.
    EXPECT_EQ(ids.size(), 70);
    EXPECT_EQ(items.first().messageId, QStringLiteral("m34")) << "newest first";
    EXPECT_FALSE(controller->state().nextCursor);

    controller->selectFilter(SharedContentFilter::document);
    waitSettled();
    // Of the 35 documents the first page holds 30; the switch starts a new list instead of
    // filtering the 70 items already loaded.
    EXPECT_EQ(controller->state().items.size(), 30);
    for (const SharedContentItem& item : controller->state().items) EXPECT_EQ(item.kind, SharedContentKind::document);
}

TEST_F(SharedContentDevServerTest, AFailedPageShowsItsErrorUntilRetried) {
    make();
    waitSettled();
    // Queues a single 503 for ana's next shared content request, so the retry after it succeeds.
    const auto queued = server->control("POST", QStringLiteral("/__dev/shared-content/failures"),
                                        Json{{"userId", utf8(anaId)}, {"status", 503}, {"times", 1}});
    ASSERT_EQ(queued.status / 100, 2) << queued.body.dump();
    controller->loadMore();
    waitSettled();
    EXPECT_EQ(controller->state().paginationError, QString::fromUtf8(kSharedContentLoadFailed));
    EXPECT_EQ(controller->state().items.size(), 30);
    // Has to be forced, as the stored error blocks a plain call. The retry fetches the page that
    // failed, and 30 + 30 gives 60.
    controller->loadMore(true);
    waitSettled();
    EXPECT_FALSE(controller->state().paginationError);
    EXPECT_EQ(controller->state().items.size(), 60);

    server->control("POST", QStringLiteral("/__dev/shared-content/failures"),
                    Json{{"userId", utf8(anaId)}, {"status", 500}, {"times", 1}});
    controller->refresh();
    waitSettled();
    EXPECT_EQ(controller->state().error, QString::fromUtf8(kSharedContentLoadFailed));
    controller->refresh();
    waitSettled();
    // A refresh starts again from the first page, so the count is 30 and not the 60 reached
    // before.
    EXPECT_EQ(controller->state().items.size(), 30);
}

}  // namespace
}  // namespace trivalo::conversations::testing
