/*
 * Reads shared content through RemoteSharedContentDataSource from a seeded conversation and checks
 * order, filters, blank cursors and the refusal of a non-member. The seeded documents are built by
 * two small helpers, and the source is created once they are in place.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/shared_content_remote_source.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;

const QString chatId = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");

// The kind is "document" for every attachment, even images and audio, so the media results below
// must come from the MIME type.
Json attachment(const std::string& id, const std::string& mimeType) {
    return Json{{"id", id}, {"kind", "document"}, {"mimeType", mimeType}, {"fileName", id + ".bin"}, {"size", 0}};
}

// The minute is appended to "10:0", so it must be a single digit: 2 gives 10:02, while 12 would
// give a malformed time.
Json message(const std::string& id, const QString& sender, int minute, Json attachments) {
    return Json{{"id", id}, {"conversationId", utf8(chatId)}, {"senderId", utf8(sender)}, {"content", ""},
                {"createdAt", "2026-01-01T10:0" + std::to_string(minute) + ":00.000+00:00"},
                {"attachments", std::move(attachments)}};
}

class SharedContentRestTest : public RestSourcesTest {
protected:
    // The base set-up runs first because seeding and the client come from it. Ana and Rui are the
    // members; m2 is one minute newer than m1.
    void SetUp() override {
        RestSourcesTest::SetUp();
        seed(Json{{"collections",
                   {{"chat_conversations",
                     Json::array({{{"id", utf8(chatId)}, {"type", "direct"}, {"memberIds", {utf8(anaId), utf8(ruiId)}}}})},
                    {"chat_messages",
                     Json::array({message("m1", anaId, 1, Json::array({attachment("p1", "image/png"),
                                                                       attachment("d1", "application/pdf")})),
                                  message("m2", ruiId, 2, Json::array({attachment("a1", "audio/ogg")}))})}}}});
        source = std::make_unique<RemoteSharedContentDataSource>(client);
    }

    std::unique_ptr<RemoteSharedContentDataSource> source;
};

TEST_F(SharedContentRestTest, PagesFiltersAndRefusals) {
    const auto all = waitForTask(source->fetchSharedContent(chatId, SharedContentFilter::all));
    ASSERT_EQ(all.items.size(), 3);
    // Newest message first, so a1 from m2 leads. The attachments of m1 keep their own order, which
    // puts d1 last at index 2.
    EXPECT_EQ(all.items[0].attachmentId, QStringLiteral("a1"));
    EXPECT_EQ(all.items[0].kind, SharedContentKind::media);
    EXPECT_EQ(all.items[0].sender.displayName, QStringLiteral("Rui"));
    EXPECT_EQ(all.items[2].kind, SharedContentKind::document);
    // A size of zero is a real value and must not cause the item to be dropped.
    EXPECT_EQ(all.items[2].size, 0);
    EXPECT_FALSE(all.hasMore);

    const auto media = waitForTask(source->fetchSharedContent(chatId, SharedContentFilter::media));
    // The image p1 and the audio file a1 both count as media.
    EXPECT_EQ(media.items.size(), 2);
    const auto documents = waitForTask(source->fetchSharedContent(chatId, SharedContentFilter::document));
    ASSERT_EQ(documents.items.size(), 1);
    EXPECT_EQ(documents.items[0].fileName, QStringLiteral("d1.bin"));

    // A cursor of blanks asks for the first page again.
    EXPECT_EQ(waitForTask(source->fetchSharedContent(chatId, SharedContentFilter::all, QStringLiteral("  "))).items.size(), 3);

    // Uses a client with another token, for a user who is not among the conversation's members.
    RemoteSharedContentDataSource eva(clientFor(QStringLiteral("token-eva")));
    try {
        waitForTask(eva.fetchSharedContent(chatId, SharedContentFilter::all));
        // Reached when the call returns normally, so a missing refusal fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "a non-member read the shared content";
    } catch (const network::ApiException& failure) {
        EXPECT_EQ(failure.statusCode(), 403);
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
