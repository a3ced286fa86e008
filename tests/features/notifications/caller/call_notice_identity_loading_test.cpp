/*
 * Runs loadCallNoticeIdentity against fake sources and checks how much of the caller's identity
 * each situation yields. The fixture describes the full case, a video call ringing for the user
 * from someone in a direct conversation with them, and each test changes part of it. The outcome
 * is then a full record, a name without a picture, the call kind alone, no record, or an
 * exception. The rows of a table share one fixture, so each calls SetUp() again before making its
 * change.
 */
#include "features/notifications/application/call_notice_identity_loading.h"

#include "base/exception.h"
#include "support/fake_clock.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace trivalo::notifications {
namespace {

using calls::DirectCallKind;
using calls::DirectCallSession;
using calls::DirectCallStatus;
using conversations::Contact;
using conversations::ConversationListScope;
using conversations::ConversationSummary;
using conversations::ConversationType;
using conversations::DirectConnectionAvailability;

const QString userId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString callerId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString callId = QStringLiteral("0123456789abcdef01234567");
const QString conversationId = QStringLiteral("cccccccccccccccccccccccc");
// The 5 must match the one in the history's identity: a row below gives the history a 4 for the
// same user, and the caller then stays unnamed.
const auth::AuthenticatedSessionIdentity identity{userId, 5};

// The title is always "Ana", while the fixture's caller is called "Ana Souza". A name taken from
// the title and not from the member would therefore fail the test.
ConversationSummary summary(QString id, QList<Contact> members, ConversationType type = ConversationType::direct,
                            bool archived = false) {
    ConversationSummary::Fields fields;
    fields.id = std::move(id);
    fields.title = QStringLiteral("Ana");
    fields.members = std::move(members);
    fields.type = type;
    fields.isArchived = archived;
    if (type == ConversationType::group) fields.memberCount = fields.members.size();
    return ConversationSummary(std::move(fields));
}

Contact member(QString id, QString name, std::optional<QString> avatar = std::nullopt) {
    return Contact{std::move(id), std::move(name), std::nullopt, std::nullopt, std::move(avatar)};
}

// The buffer writes straight into bytes, so the picture is never stored on disk.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers at once from what the test set; records what it was asked.
class FakeSources : public CallNoticeIdentitySources {
public:
    std::optional<DirectCallSession> active;
    DirectConnectionAvailability availability = DirectConnectionAvailability::available;
    conversations::LocalHistoryViewState view;
    // By conversation id; what the server's list gives back.
    std::optional<ConversationSummary> found;
    bool findFails = false;
    std::optional<QByteArray> avatar;  // none: the download fails
    // Runs inside the block status read, before its answer is given. The load thus resumes in a
    // situation that differs from the one it checked earlier.
    std::function<void()> afterBlockStatus;

    // Every search with its scope, so that a test can tell whether the active or the archived list
    // was asked.
    std::vector<std::pair<QString, ConversationListScope>> finds;
    std::vector<QString> downloads;

    QCoro::Task<std::optional<DirectCallSession>> activeCall(QString) override { co_return active; }
    QCoro::Task<DirectConnectionAvailability> blockStatus(QString) override {
        if (afterBlockStatus) afterBlockStatus();
        co_return availability;
    }
    conversations::LocalHistoryViewState history() override { return view; }
    QCoro::Task<std::optional<ConversationSummary>> findConversation(QString id, ConversationListScope scope) override {
        finds.emplace_back(id, scope);
        // Thrown inside a coroutine, so the error is held by the task and comes out where the load
        // awaits it, not at the call.
        if (findFails) throw Exception(QStringLiteral("offline"));
        co_return found;
    }
    QCoro::Task<QByteArray> downloadAvatar(QString url) override {
        downloads.push_back(url);
        // Recorded above before it fails, so a download that was tried can be told from one that
        // was never asked for.
        if (!avatar) throw Exception(QStringLiteral("A foto excede o limite."));
        co_return *avatar;
    }
};

class CallNoticeIdentityLoadingTest : public ::testing::Test {
public:
    async::FakeClock clock;
    std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
    bool current = true;

    // Also called by hand for each table row. New sources discard the last row's changes and its
    // records of searches and downloads. The clock is not reset, which is why the ring's end is
    // counted from its present time: a row that advances it by 31 seconds does not spoil the next.
    void SetUp() override {
        sources = std::make_shared<FakeSources>();
        current = true;
        DirectCallSession call;
        call.callId = callId;
        call.callerUserId = callerId;
        call.calleeUserId = userId;
        call.kind = DirectCallKind::video;
        call.status = DirectCallStatus::ringing;
        // Thirty seconds ahead, so the row that advances the clock by 31 seconds during a read
        // goes past it.
        call.ringExpiresAt = formatting::Instant::fromDateTime(clock.now().addSecs(30));
        sources->active = call;
        // The spaces around the name are there to be trimmed.
        const QList<Contact> members = {member(userId, "Eu"), member(callerId, "  Ana Souza ", "/api/v1/profile/avatars/b/1/a.png")};
        sources->view.identity = auth::StoredAuthenticatedSession{userId, 5};
        // The local history and the server's list hold the same conversation at first. Rows change
        // one of them alone to show that both are consulted.
        sources->view.conversations = {summary(conversationId, members)};
        sources->found = summary(conversationId, members);
        sources->avatar = png(200, 100);
    }

    // Runs the load to its end and rethrows what it throws. The check reads the field each time it
    // is asked, so a change made during a read is seen.
    std::optional<CallNoticeIdentity> load() {
        return testing::waitForTask(
            loadCallNoticeIdentity(sources, clock, identity, callId, [this] { return current; }));
    }
};

TEST_F(CallNoticeIdentityLoadingTest, AKnownCallerGetsKindTrimmedNameAndThumbnail) {
    const std::optional<CallNoticeIdentity> record = load();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, DirectCallKind::video);
    EXPECT_EQ(record->name, QStringLiteral("Ana Souza"));
    ASSERT_TRUE(record->thumbnail);
    // The picture is 200 x 100, and 96 / 200 = 0.48 brings its height to 48.
    EXPECT_EQ(QImage::fromData(*record->thumbnail, "PNG").size(), QSize(96, 48));
    EXPECT_EQ(sources->downloads, std::vector<QString>{"/api/v1/profile/avatars/b/1/a.png"});
    ASSERT_EQ(sources->finds.size(), 1u);
    EXPECT_EQ(sources->finds[0].second, ConversationListScope::active);
}

TEST_F(CallNoticeIdentityLoadingTest, NothingWhileTheCallDoesNotRingForTheUserOrTheCallerIsBlocked) {
    struct Case {
        const char* name;
        std::function<void(CallNoticeIdentityLoadingTest&)> setUp;
    };
    // The last two rows change the state during the block status read, so checks made only before
    // it would let them through. The "ring expired" row sets the end to exactly now, which already
    // counts as over.
    const std::vector<Case> cases = {
        {"no active call", [](auto& t) { t.sources->active.reset(); }},
        {"another call", [](auto& t) { t.sources->active->callId = "fedcba9876543210fedcba98"; }},
        {"the user is the caller",
         [](auto& t) { std::swap(t.sources->active->callerUserId, t.sources->active->calleeUserId); }},
        {"accepted", [](auto& t) { t.sources->active->status = DirectCallStatus::accepted; }},
        {"ring expired",
         [](auto& t) { t.sources->active->ringExpiresAt = formatting::Instant::fromDateTime(t.clock.now()); }},
        {"blocked by the user",
         [](auto& t) { t.sources->availability = DirectConnectionAvailability::pausedByCurrentUser; }},
        {"unavailable", [](auto& t) { t.sources->availability = DirectConnectionAvailability::unavailable; }},
        {"no longer current", [](auto& t) { t.current = false; }},
        {"stops being current during the block status read",
         [](auto& t) { t.sources->afterBlockStatus = [&t] { t.current = false; }; }},
        {"the ring runs out during the block status read",
         [](auto& t) { t.sources->afterBlockStatus = [&t] { t.clock.advance(std::chrono::seconds(31)); }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setUp(*this);
        EXPECT_EQ(load().has_value(), false);
        // Without a record, no avatar may be fetched either.
        EXPECT_TRUE(sources->downloads.empty());
    }
}

TEST_F(CallNoticeIdentityLoadingTest, TheKindAloneWhenTheCallerCannotBeNamed) {
    struct Case {
        const char* name;
        std::function<void(CallNoticeIdentityLoadingTest&)> setUp;
    };
    // Once the kind is known, a later failure costs the name and the picture but not the record.
    // This holds for the avatar too: in the last two rows the conversation was found, yet a failed
    // download or undecodable bytes take the name away as well.
    const std::vector<Case> cases = {
        {"not in any direct conversation",
         [](auto& t) { t.sources->view.conversations = {summary(conversationId, {member(userId, "Eu")})}; }},
        {"only in a group with the user",
         [](auto& t) {
             // Both people are members here, so it is the group type alone that rules the
             // conversation out.
             t.sources->view.conversations = {summary(conversationId, {member(userId, "Eu"), member(callerId, "Ana")},
                                                      ConversationType::group)};
         }},
        {"the history is another session's",
         [](auto& t) { t.sources->view.identity = auth::StoredAuthenticatedSession{userId, 4}; }},
        {"no history open", [](auto& t) { t.sources->view.identity.reset(); }},
        {"the server no longer has the user in it",
         [](auto& t) { t.sources->found = summary(conversationId, {member(callerId, "Ana")}); }},
        {"the server's read fails", [](auto& t) { t.sources->findFails = true; }},
        {"the avatar cannot be downloaded", [](auto& t) { t.sources->avatar.reset(); }},
        {"the avatar is no image", [](auto& t) { t.sources->avatar = QByteArray("<html>"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setUp(*this);
        const std::optional<CallNoticeIdentity> record = load();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->kind, DirectCallKind::video);
        EXPECT_EQ(record->name, std::nullopt);
        EXPECT_EQ(record->thumbnail, std::nullopt);
    }
}

TEST_F(CallNoticeIdentityLoadingTest, ABlankNameIsContactoAndAnArchivedChatIsReadInItsScope) {
    // The caller has no avatar in this list, which is why no download is expected below.
    const QList<Contact> members = {member(userId, "Eu"), member(callerId, "   ")};
    // The scope of the search comes from this local copy, as it has to be chosen before the
    // server's answer is there.
    sources->view.conversations = {summary(conversationId, members, ConversationType::direct, true)};
    sources->found = summary(conversationId, members, ConversationType::direct, true);
    const std::optional<CallNoticeIdentity> record = load();
    ASSERT_TRUE(record);
    // A name of spaces alone is empty once trimmed, and this fixed text takes its place.
    EXPECT_EQ(record->name, QStringLiteral("Contacto"));
    EXPECT_EQ(record->thumbnail, std::nullopt);
    EXPECT_TRUE(sources->downloads.empty());
    ASSERT_EQ(sources->finds.size(), 1u);
    EXPECT_EQ(sources->finds[0].second, ConversationListScope::archived);
}

TEST_F(CallNoticeIdentityLoadingTest, AnAvatarOfTooManyPixelsKeepsTheNameWithoutAPicture) {
    // 5793 x 5793 is 33,558,849 pixels, just over the limit of 33,554,432. One bit per pixel keeps
    // the image near 4 MB in memory.
    QImage huge(5793, 5793, QImage::Format_Mono);
    huge.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(huge.save(&buffer, "PNG"));
    sources->avatar = bytes;
    const std::optional<CallNoticeIdentity> record = load();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, QStringLiteral("Ana Souza"));
    // Too large a picture is not a failure, so the name stays, unlike with an avatar that cannot
    // be decoded.
    EXPECT_EQ(record->thumbnail, std::nullopt);
}

TEST_F(CallNoticeIdentityLoadingTest, AReadThatFailsBeforeTheKindIsKnownFailsTheLoad) {
    struct Throwing final : FakeSources {
        QCoro::Task<DirectConnectionAvailability> blockStatus(QString) override {
            throw Exception(QStringLiteral("offline"));
            // Never reached, but it makes this function a coroutine, so the exception travels in
            // the task as a failed read's would.
            co_return DirectConnectionAvailability::available;
        }
    };
    auto throwing = std::make_shared<Throwing>();
    // The active call is all that needs copying, because the load fails before it would use the
    // history or the server's list.
    throwing->active = sources->active;
    // Unlike a failed search or download, this error is not turned into a smaller record: it
    // reaches whoever awaits the load.
    EXPECT_THROW(testing::waitForTask(loadCallNoticeIdentity(throwing, clock, identity, callId, [] { return true; })),
                 Exception);
}

}  // namespace
}  // namespace trivalo::notifications
