/*
 * Pins down the stored and transmitted forms of the notice settings and the strict reading of a
 * chat notice. Settings are built from a JSON map, changed by calls that return a new object, and
 * written out either in full for storage or cut down for the server. Reading is lenient for
 * settings, where a bad value becomes its default, and strict for notices, where one odd entry
 * rejects the whole map.
 */
#include "features/notifications/domain/chat_notice.h"
#include "features/notifications/domain/system_notice_settings.h"

#include <gtest/gtest.h>

namespace trivalo::notifications {
namespace {

using Json = nlohmann::ordered_json;

TEST(SystemNoticeSettings, DefaultsAndTheStoredFormOfANewAccount) {
    const SystemNoticeSettings settings;
    EXPECT_FALSE(settings.any());
    EXPECT_EQ(settings.callTone(), CallTone::standard);
    // Compares the written text, so the order of the keys counts as well as their values.
    // quietUntil is written as text even when it is zero.
    EXPECT_EQ(settings.toMap().dump(),
              R"({"messages":false,"calls":false,"preview":false,"lockContent":true,"messageSound":true,)"
              R"("callSound":true,"messageVibrate":true,"callVibrate":true,"callTone":"default","quietUntil":"0"})");
}

// Each key falls back by itself: the text "true" and the number 0 are not converted to booleans,
// while the valid calls entry beside them is kept. An unknown tone reads as standard and is
// written back as "default".
TEST(SystemNoticeSettings, WrongTypesFallBackToTheirDefaults) {
    const SystemNoticeSettings settings(Json::parse(
        R"({"messages":"true","lockContent":0,"calls":true,"callTone":"sino","quietUntil":"soon"})"));
    EXPECT_FALSE(settings.enabled(AlertOption::messages));
    EXPECT_TRUE(settings.enabled(AlertOption::lockContent));
    EXPECT_TRUE(settings.enabled(AlertOption::calls));
    EXPECT_EQ(settings.callTone(), CallTone::standard);
    EXPECT_EQ(settings.quietUntil(), 0);
    EXPECT_EQ(settings.toMap()["callTone"], "default");
}

TEST(SystemNoticeSettings, QuietUntilReadsNumbersAndDecimalTextAlike) {
    const SystemNoticeSettings asNumber(Json::parse(R"({"quietUntil":1767225600000})"));
    const SystemNoticeSettings asText(Json::parse(R"({"quietUntil":"1767225600000"})"));
    EXPECT_EQ(asNumber.quietUntil(), asText.quietUntil());
    // The end is exclusive: one unit before the stored value is still quiet, the value itself is
    // not.
    EXPECT_TRUE(asText.quiet(1767225599999));
    EXPECT_FALSE(asText.quiet(1767225600000));
    // Passing no time ends the silence by storing "0", and quiet(0) is then false because 0 is not
    // before 0.
    const SystemNoticeSettings ended = asText.silenceUntil(std::nullopt);
    EXPECT_EQ(ended.map()["quietUntil"], "0");
    EXPECT_FALSE(ended.quiet(0));
}

TEST(SystemNoticeSettings, ChangesKeepUnknownKeysUntilTheStoredFormIsWritten) {
    const SystemNoticeSettings settings(Json::parse(R"({"extra":1})"));
    // Both calls return a changed copy, so they can be chained and the const original stays as it
    // was.
    const SystemNoticeSettings changed = settings.set(AlertOption::messages, true).withCallTone(CallTone::mare);
    EXPECT_EQ(changed.map()["extra"], 1);
    EXPECT_FALSE(changed.toMap().contains("extra"));
    EXPECT_EQ(changed.toMap()["callTone"], "mare");
    // The server gets only the two switches, their sounds and the quiet time; preview, lock
    // content, vibration and the call tone stay on the device.
    EXPECT_EQ(changed.remote().dump(),
              R"({"messages":true,"calls":false,"messageSound":true,"callSound":true,"quietUntil":"0"})");
}

TEST(SystemNoticeSettings, TheAccountKeyDependsOnTheServerAndTheUser) {
    const QString user = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");
    const QString first = noticeAccountKey(QStringLiteral("https://a.example/"), user);
    EXPECT_EQ(first.size(), 64);
    // The same user on two servers must not share stored settings, so the server's address is part
    // of what the key is made from.
    EXPECT_NE(first, noticeAccountKey(QStringLiteral("https://b.example/"), user));
    EXPECT_TRUE(systemNoticeSettingsKey(first).startsWith(QStringLiteral("trivalo.systemNotices.v1.")));
}

TEST(ChatNotice, ParsesOnlyTheExactFourEntryMap) {
    using platform::EncodableMap;
    const QString id = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");
    const EncodableMap valid{{"type", "chat.message"}, {"recipientId", id}, {"conversationId", id}, {"messageId", id}};
    EXPECT_TRUE(ChatNotice::parse(valid).has_value());

    // Each variant departs from the valid map in one respect: an additional entry, an id in upper
    // case, or another type.
    EncodableMap fifth = valid;
    fifth.insert("action", "read");
    EncodableMap upper = valid;
    upper.insert("messageId", id.toUpper());
    EncodableMap call = valid;
    call.insert("type", "call.invite");
    for (const EncodableMap& invalid : {fifth, upper, call}) {
        EXPECT_FALSE(ChatNotice::parse(invalid).has_value());
    }
}

}  // namespace
}  // namespace trivalo::notifications
