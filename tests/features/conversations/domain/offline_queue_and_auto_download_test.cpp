/*
 * Checks three separate pieces: queued offline messages, the decision to download an attachment on
 * its own, and the cache limits kept in settings. The queue tests start from the record in
 * entry(), change single keys with `with` or `without`, and follow it from JSON to OfflineMessage,
 * on to ChatMessage and back. The download test runs a table through one pure-looking call,
 * varying kind, MIME type, transport, roaming and preferences. The last test pins stored texts,
 * labels and numeric limits.
 */
#include "features/conversations/domain/attachment_auto_download.h"
#include "features/conversations/domain/attachment_storage_values.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/offline_queue_entry.h"
#include "message_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;

// Built anew on each call, so a test can alter its copy freely. The keys stand in the order
// toJson() writes them, which the byte comparison below relies on.
Json entry() {
    return parse(R"({"clientId":"c-1","conversationId":"conv","senderId":"u-1","content":"Oi",
        "createdAt":"2024-05-01T10:00:00.000Z","retryCount":1,"status":"sending"})");
}

TEST(OfflineMessageJson, ReadsWritesAndMaps) {
    const OfflineMessage read = OfflineMessage::fromJson(entry());
    // The text ends in Z, yet the instant is held as local time; toJson() turns it back to UTC, so
    // the dump still matches.
    EXPECT_FALSE(read.createdAt.isUtc());
    EXPECT_EQ(read.toJson().dump(), entry().dump());
    const ChatMessage shown = chatMessageFromOfflineMessage(read);
    EXPECT_EQ(shown.id(), "local:c-1");
    // "sending" has no counterpart kept here: it is shown as pending, and the way back gives
    // pending too. A trip through ChatMessage therefore loses that status, while failed survives
    // in both directions.
    EXPECT_EQ(shown.localStatus(), LocalMessageStatus::pending);
    EXPECT_EQ(shown.retryCount(), 1);
    EXPECT_EQ(offlineMessageFromChatMessage(shown).status, OfflineMessageStatus::pending);
    EXPECT_EQ(offlineMessageFromChatMessage(shown.copyWith({.localStatus = LocalMessageStatus::failed})).status,
              OfflineMessageStatus::failed);
    EXPECT_EQ(chatMessageFromOfflineMessage(read.copyWith(OfflineMessageStatus::failed, 4)).localStatus(),
              LocalMessageStatus::failed);

    // A local time goes out in UTC and comes back as the same instant.
    OfflineMessage local = read;
    // The 250 ms matter: a writer that cut the time to whole seconds would break the equality on
    // the next line.
    local.createdAt = *formatting::Instant::local(2024, 5, 1, 9, 30, 0, 250);
    EXPECT_EQ(OfflineMessage::fromJson(local.toJson()).createdAt, local.createdAt);

    const OfflineMessage defaults = OfflineMessage::fromJson(without(entry(), {"status", "retryCount"}));
    EXPECT_EQ(defaults.status, OfflineMessageStatus::pending);
    EXPECT_EQ(defaults.retryCount, 0);
    // A status of the wrong type falls back to pending just as a missing one does, whereas a
    // retryCount of the wrong type is an error, as the next test shows.
    EXPECT_EQ(OfflineMessage::fromJson(with(entry(), {{"status", 3}})).status, OfflineMessageStatus::pending);
}

// A createdAt string that is no date gives a format error with its text. A null, a wrong type or a
// missing required key gives a type error, and outcome() returns plain "type" only if that error
// carries no message.
TEST(OfflineMessageJson, Failures) {
    EXPECT_EQ(outcome([] { OfflineMessage::fromJson(with(entry(), {{"createdAt", "ontem"}})); }), "format:Invalid createdAt.");
    EXPECT_EQ(outcome([] { OfflineMessage::fromJson(with(entry(), {{"content", nullptr}})); }), "type");
    EXPECT_EQ(outcome([] { OfflineMessage::fromJson(with(entry(), {{"retryCount", "1"}})); }), "type");
    EXPECT_EQ(outcome([] { OfflineMessage::fromJson(without(entry(), {"clientId"})); }), "type");
}

// Fields other than these two keep their defaults, so the rows below differ in kind and MIME type
// alone as far as the attachment goes.
Attachment attachment(AttachmentKind kind, const QString& mimeType) {
    Attachment a;
    a.kind = kind;
    a.mimeType = mimeType;
    return a;
}

// Permission needs several things at once. The MIME type is trimmed and compared without case ("
// IMAGE/JPEG " passes) and must agree with the kind: a document holding image/png, an image
// holding video/mp4 and a blank type are blocked even when all media types are enabled. Mobile
// with unknown roaming, offline and unknown transport are blocked under the same full preferences.
TEST(AttachmentAutoDownload, DecisionTable) {
    using T = DownloadNetworkTransport;
    using R = RoamingStatus;
    using M = AutoDownloadMediaType;
    // The second list is the Wi-Fi one: the first row allows a photo there, and the second blocks
    // the same kind on mobile.
    const MediaAutoDownloadPreferences photosOnWifi({}, {M::photo}, {});
    const MediaAutoDownloadPreferences everything({M::photo, M::video, M::audio, M::document},
                                                  {M::photo, M::video, M::audio, M::document},
                                                  {M::photo, M::video, M::audio, M::document});
    const auto allow = AttachmentAutoDownloadDecision::allow;
    const auto block = AttachmentAutoDownloadDecision::blockedByPolicy;
    const struct {
        Attachment attachment;
        T transport;
        R roaming;
        // Held by reference, so the preference objects must be declared before the table and
        // outlive it.
        const MediaAutoDownloadPreferences& preferences;
        AttachmentAutoDownloadDecision expected;
    } cases[] = {
        {attachment(AttachmentKind::image, " IMAGE/JPEG "), T::wifi, R::notRoaming, photosOnWifi, allow},
        {attachment(AttachmentKind::image, "image/jpeg"), T::mobile, R::notRoaming, photosOnWifi, block},
        {attachment(AttachmentKind::video, "video/mp4"), T::wifi, R::notRoaming, photosOnWifi, block},
        {attachment(AttachmentKind::video, "video/mp4"), T::mobile, R::notRoaming, everything, allow},
        {attachment(AttachmentKind::audio, "audio/mp4"), T::mobile, R::roaming, everything, allow},
        {attachment(AttachmentKind::document, "application/pdf"), T::wifi, R::notRoaming, everything, allow},
        {attachment(AttachmentKind::document, "image/png"), T::wifi, R::notRoaming, everything, block},
        {attachment(AttachmentKind::document, "  "), T::wifi, R::notRoaming, everything, block},
        {attachment(AttachmentKind::image, "video/mp4"), T::wifi, R::notRoaming, everything, block},
        {attachment(AttachmentKind::image, "image/png"), T::mobile, R::unknown, everything, block},
        {attachment(AttachmentKind::image, "image/png"), T::offline, R::unknown, everything, block},
        {attachment(AttachmentKind::image, "image/png"), T::unknown, R::unknown, everything, block},
    };
    for (const auto& c : cases) {
        // The message prints MIME type and transport but not roaming or preferences, so look up a
        // failing row by those two.
        EXPECT_EQ(evaluateAttachmentAutoDownload(c.attachment, c.transport, c.roaming, c.preferences), c.expected)
            << c.attachment.mimeType.toStdString() << " " << int(c.transport);
    }
}

TEST(AttachmentStorageValues, StoredTextsAndLimits) {
    // Units are binary: 500 * 1024 * 1024 = 524288000, and 5 * 1024^3 = 5368709120, which no
    // longer fits in 32 bits. No limit is an empty optional, not zero or a huge number.
    EXPECT_EQ(maxBytes(AttachmentCacheSizeLimit::mb500), 524288000);
    EXPECT_EQ(maxBytes(AttachmentCacheSizeLimit::gb5), 5368709120);
    EXPECT_FALSE(maxBytes(AttachmentCacheSizeLimit::unlimited).has_value());
    EXPECT_EQ(label(AttachmentCacheSizeLimit::unlimited), "Sem limite");
    EXPECT_EQ(attachmentCacheSizeLimitFromStorage("gb2"), AttachmentCacheSizeLimit::gb2);
    // Stored names are matched with case, and an unknown one gives an empty result rather than a
    // default.
    EXPECT_FALSE(attachmentCacheSizeLimitFromStorage("GB2").has_value());

    // A year counts as 365 days: 365 * 86400 = 31536000 seconds.
    EXPECT_EQ(maxAge(AttachmentCacheRetention::year1), std::chrono::seconds(31536000));
    EXPECT_FALSE(maxAge(AttachmentCacheRetention::keepForever).has_value());
    // The stored text differs from the enumerator name, so renaming the enumerator must not change
    // it, or saved settings would stop being recognized.
    EXPECT_EQ(storageValue(AttachmentCacheRetention::keepForever), "forever");
    EXPECT_EQ(attachmentCacheRetentionFromStorage("forever"), AttachmentCacheRetention::keepForever);
    EXPECT_EQ(label(AttachmentCacheRetention::days90), "90 dias");
}

}  // namespace
}  // namespace trivalo::conversations
