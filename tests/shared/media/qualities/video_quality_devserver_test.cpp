/*
 * Runs the options model against a development server instead of fakes, from seeding to the
 * finished list of heights. Setup creates a user, a channel and a post on the server, then opens a
 * session with that user's token; the test tells the server how long to keep preparing and records
 * how the sheet changes meanwhile. Answers arrive in their own time, so the test waits on
 * conditions rather than stepping a clock.
 */
#include "shared/media/data/qualities/video_quality_catalog.h"
#include "shared/media/presentation/options/video_options_model.h"

#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/api_mode_overrides.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::waitUntil;

// The same two ids are seeded and built into the media path, so they have to stay in step for the
// server to find the post.
const QString channelId = QStringLiteral("3f2b8c1e-5d4a-4e6f-9b7c-1a2d3e4f5a6b");
const QString postId = QStringLiteral("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
const QString mediaPath = QStringLiteral("/api/v1/channels/%1/posts/%2/media").arg(channelId, postId);

// Ana, signed in, opens the options sheet of a channel video whose lower qualities the backend
// is still preparing.
class VideoQualityDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto ana = server.seedUser(QStringLiteral("ana"));
        const auto seeded = server.control(
            "POST", QStringLiteral("/__dev/seed"),
            Json{{"collections",
                  {{"media_channels", Json::array({{{"id", channelId.toStdString()}}})},
                   {"media_channel_posts",
                    Json::array({{{"id", postId.toStdString()}, {"channelId", channelId.toStdString()}}})}}}});
        ASSERT_EQ(seeded.status, 201) << seeded.body.dump();
        process = std::make_unique<state::ProviderContainer>(trivalo::testing::apiModeOverrides(server, ana.accessToken));
        scope = std::make_unique<auth::SessionScope>(*process);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, 1});
    }

    void TearDown() override {
        // A failed assertion in SetUp skips the test body but not this method, so the scope may
        // never have been created.
        if (scope) scope->close();
        trivalo::testing::pumpTurns();
    }

    // Declared first and so destroyed last: the server outlives the session objects that talk to
    // it.
    trivalo::testing::DevServer server;
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<auth::SessionScope> scope;
};

TEST_F(VideoQualityDevServerTest, TheSheetShowsEveryHeightOnceTheBackendHasPreparedThem) {
    // The server is set up before the sheet is built, because building it starts the first
    // question.
    const auto knob = server.control("POST", QStringLiteral("/__dev/media"),
                                     Json{{"path", mediaPath.toStdString()}, {"preparingPolls", 2}});
    ASSERT_LT(knob.status, 300) << knob.body.dump();

    VideoOptionsModel sheet(scope->container(), mediaPath, std::nullopt, false, false);
    std::vector<std::pair<QList<int>, VideoOptionsModel::Status>> faces;
    // Adds a face when it differs from the last one noted, so the many calls made while waiting
    // leave one entry per change. Two equal preparing answers in a row also merge into one.
    const auto note = [&] {
        QList<int> heights;
        for (const VideoQualityOption& option : sheet.qualityOptions()) {
            if (option.height) heights.append(*option.height);
        }
        if (faces.empty() || faces.back() != std::pair(heights, sheet.status())) faces.emplace_back(heights, sheet.status());
    };
    // Noted before any waiting, while no answer can have been handled yet, so the checking face is
    // sure to be recorded.
    note();
    ASSERT_TRUE(waitUntil([&] {
        // Noting comes before the test of the status, so the final face is in the list when the
        // wait ends.
        note();
        return sheet.status() == VideoOptionsModel::Status::None;
    })) << faces.size();
    // Two answers said the highest quality was still being prepared; the third had it.
    const std::vector<std::pair<QList<int>, VideoOptionsModel::Status>> expected{
        {{}, VideoOptionsModel::Status::Checking},
        {{360}, VideoOptionsModel::Status::Preparing},
        {{360, 720}, VideoOptionsModel::Status::None},
    };
    EXPECT_EQ(faces, expected);
    EXPECT_FALSE(sheet.retryShown());
    EXPECT_TRUE(sheet.open());

    // Every answer since is complete: a sheet opened now asks once and shows both at once.
    sheet.dismiss();
    VideoOptionsModel again(scope->container(), mediaPath, 360, false, false);
    // Three rows are the original, 360 and 720.
    ASSERT_TRUE(waitUntil([&] { return again.qualityOptions().size() == 3; }));
    EXPECT_EQ(again.status(), VideoOptionsModel::Status::None);
}

}  // namespace
}  // namespace trivalo::media
