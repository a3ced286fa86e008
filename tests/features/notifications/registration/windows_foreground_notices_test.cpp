/*
 * Tests the banner shown for a chat message while the app is in front. An announcement carries no
 * content: the notices object asks the fixture for the current binding, takes the notice from the
 * host under that binding's lease, and shows it if it parses, is meant for the bound account and
 * is new to a session that is still current. Opening hands the notice on together with a check
 * that tells later whether acting on it is still allowed. Focus governs all of this, so the tests
 * set it before they announce.
 */
#include "features/notifications/data/windows_foreground_notices.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>

namespace trivalo::notifications {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;

const QString ana = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString bia = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString chat = QStringLiteral("cccccccccccccccccccccccc");

EncodableValue notice(const QString& recipient, const QString& messageId) {
    return EncodableMap{{"type", "chat.message"}, {"recipientId", recipient}, {"conversationId", chat},
                        {"messageId", messageId}};
}

// Pads the number to 24 digits so that it has the length of the other ids; message(1) is 23 zeros
// and a 1.
QString message(int n) { return QStringLiteral("%1").arg(n, 24, 10, QLatin1Char('0')); }

QCoro::Task<EncodableValue> answered(EncodableValue value) { co_return value; }
QCoro::Task<void> nothing() { co_return; }

class WindowsForegroundNoticesTest : public ::testing::Test {
protected:
    void settle() { clock.pump(); }

    // Announces one notice the host will hand over and lets it be read.
    void announce(EncodableValue next) {
        // The answer is queued before the announcement, since the notice may be fetched as soon as
        // received() is called.
        answers.push_back(std::move(next));
        notices.received();
        settle();
    }

    // The two callbacks given to notices use all of these members, so they are declared before it.
    async::FakeClock clock;
    std::deque<EncodableValue> answers;
    QStringList taken;
    bool bound = true;
    bool sessionCurrent = true;
    std::vector<std::pair<ChatNotice, std::function<bool()>>> opened;

    WindowsForegroundNotices notices{
        [this](QString lease) {
            taken.append(lease);
            // With no answer queued the host hands over an empty value; the lease is recorded even
            // then, so taken counts the attempts and not the successes.
            EncodableValue next;
            if (!answers.empty()) {
                next = answers.front();
                answers.pop_front();
            }
            return answered(next);
        },
        [this]() -> std::optional<ForegroundBinding> {
            if (!bound) return std::nullopt;
            // sessionCurrent is read when the check is called, not when the binding is made, so a
            // test can make a session stale after it was bound.
            return ForegroundBinding{ana, [this] { return sessionCurrent; }, QStringLiteral("lease-1"),
                                     [this](ChatNotice shown, std::function<bool()> isCurrent) {
                                         opened.emplace_back(shown, isCurrent);
                                         return nothing();
                                     }};
        }};
};

// The announcement is dropped, not postponed: gaining focus afterwards takes nothing from the
// host.
TEST_F(WindowsForegroundNoticesTest, AnAnnouncementOutOfFrontIsIgnoredAndNotFetchedOnReturn) {
    announce(notice(ana, message(1)));
    notices.focus(true);
    settle();
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_FALSE(notices.showing());
}

TEST_F(WindowsForegroundNoticesTest, AnAnnouncementWaitsForABindingAndIsReadOnTheNextRetry) {
    notices.focus(true);
    // In front but without a binding there is no lease to ask under, so the announcement is
    // remembered and retry() fetches it later.
    bound = false;
    announce(notice(ana, message(1)));
    EXPECT_TRUE(taken.isEmpty());
    bound = true;
    notices.retry();
    settle();
    EXPECT_EQ(taken, QStringList{QStringLiteral("lease-1")});
    ASSERT_TRUE(notices.shown());
    EXPECT_EQ(notices.shown()->messageId, message(1));
}

TEST_F(WindowsForegroundNoticesTest, ShowsEachMessageOnceAndNothingForAnotherAccountOrAStaleSession) {
    notices.focus(true);
    const struct {
        const char* name;
        EncodableValue answer;
        bool current;
        std::optional<QString> shown;
    } steps[] = {
        {"a notice", notice(ana, message(1)), true, message(1)},
        {"the same message", notice(ana, message(1)), true, std::nullopt},
        {"another account", notice(bia, message(2)), true, std::nullopt},
        {"a stale session", notice(ana, message(3)), false, std::nullopt},
        {"malformed", EncodableMap{{"type", "chat.message"}}, true, std::nullopt},
        {"a newer notice", notice(ana, message(4)), true, message(4)},
    };
    for (const auto& step : steps) {
        // Clears the banner of the step before, so that what is shown afterwards comes from this
        // step alone. Dismissing does not forget the message: the second step repeats message 1
        // and shows nothing.
        notices.dismiss();
        sessionCurrent = step.current;
        announce(step.answer);
        EXPECT_EQ(notices.shown() ? std::optional<QString>(notices.shown()->messageId) : std::nullopt, step.shown)
            << step.name;
    }
    notices.dismiss();
    // Message 1 was shown in the first step and would be refused as a repeat; after the
    // invalidation it is accepted again.
    notices.invalidate(true);
    announce(notice(ana, message(1)));
    EXPECT_TRUE(notices.showing()) << "a new session may show the message again";
}

TEST_F(WindowsForegroundNoticesTest, OpenActsOnlyOnTheBannerStillShownInFront) {
    notices.focus(true);
    announce(notice(ana, message(1)));
    ASSERT_TRUE(notices.showing());
    // Regaining the front does not bring the banner back, and open() then has nothing to act on.
    notices.focus(false);
    notices.focus(true);
    EXPECT_FALSE(notices.showing()) << "losing the front kept the banner";
    notices.open();
    settle();
    EXPECT_TRUE(opened.empty());

    announce(notice(ana, message(2)));
    notices.open();
    settle();
    EXPECT_FALSE(notices.showing());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first.messageId, message(2));
    EXPECT_TRUE(opened[0].second());
    // sessionCurrent is still true, so the check turns false because of the lost front alone.
    notices.focus(false);
    EXPECT_FALSE(opened[0].second()) << "the chat's check outlived the front";

    notices.focus(true);
    announce(notice(ana, message(3)));
    // Disposing takes down the visible banner and ends the object for good: message 4 is new and
    // valid, yet it is not shown.
    notices.dispose();
    EXPECT_FALSE(notices.showing());
    announce(notice(ana, message(4)));
    EXPECT_FALSE(notices.showing());
}

}  // namespace
}  // namespace trivalo::notifications
