/*
 * Pins down how attachments are read from JSON, checked, written back and recognised as stickers.
 * The cases start from a small valid document or voice note and change one or two fields, so the
 * expected text names the rule that was broken. Reading a single attachment is strict and throws,
 * while reading a message's list drops bad entries and keeps the rest. Further tests send values
 * through JSON and through the domain object and expect them back equal.
 */
#include "features/conversations/domain/attachment.h"
#include "message_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;

Json document() {
    return parse(R"({"id":"att-1","kind":"document","status":"attached","fileName":"nota.pdf",
        "mimeType":"application/pdf","size":10,"version":1,"createdAt":"2024-05-01T10:00:00.000Z",
        "updatedAt":"2024-05-01T10:00:00.000Z"})");
}

// Takes JSON instead of a number so that a test can pass any value as the duration. The upper-case
// file extension is deliberate: it must be accepted.
Json voice(const Json& duration) {
    return with(document(), {{"kind", "audio"}, {"fileName", "voz.M4A"}, {"mimeType", "audio/mp4"},
                             {"duration", duration}, {"voiceNote", true}});
}

TEST(AttachmentJson, RulesFailWithTheirTexts) {
    // The expected text is "ok", "format:" with the message of the broken rule, or "type" when the
    // JSON has a shape that no rule reports. An optional field may be absent but not null, and
    // voiceNote may be absent but not false. A voice note needs a duration from 1 to 300000. Kinds
    // are trimmed yet case-sensitive, so " video " passes and "Video" does not. Times need a zone,
    // and an offset needs its colon.
    const struct {
        Json json;
        std::string expected;
    } cases[] = {
        {document(), "ok"},
        {voice(300000), "ok"},
        {with(document(), {{"kind", " video "}}), "ok"},
        {with(document(), {{"createdAt", "2024-05-01T10:00:00+02:00"}}), "ok"},
        {with(document(), {{"previewAttachmentId", " "}}), "format:Invalid attachment previewAttachmentId."},
        {with(document(), {{"kind", "Video"}}), "format:Invalid attachment kind."},
        {with(document(), {{"fileName", std::string(256, 'f')}}), "format:Invalid attachment fileName."},
        {with(document(), {{"mimeType", std::string(128, 'm')}}), "format:Invalid attachment mimeType."},
        {with(document(), {{"duration", nullptr}}), "format:Invalid attachment duration."},
        {with(document(), {{"voiceNote", false}}), "format:Invalid attachment voice note."},
        {voice(300001), "format:Invalid attachment voice note."},
        {voice(0), "format:Invalid attachment voice note."},
        {without(voice(1), {"duration"}), "format:Invalid attachment voice note."},
        {with(voice(1), {{"mimeType", "audio/aac"}}), "format:Invalid attachment voice note."},
        {with(document(), {{"id", "  "}}), "format:Invalid attachment id."},
        {with(document(), {{"status", "sent"}}), "format:Invalid attachment status."},
        {with(document(), {{"size", 0}}), "format:Invalid attachment size."},
        {with(document(), {{"size", 1.5}}), "format:Invalid attachment size."},
        {with(document(), {{"version", "1"}}), "format:Invalid attachment version."},
        {with(document(), {{"width", 0}}), "format:Invalid attachment width."},
        {with(document(), {{"height", nullptr}}), "format:Invalid attachment height."},
        {with(document(), {{"createdAt", "2024-05-01T10:00:00"}}), "format:Invalid attachment createdAt."},
        {with(document(), {{"createdAt", "2024-05-01T10:00:00+0200"}}), "format:Invalid attachment createdAt."},
        {with(document(), {{"updatedAt", "ontemZ"}}), "format:Invalid attachment updatedAt."},
        // The first broken rule wins: the kind is checked before the size.
        {with(document(), {{"kind", "x"}, {"size", 0}}), "format:Invalid attachment kind."},
        {Json::array(), "type"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome([&] { AttachmentDto::fromJson(c.json); }), c.expected) << c.json.dump();
}

TEST(AttachmentJson, TextsAreTrimmedAndTimesHeldInUtc) {
    const AttachmentDto dto = AttachmentDto::fromJson(
        with(document(), {{"fileName", " nota.pdf "}, {"createdAt", " 2024-05-01T10:00:00+02:00 "}}));
    EXPECT_EQ(dto.fileName, "nota.pdf");
    // Ten o'clock at +02:00 is eight o'clock UTC; milliseconds are written even when they are
    // zero.
    EXPECT_EQ(dto.toJson()["createdAt"], "2024-05-01T08:00:00.000Z");
}

TEST(AttachmentJson, WrittenFormReadsBackIdentically) {
    // Lists its keys in the order the writer uses, because the text is compared below. The time
    // ending in .000001 shows that microseconds survive.
    const Json full = parse(R"({"id":"att-2","kind":"image","status":"uploaded","fileName":"foto.jpg",
        "mimeType":"image/jpeg","size":99,"version":3,"width":640,"height":480,"duration":0,
        "previewAttachmentId":"att-1","createdAt":"2024-05-01T10:00:00.000001Z","updatedAt":"2024-05-01T10:00:00.000Z"})");
    for (const Json& json : {full, voice(4200), document()}) {
        const AttachmentDto dto = AttachmentDto::fromJson(json);
        const Json written = dto.toJson();
        EXPECT_EQ(AttachmentDto::fromJson(written), dto);
        EXPECT_EQ(AttachmentDto::fromAttachment(dto.toAttachment()), dto);
        // Equal values must have equal hashes, or lookups in a QHash or QSet would miss them.
        EXPECT_EQ(qHash(AttachmentDto::fromJson(written)), qHash(dto));
        // The voice note's extra keys are added to a finished document, so their order in its text
        // need not be the writer's. It is compared by value above and left out of the text
        // comparison.
        if (json != voice(4200)) {
            EXPECT_EQ(written.dump(), json.dump());
        }
    }
}

TEST(AttachmentRules, StickerFiles) {
    const QString name = stickerAttachmentFileName(QString(64, u'0'));
    EXPECT_EQ(name, "sticker-v1-" + QString(64, u'0') + ".png");
    EXPECT_EQ(stickerAttachmentDigest(name), QString(64, u'0'));
    // A name with a trailing newline is not a sticker name, even though the rest matches.
    EXPECT_FALSE(stickerAttachmentDigest(name + "\n").has_value());
    EXPECT_EQ(outcome([] {
        try {
            stickerAttachmentFileName(QString(63, u'0') + u'A');
        } catch (const formatting::ArgumentError& error) {
            // Rethrown as a format error so that its message shows up in the text that outcome
            // returns.
            throw formatting::FormatException(error.message());
        }
    }), "format:Expected a lowercase SHA-256 digest.");

    // 1100000 bytes is the largest size accepted here. Each copy below changes one thing, so a
    // refusal can be traced to that rule.
    Attachment sticker = AttachmentDto::fromJson(with(document(), {{"kind", "image"}, {"mimeType", "image/png"},
        {"fileName", name.toStdString()}, {"size", 1100000}, {"width", 512}, {"height", 512}})).toAttachment();
    EXPECT_TRUE(sticker.isStickerFile());
    Attachment larger = sticker;
    larger.size = 1100001;
    Attachment wider = sticker;
    wider.width = 1024;
    Attachment pending = sticker;
    pending.status = AttachmentStatus::pending;
    Attachment unsized = sticker;
    // Missing dimensions do not rule a sticker out, whereas a width of 1024 does.
    unsized.width.reset();
    unsized.height.reset();
    EXPECT_FALSE(larger.isStickerFile());
    EXPECT_FALSE(wider.isStickerFile());
    EXPECT_FALSE(pending.isStickerFile());
    EXPECT_TRUE(unsized.isStickerFile());
}

TEST(AttachmentRules, MessageListsDropUnusableEntries) {
    // Three entries go in: one valid, one with a size of zero and one that is not an object. Just
    // the first survives, and no error is raised.
    const QList<Attachment> list = readMessageAttachments(Json::array({document(), with(document(), {{"size", 0}}), 3}));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().id, "att-1");
    EXPECT_TRUE(readMessageAttachments(Json("x")).isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
