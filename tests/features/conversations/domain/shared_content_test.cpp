/*
 * Checks the strict reading of shared content items and of the pages that hold them. Valid records
 * are patched one key at a time, and failureOf turns the result into text: empty for success,
 * otherwise the exact message. That message shows which stage refused the input, since item, kind,
 * sender, date and page have their own. Further tests cover UTC conversion and writing a page
 * back.
 */
#include "features/conversations/domain/shared_content.h"

#include "record_failure.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Instant;
using formatting::Json;
using testing::failureOf;
using testing::patched;
using testing::without;

const Json kItem = Json::parse(R"({"attachmentId": "a1", "messageId": "m1", "kind": "image", "mimeType": "image/png",
  "fileName": "foto.png", "size": 2048, "createdAt": "2024-05-01T10:00:00.123Z",
  "sender": {"userId": "u1", "displayName": "Ana"}})");

TEST(SharedContentItemRecord, ReadFailures) {
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {kItem, ""},
        {patched(kItem, R"({"kind": "video", "mimeType": "audio/mp4"})"), "Invalid shared content kind."},
        {patched(kItem, R"({"kind": "document", "mimeType": "image/png"})"), "Invalid shared content kind."},
        {patched(kItem, R"({"kind": "document", "mimeType": "application/pdf"})"), ""},
        {patched(kItem, R"({"kind": "image", "mimeType": "Image/png"})"), "Invalid shared content kind."},
        {patched(kItem, R"({"fileName": ""})"), "Invalid shared content item."},
        {without(kItem, "fileName"), ""},
        {patched(kItem, R"({"size": 0})"), ""},
        {patched(kItem, R"({"size": 1.0})"), "Invalid shared content item."},
        {patched(kItem, R"({"sender": "u1"})"), "Invalid shared content item."},
        {patched(kItem, R"({"sender": {"userId": "u1"}})"), "Invalid shared content sender."},
        {patched(kItem, R"({"createdAt": "2024-05-01T10:00:00"})"), "Invalid shared content date."},
        {patched(kItem, R"({"createdAt": "2024-05-01 10:00:00Z"})"), "Invalid shared content date."},
        {patched(kItem, R"({"createdAt": "2024-05-01T10:00:60Z"})"), "Invalid shared content date."},
        {patched(kItem, R"({"createdAt": "2024-02-29T10:00:00Z"})"), ""},
        {patched(kItem, R"({"createdAt": "2023-02-29T10:00:00Z"})"), "Invalid shared content date."},
        {patched(kItem, R"({"createdAt": "2024-13-01T10:00:00Z"})"), "Invalid shared content date."},
        {patched(kItem, R"({"createdAt": "2024-05-01T10:00:00+24:00"})"), "Invalid shared content date."},
        {patched(kItem, R"({"createdAt": 1})"), "Invalid shared content item."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { SharedContentItem::fromJson(c.json); }), c.failure) << c.json.dump();
    }
}

TEST(SharedContentItemRecord, DateWithAnyFractionAndOffsetIsStoredInUtc) {
    const auto item = SharedContentItem::fromJson(patched(kItem, R"({"createdAt": "2024-05-01T10:00:00.1234567891+05:30"})"));
    EXPECT_TRUE(item.createdAt.isUtc());
    // 10:00 at +05:30 is 04:30 UTC. The fraction .1234567891 becomes 123 ms and 456 µs; the
    // remaining digits are cut, as rounding would give 457.
    EXPECT_EQ(item.createdAt, *Instant::utc(2024, 5, 1, 4, 30, 0, 123, 456));
    // The wire kind "image" is held as media.
    EXPECT_EQ(item.kind, SharedContentKind::media);
}

TEST(SharedContentPageRecord, ReadFailuresAndRoundTrip) {
    Json page = Json::object();
    // The list needs a real item, because page reading goes on into its entries: the [null] row
    // fails with the item message, not the page one.
    page["items"] = Json::array({kItem});
    page["nextCursor"] = "c2";
    page["hasMore"] = true;
    // nextCursor may be absent even while hasMore is true, but a blank one is refused. patched()
    // stores null instead of removing the key, so the hasMore row tests a null value.
    const struct {
        Json json;
        const char* failure;
    } cases[] = {
        {page, ""},
        {patched(page, R"({"nextCursor": "  "})"), "Invalid shared content page."},
        {without(page, "nextCursor"), ""},
        {patched(page, R"({"hasMore": null})"), "Invalid shared content page."},
        {patched(page, R"({"items": {}})"), "Invalid shared content page."},
        {patched(page, R"({"items": [null]})"), "Invalid shared content item."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { SharedContentPage::fromJson(c.json); }), c.failure) << c.json.dump();
    }
    // Compares text, so key order and the three fraction digits of createdAt count too. The item
    // must also write "image" again although its kind is held as media.
    EXPECT_EQ(SharedContentPage::fromJson(page).toJson().dump(), page.dump());
    EXPECT_EQ(toWire(SharedContentFilter::document), QStringLiteral("document"));
}

}  // namespace
}  // namespace trivalo::conversations
