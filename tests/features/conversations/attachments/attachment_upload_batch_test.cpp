/*
 * These tests cover the queued upload batch: its JSON form, the rules applied when it is read
 * back, and the values worked out from its items. Small builders make valid items and batches. The
 * reading tests turn one into JSON, change it and pass it to `fromJson`, which either throws a
 * FormatException with a fixed message or returns a normalised batch. The remaining tests use the
 * objects directly, checking how `copyWith` keeps, replaces or clears fields and how completion
 * and progress are derived.
 */
#include "features/conversations/domain/attachments/attachment_upload_batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::FormatException;
using formatting::Json;

// Has the length of a SHA-256 digest in hex. The sticker's file name and checksum both use it,
// because reading requires the two to agree.
const QString digest = QString(64, QLatin1Char('a'));

// The defaults describe a file not yet sent: pending, no attachment id, zero progress. Tests
// override just the parts that decide their result.
AttachmentUploadItem item(const QString& id, AttachmentUploadItemStatus status = AttachmentUploadItemStatus::pending,
                          std::optional<QString> attachmentId = std::nullopt, double progress = 0.0) {
    AttachmentUploadItem value;
    value.id = id;
    // Positional values, so their order must follow the struct: path, name, type, kind, size in
    // bytes, voice flag, duration in milliseconds.
    value.file = {QStringLiteral("/home/ana/") + id + QStringLiteral(".pdf"), id + QStringLiteral(".pdf"),
                  QStringLiteral("application/pdf"), AttachmentKind::document, 2048, false, std::nullopt};
    value.status = status;
    value.progress = progress;
    value.attachmentId = std::move(attachmentId);
    return value;
}

// Fills each optional part of an item, even an error on a completed one, so that writing it
// produces the full set of item keys.
AttachmentUploadItem voiceItem() {
    AttachmentUploadItem value = item(QStringLiteral("v1"), AttachmentUploadItemStatus::completed, QStringLiteral("att-v"), 1.0);
    value.file = {QStringLiteral("/tmp/voice.m4a"), QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4"),
                  AttachmentKind::audio, 4096, true, 3200};
    value.checksum = QStringLiteral("sha256:") + digest;
    value.error = QStringLiteral("Falha no envio do ficheiro.");
    return value;
}

// Creation time, error and the sticker and camera flags keep their defaults, which lets tests see
// which keys are left out when unset.
AttachmentUploadBatch batch(QList<AttachmentUploadItem> items) {
    AttachmentUploadBatch value;
    value.id = QStringLiteral("b1");
    value.conversationId = QStringLiteral("c1");
    value.clientId = QStringLiteral("client-1");
    value.content = QStringLiteral("legenda");
    value.items = std::move(items);
    return value;
}

// A stored batch document with one plain file, to be broken one rule at a time.
Json storedBatch() { return batch({item(QStringLiteral("i1"))}).toJson(); }

// A sticker that just passes: its size is exactly the limit, its content is the fixed sticker
// text, and the digest in its name equals the one in its checksum. The sticker cases below each
// break one of these conditions.
Json storedSticker() {
    AttachmentUploadItem image = item(QStringLiteral("s1"));
    image.file = {QStringLiteral("/data/sticker.png"), QStringLiteral("sticker-v1-") + digest + QStringLiteral(".png"),
                  QStringLiteral("image/png"), AttachmentKind::image, AttachmentUploadBatch::maxStickerBytes, false, std::nullopt};
    image.checksum = QStringLiteral("sha256:") + digest;
    AttachmentUploadBatch sticker = batch({image});
    sticker.sticker = true;
    sticker.content = AttachmentUploadBatch::stickerContent;
    return sticker.toJson();
}

// An empty result means the document was read. Only FormatException is caught, so another
// exception type fails the test instead of passing as a refusal.
QString readError(const Json& json) {
    try {
        AttachmentUploadBatch::fromJson(json);
    } catch (const FormatException& error) {
        return error.message();
    }
    return QString();
}

// Returns keys in the object's own order. The expected lists aren't alphabetical, so the
// comparison depends on Json keeping the order of insertion.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(AttachmentUploadBatchJson, WritesKeysInOrderOnlyWhenSetAndReadsItBack) {
    AttachmentUploadBatch full = batch({voiceItem()});
    full.createdAt = formatting::Instant::parseIso8601(QStringLiteral("2024-05-01T10:00:00.250+02:00"));
    full.status = AttachmentBatchStatus::failed;
    full.error = QStringLiteral("Não foi possível enviar os anexos.");
    const Json json = full.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "conversationId", "clientId", "content", "items",
                                                       "createdAt", "status", "error"}));
    // The offset is removed and the milliseconds are kept: 10:00:00.250 at +02:00 is written as
    // 08:00:00.250Z.
    EXPECT_EQ(json["createdAt"], "2024-05-01T08:00:00.250Z");
    EXPECT_EQ(json["status"], "failed");
    EXPECT_EQ(keysOf(json["items"][0]),
              (std::vector<std::string>{"id", "path", "fileName", "mimeType", "kind", "size", "voiceNote", "durationMs",
                                        "status", "progress", "attachmentId", "checksum", "error"}));
    EXPECT_EQ(AttachmentUploadBatch::fromJson(json), full);

    AttachmentUploadBatch camera = batch({item(QStringLiteral("p1"))});
    // A camera photo must be a single image to be read back, so the default document kind would
    // make the round trip below fail.
    camera.items[0].file.kind = AttachmentKind::image;
    camera.cameraPhoto = true;
    const Json plain = camera.toJson();
    // Unset values leave no key at all, neither null nor false: there is no "createdAt" or "error"
    // here, and no "voiceNote" or "durationMs" on the item. The status is written even though it
    // was never set.
    EXPECT_EQ(keysOf(plain),
              (std::vector<std::string>{"id", "conversationId", "clientId", "content", "items", "cameraPhoto", "status"}));
    EXPECT_EQ(keysOf(plain["items"][0]), (std::vector<std::string>{"id", "path", "fileName", "mimeType", "kind", "size",
                                                                    "status", "progress"}));
    EXPECT_EQ(AttachmentUploadBatch::fromJson(plain), camera);
}

TEST(AttachmentUploadBatchJson, ReadingEnforcesEveryRule) {
    const QString batchError = QStringLiteral("Invalid queued attachment batch.");
    const QString itemError = QStringLiteral("Invalid queued attachment item.");
    const QString fileError = QStringLiteral("Invalid queued attachment file.");
    const QString audioError = QStringLiteral("Invalid queued audio metadata.");
    const QString imageError = QStringLiteral("Invalid queued image.");
    const QString stickerError = QStringLiteral("Invalid queued sticker.");
    // `make` is a function so that each row builds its own document when its turn comes, and edits
    // can't leak between rows.
    struct Case {
        const char* name;
        std::function<Json()> make;
        QString error;  // empty: reads
    };
    // Both functions are captured by value because the returned lambda runs after `edited` has
    // ended; references to its parameters would dangle.
    const auto edited = [](std::function<void(Json&)> edit, std::function<Json()> base = storedBatch) {
        return [edit, base] {
            Json json = base();
            edit(json);
            return json;
        };
    };
    // Ten copies pushed beside the first item make eleven, one over the limit, while nine make ten
    // and pass; the repeated ids are accepted. Null counts as no error, and an unusable creation
    // time doesn't reject the batch. A size of 2048.0 is refused although its value is whole,
    // because the number is stored as a float. The text "true" doesn't set the camera flag, so the
    // single-image rule isn't applied and two documents still pass.
    const std::vector<Case> cases = {
        {"not an object", [] { return Json::array(); }, QStringLiteral("Invalid batch.")},
        {"empty id", edited([](Json& j) { j["id"] = ""; }), batchError},
        {"client id missing", edited([](Json& j) { j.erase("clientId"); }), batchError},
        {"empty caption", edited([](Json& j) { j["content"] = ""; }), {}},
        {"caption not text", edited([](Json& j) { j["content"] = nullptr; }), batchError},
        {"no items", edited([](Json& j) { j["items"] = Json::array(); }), batchError},
        {"eleven items", edited([](Json& j) { for (int i = 0; i < 10; ++i) j["items"].push_back(j["items"][0]); }),
         batchError},
        {"ten items", edited([](Json& j) { for (int i = 0; i < 9; ++i) j["items"].push_back(j["items"][0]); }), {}},
        {"item not an object", edited([](Json& j) { j["items"][0] = "i1"; }), batchError},
        {"status in other case", edited([](Json& j) { j["status"] = "Pending"; }), batchError},
        {"error not text", edited([](Json& j) { j["error"] = 3; }), batchError},
        {"error null", edited([](Json& j) { j["error"] = nullptr; }), {}},
        {"unreadable time", edited([](Json& j) { j["createdAt"] = "yesterday"; }), {}},
        {"time not text", edited([](Json& j) { j["createdAt"] = 1714557600000; }), {}},
        {"item status unknown", edited([](Json& j) { j["items"][0]["status"] = "paused"; }), itemError},
        {"item id empty", edited([](Json& j) { j["items"][0]["id"] = ""; }), itemError},
        {"progress as text", edited([](Json& j) { j["items"][0]["progress"] = "0.5"; }), itemError},
        {"attachment id not text", edited([](Json& j) { j["items"][0]["attachmentId"] = 7; }), itemError},
        {"blank file name", edited([](Json& j) { j["items"][0]["fileName"] = "  "; }), fileError},
        {"name instead of fileName", edited([](Json& j) { j["items"][0]["name"] = j["items"][0]["fileName"]; j["items"][0].erase("fileName"); }),
         fileError},
        {"size zero", edited([](Json& j) { j["items"][0]["size"] = 0; }), fileError},
        {"size with fraction", edited([](Json& j) { j["items"][0]["size"] = 2048.0; }), fileError},
        {"unknown kind", edited([](Json& j) { j["items"][0]["kind"] = "gif"; }), QStringLiteral("Invalid queued attachment kind.")},
        {"voice flag false", edited([](Json& j) { j["items"][0]["voiceNote"] = false; }), audioError},
        {"negative duration", edited([](Json& j) { j["items"][0]["durationMs"] = -1; }), audioError},
        {"voice note over five minutes",
         [] {
             AttachmentUploadItem voice = voiceItem();
             // Five minutes are 5 × 60 × 1000 = 300000 ms, so this is one over. Writing doesn't
             // check the limit; the refusal comes from reading.
             voice.file.durationMs = 300001;
             return batch({voice}).toJson();
         },
         QStringLiteral("Invalid queued voice note.")},
        {"camera photo of two files",
         edited([](Json& j) { j["cameraPhoto"] = true; j["items"][0]["kind"] = "image"; j["items"].push_back(j["items"][0]); }),
         imageError},
        {"camera photo of a video", edited([](Json& j) { j["cameraPhoto"] = true; j["items"][0]["kind"] = "video"; }), imageError},
        {"camera flag not exactly true", edited([](Json& j) { j["cameraPhoto"] = "true"; j["items"].push_back(j["items"][0]); }), {}},
        {"sticker at the size limit", storedSticker, {}},
        {"sticker a byte too large", edited([](Json& j) { j["items"][0]["size"] = 1100001; }, storedSticker), stickerError},
        {"sticker checksum of another digest",
         edited([](Json& j) { j["items"][0]["checksum"] = "sha256:" + std::string(64, 'b'); }, storedSticker), stickerError},
        {"sticker without checksum", edited([](Json& j) { j["items"][0].erase("checksum"); }, storedSticker), stickerError},
        {"sticker with a caption", edited([](Json& j) { j["content"] = "olá"; }, storedSticker), stickerError},
        {"sticker as jpeg", edited([](Json& j) { j["items"][0]["mimeType"] = "image/jpeg"; }, storedSticker), stickerError},
        {"sticker name in capitals",
         edited([](Json& j) { j["items"][0]["fileName"] = "sticker-v1-" + std::string(64, 'A') + ".png"; }, storedSticker),
         stickerError},
        {"sticker name with a space",
         edited([](Json& j) { j["items"][0]["fileName"] = " sticker-v1-" + std::string(64, 'a') + ".png"; }, storedSticker),
         stickerError},
        {"sticker and camera photo", edited([](Json& j) { j["cameraPhoto"] = true; }, storedSticker), stickerError},
    };
    for (const Case& c : cases) {
        // The row's name is added to the failure message, since many rows share the same expected
        // error.
        EXPECT_EQ(readError(c.make()), c.error) << c.name;
    }
}

TEST(AttachmentUploadBatchJson, ReadingNormalisesWhatItAccepts) {
    Json json = storedBatch();
    // Only a JSON true sets the flag; the number 1 reads as false instead of being refused.
    json["cameraPhoto"] = 1;
    json["createdAt"] = "2024-05-01T10:00:00Z";
    // An out-of-range number is clamped, so 1.7 becomes 1.0, whereas progress given as text is an
    // error.
    json["items"][0]["progress"] = 1.7;
    // Outer spaces are trimmed from name and type. A name made only of spaces would be left empty,
    // which is refused.
    json["items"][0]["fileName"] = "  relatorio.pdf ";
    json["items"][0]["mimeType"] = " application/pdf";
    const AttachmentUploadBatch read = AttachmentUploadBatch::fromJson(json);
    EXPECT_FALSE(read.cameraPhoto);
    // Must stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(read.createdAt.has_value());
    EXPECT_TRUE(read.createdAt->isUtc());
    EXPECT_EQ(read.items[0].progress, 1.0);
    EXPECT_EQ(read.items[0].file.name, QStringLiteral("relatorio.pdf"));
    EXPECT_EQ(read.items[0].file.mimeType, QStringLiteral("application/pdf"));
}

TEST(AttachmentUploadItem, CopyKeepsClearsAndClamps) {
    const AttachmentUploadItem base = voiceItem();
    // An empty change set means keep everything, including the optional values.
    const AttachmentUploadItem kept = base.copyWith({});
    EXPECT_EQ(kept, base);

    // A clear flag wins over a value given in the same call, so the checksum "ignored" never
    // arrives. The flags are needed because leaving an optional out already means keep. Designated
    // initialisers must follow the declaration order of the fields.
    const AttachmentUploadItem cleared =
        base.copyWith({.status = AttachmentUploadItemStatus::pending, .progress = -0.5, .clearAttachmentId = true,
                       .checksum = QStringLiteral("ignored"), .clearChecksum = true, .clearError = true});
    EXPECT_EQ(cleared.status, AttachmentUploadItemStatus::pending);
    // Progress is clamped at both ends: -0.5 becomes 0.0 here, and 2.0 becomes 1.0 below.
    EXPECT_EQ(cleared.progress, 0.0);
    EXPECT_FALSE(cleared.attachmentId || cleared.checksum || cleared.error);
    EXPECT_EQ(cleared.file, base.file);

    EXPECT_EQ(base.copyWith({.progress = 2.0}).progress, 1.0);
    EXPECT_EQ(base.copyWith({.error = QStringLiteral("novo")}).error, QStringLiteral("novo"));
}

TEST(AttachmentUploadBatch, DerivedValuesCountOnlyDoneItems) {
    using S = AttachmentUploadItemStatus;
    // An empty batch isn't complete, although "all items are done" would hold trivially for no
    // items. Its progress is defined as 0, as there is no item count to divide by.
    EXPECT_FALSE(batch({}).allFilesCompleted());
    EXPECT_EQ(batch({}).progress(), 0.0);

    // A failed item that kept its attachment id and a completed one without any are both not done.
    const AttachmentUploadBatch mixed = batch({item(QStringLiteral("a"), S::completed, QStringLiteral("att-a"), 1.0),
                                               item(QStringLiteral("b"), S::failed, QStringLiteral("att-b"), 0.5),
                                               item(QStringLiteral("c"), S::completed, std::nullopt, 0.0),
                                               item(QStringLiteral("d"), S::completed, QStringLiteral("att-d"), 1.0)});
    // The ids keep the order of the items. "att-b" is left out because its upload failed, even
    // though an id is present.
    EXPECT_EQ(mixed.attachmentIds(), (QStringList{QStringLiteral("att-a"), QStringLiteral("att-d")}));
    EXPECT_FALSE(mixed.allFilesCompleted());
    // The mean of the stored progress values, whatever the status: (1.0 + 0.5 + 0.0 + 1.0) / 4 =
    // 0.625. Item "c" adds nothing despite being marked completed.
    EXPECT_DOUBLE_EQ(mixed.progress(), 0.625);
    EXPECT_FALSE(mixed.isVoiceBatch());

    const AttachmentUploadBatch done = batch({item(QStringLiteral("a"), S::completed, QStringLiteral("att-a"), 1.0), voiceItem()});
    EXPECT_TRUE(done.allFilesCompleted());
    // One voice item is enough here, even beside an ordinary document.
    EXPECT_TRUE(done.isVoiceBatch());
    EXPECT_EQ(done.attachmentIds(), (QStringList{QStringLiteral("att-a"), QStringLiteral("att-v")}));

    const AttachmentUploadBatch failed = done.copyWith({.status = AttachmentBatchStatus::failed, .error = QStringLiteral("x")});
    // Clearing the error leaves no value at all, not an empty text.
    EXPECT_EQ(failed.copyWith({.clearError = true}).error, std::nullopt);
    // An empty list given explicitly replaces the items; only an omitted one keeps them.
    EXPECT_EQ(failed.copyWith({.items = QList<AttachmentUploadItem>{}}).items.size(), 0);
    // The failed status survives an empty change set and isn't reset to its default.
    EXPECT_EQ(failed.copyWith({}).status, AttachmentBatchStatus::failed);
}

}  // namespace
}  // namespace trivalo::conversations
