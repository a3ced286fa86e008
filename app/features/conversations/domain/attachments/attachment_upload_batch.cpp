/*
 * Writes upload batches and their items as JSON, reads them back, and derives changed copies and
 * totals from them. Reading goes from the batch to each item and from there to the picked file's
 * reader, and ends with the camera and sticker rules, which need the finished batch. A broken
 * required part throws, so no half-read batch is returned. The list of attachment ids and the
 * completion test both rest on isDone, which asks for the completed status and an attachment id
 * together.
 */
#include "features/conversations/domain/attachments/attachment_upload_batch.h"

#include "features/conversations/domain/attachment.h"

#include <algorithm>

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Json;

namespace {

const QString itemError = QStringLiteral("Invalid queued attachment item.");
const QString batchError = QStringLiteral("Invalid queued attachment batch.");
const QString imageError = QStringLiteral("Invalid queued image.");
const QString stickerError = QStringLiteral("Invalid queued sticker.");

// Applied when an item is copied, written and read, so a value assigned directly to the field is
// bounded at the next of these steps: 1.7 becomes 1 and -0.5 becomes 0.
double clampedProgress(double progress) {
    // NaN compares false both ways and would survive std::clamp.
    if (!(progress >= 0.0)) return 0.0;
    return std::min(progress, 1.0);
}

// A missing field, a value that is not text and an empty text all fail with the caller's error.
// Nothing is trimmed, so a text of blanks passes.
QString nonEmptyText(const Json& object, std::string_view key, const QString& error) {
    const Json* value = formatting::findField(object, key);
    if (!value || !formatting::isText(*value)) throw FormatException(error);
    QString text = formatting::toQString(*value);
    if (text.isEmpty()) throw FormatException(error);
    return text;
}

// Missing and null both mean unset, but any other value that is not text, such as a number,
// throws. An empty text is returned as a set value, not as nullopt.
std::optional<QString> nullableText(const Json& object, std::string_view key, const QString& error) {
    const Json* value = formatting::findField(object, key);
    if (!value || value->is_null()) return std::nullopt;
    if (!formatting::isText(*value)) throw FormatException(error);
    return formatting::toQString(*value);
}

// A stored time that cannot be read is dropped, not the batch: the time only places a pending bubble.
std::optional<formatting::Instant> storedTime(const Json& object) {
    const Json* value = formatting::findField(object, "createdAt");
    if (!value || !formatting::isText(*value)) return std::nullopt;
    const auto parsed = formatting::Instant::parseIso8601(formatting::toQString(*value));
    if (!parsed) return std::nullopt;
    return parsed->toUtc();
}

// A sticker's "fileName" is checked as stored, before trimming: the name must be exact.
void checkCapturedImage(const AttachmentUploadBatch& batch, const Json& items) {
    if (!batch.cameraPhoto && !batch.sticker) return;
    // The count is tested first, so front() is reached only with exactly one item.
    if (batch.items.size() != 1 || batch.items.front().file.kind != AttachmentKind::image ||
        batch.items.front().file.voiceNote) {
        throw FormatException(imageError);
    }
    if (!batch.sticker) return;
    const AttachmentUploadItem& item = batch.items.front();
    // items is the stored JSON array and batch.items the list read from it, so index 0 and front()
    // are the same file.
    const Json& storedName = items.front()["fileName"];
    const std::optional<QString> digest = stickerAttachmentDigest(formatting::toQString(storedName));
    // The digest in the file name must also be the item's checksum, behind the "sha256:" prefix.
    // An unset checksum differs from every text and is refused too, and !digest stands before the
    // dereference so that a name without a digest stops there. A batch flagged as both camera
    // photo and sticker fails on the first test.
    if (batch.cameraPhoto || batch.content != AttachmentUploadBatch::stickerContent ||
        item.file.mimeType != QStringLiteral("image/png") || item.file.size > AttachmentUploadBatch::maxStickerBytes ||
        !digest || item.checksum != QStringLiteral("sha256:") + *digest) {
        throw FormatException(stickerError);
    }
}

}  // namespace

AttachmentUploadItemStatus itemStatusOf(AttachmentUploadPhase phase) {
    switch (phase) {
    case AttachmentUploadPhase::hashing: return AttachmentUploadItemStatus::hashing;
    case AttachmentUploadPhase::creatingUpload: return AttachmentUploadItemStatus::creatingUpload;
    case AttachmentUploadPhase::uploading: return AttachmentUploadItemStatus::uploading;
    case AttachmentUploadPhase::completing: return AttachmentUploadItemStatus::completing;
    }
    // Reached only for a value outside the enum; pending is also the status a new item starts
    // with.
    return AttachmentUploadItemStatus::pending;
}

AttachmentUploadItem AttachmentUploadItem::copyWith(const Changes& changes) const {
    AttachmentUploadItem copy = *this;
    if (changes.status) copy.status = *changes.status;
    // Bounded even when the change gives no progress, so a copy is within range whatever the
    // original held.
    copy.progress = clampedProgress(changes.progress.value_or(progress));
    // An unset value in the changes means "leave as it is", so it cannot also mean "remove"; that
    // is why each optional text has its own clear flag.
    if (changes.clearAttachmentId) copy.attachmentId.reset();
    else if (changes.attachmentId) copy.attachmentId = changes.attachmentId;
    if (changes.clearChecksum) copy.checksum.reset();
    else if (changes.checksum) copy.checksum = changes.checksum;
    if (changes.clearError) copy.error.reset();
    else if (changes.error) copy.error = changes.error;
    return copy;
}

Json AttachmentUploadItem::toJson() const {
    Json json = Json::object();
    json["id"] = formatting::toUtf8(id);
    json["path"] = formatting::toUtf8(file.path);
    json["fileName"] = formatting::toUtf8(file.name);
    json["mimeType"] = formatting::toUtf8(file.mimeType);
    json["kind"] = formatting::toUtf8(toWire(file.kind));
    json["size"] = file.size;
    if (file.voiceNote) json["voiceNote"] = true;
    formatting::putOptionalInteger(json, "durationMs", file.durationMs);
    json["status"] = formatting::toUtf8(toWire(status));
    json["progress"] = clampedProgress(progress);
    formatting::putOptionalText(json, "attachmentId", attachmentId);
    formatting::putOptionalText(json, "checksum", checksum);
    formatting::putOptionalText(json, "error", error);
    return json;
}

AttachmentUploadItem AttachmentUploadItem::fromJson(const Json& json) {
    if (!json.is_object()) throw FormatException(itemError);
    AttachmentUploadItem item;
    item.id = nonEmptyText(json, "id", itemError);
    const Json* status = formatting::findField(json, "status");
    // An unknown text ends as nullopt just like a missing or non-text status, and the test below
    // refuses them all together.
    const auto parsedStatus = status && formatting::isText(*status)
                                  ? attachmentUploadItemStatusFromWire(formatting::toQString(*status))
                                  : std::nullopt;
    const Json* progress = formatting::findField(json, "progress");
    if (!parsedStatus || !progress || !progress->is_number()) throw FormatException(itemError);
    item.status = *parsedStatus;
    // Any JSON number is taken, so a stored 1 reads as 1.0, and a number out of range is bounded
    // instead of refused.
    item.progress = clampedProgress(progress->get<double>());
    item.attachmentId = nullableText(json, "attachmentId", itemError);
    item.checksum = nullableText(json, "checksum", itemError);
    item.error = nullableText(json, "error", itemError);
    // The picked file is stored flat in the item under "fileName"; its reader knows it as "name", and
    // a stray "name" of the item's own must not stand in for a missing "fileName".
    Json picked = json;
    picked.erase("name");
    if (const Json* fileName = formatting::findField(json, "fileName")) picked["name"] = *fileName;
    // The reader gets the whole item, with the item's own fields still in it, and what it throws
    // passes through unchanged.
    item.file = PickedAttachmentFile::fromJson(picked);
    return item;
}

AttachmentUploadBatch AttachmentUploadBatch::copyWith(const Changes& changes) const {
    AttachmentUploadBatch copy = *this;
    if (changes.status) copy.status = *changes.status;
    // Replaces the whole list. To change one file, pass a full list holding the changed item;
    // progress() and attachmentIds() then follow, as they are computed from the items on each
    // call.
    if (changes.items) copy.items = *changes.items;
    if (changes.clearError) copy.error.reset();
    else if (changes.error) copy.error = changes.error;
    return copy;
}

QStringList AttachmentUploadBatch::attachmentIds() const {
    QStringList ids;
    for (const AttachmentUploadItem& item : items) {
        // isDone includes the test for an id, so the dereference has a value. Unfinished items are
        // skipped, so the result can be shorter than the list of items.
        if (item.isDone()) ids.append(*item.attachmentId);
    }
    return ids;
}

bool AttachmentUploadBatch::allFilesCompleted() const {
    // all_of is true for an empty list; without the first test a batch with no files would count
    // as completed.
    return !items.isEmpty() &&
           std::all_of(items.cbegin(), items.cend(), [](const AttachmentUploadItem& item) { return item.isDone(); });
}

// Each file weighs the same whatever its size: items at 1, 0.5 and 0 give 0.5.
double AttachmentUploadBatch::progress() const {
    if (items.isEmpty()) return 0.0;
    double sum = 0.0;
    for (const AttachmentUploadItem& item : items) sum += item.progress;
    return sum / double(items.size());
}

bool AttachmentUploadBatch::isVoiceBatch() const {
    return std::any_of(items.cbegin(), items.cend(),
                       [](const AttachmentUploadItem& item) { return item.file.voiceNote; });
}

Json AttachmentUploadBatch::toJson() const {
    Json json = Json::object();
    json["id"] = formatting::toUtf8(id);
    json["conversationId"] = formatting::toUtf8(conversationId);
    json["clientId"] = formatting::toUtf8(clientId);
    json["content"] = formatting::toUtf8(content);
    Json list = Json::array();
    for (const AttachmentUploadItem& item : items) list.push_back(item.toJson());
    json["items"] = std::move(list);
    if (cameraPhoto) json["cameraPhoto"] = true;
    if (sticker) json["sticker"] = true;
    formatting::putOptionalInstant(json, "createdAt", createdAt);
    json["status"] = formatting::toUtf8(toWire(status));
    formatting::putOptionalText(json, "error", error);
    return json;
}

AttachmentUploadBatch AttachmentUploadBatch::fromJson(const Json& json) {
    if (!json.is_object()) throw FormatException(QStringLiteral("Invalid batch."));
    AttachmentUploadBatch batch;
    batch.id = nonEmptyText(json, "id", batchError);
    batch.conversationId = nonEmptyText(json, "conversationId", batchError);
    batch.clientId = nonEmptyText(json, "clientId", batchError);
    const Json* content = formatting::findField(json, "content");
    const Json* items = formatting::findField(json, "items");
    const Json* status = formatting::findField(json, "status");
    const auto parsedStatus = status && formatting::isText(*status)
                                  ? attachmentBatchStatusFromWire(formatting::toQString(*status))
                                  : std::nullopt;
    // Each pointer is tested before it is used, so the order matters. The count is checked before
    // any item is read: 1 to 10 elements pass, 0 or 11 throw. The content must be present but may
    // be empty.
    if (!content || !formatting::isText(*content) || !items || !items->is_array() || items->empty() ||
        items->size() > std::size_t(maxItems) || !parsedStatus) {
        throw FormatException(batchError);
    }
    batch.content = formatting::toQString(*content);
    batch.status = *parsedStatus;
    batch.error = nullableText(json, "error", batchError);
    batch.cameraPhoto = formatting::readTrueOnly(json, "cameraPhoto");
    batch.sticker = formatting::readTrueOnly(json, "sticker");
    batch.createdAt = storedTime(json);
    // One unreadable item fails the whole batch. Appending in stored order keeps the order of the
    // files.
    for (const Json& element : *items) {
        if (!element.is_object()) throw FormatException(batchError);
        batch.items.append(AttachmentUploadItem::fromJson(element));
    }
    // Comes last because it compares the flags, the caption and the first item, all set above.
    checkCapturedImage(batch, *items);
    return batch;
}

}  // namespace trivalo::conversations
