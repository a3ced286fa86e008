/*
 * Reads and writes the shared-content records as JSON and parses their strict date form. A page
 * reads its items and an item reads its sender; the first broken rule throws FormatException and
 * so ends the reading of the whole page. The wire kinds "image", "video" and "audio" become one
 * media kind on reading, and toJson recovers the finer name from the MIME type.
 */
#include "features/conversations/domain/shared_content.h"

#include <QDate>
#include <QRegularExpression>

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Instant;
using formatting::Json;

namespace {

// Also used by the page for an entry that is not an object, so both cases report alike.
const QString kInvalidItem = QStringLiteral("Invalid shared content item.");
const QString kInvalidKind = QStringLiteral("Invalid shared content kind.");

// Missing and null pass, but a text that is present must not be blank.
bool isNullableNonBlankText(const Json& json, const char* key) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || value->is_null()) return true;
    return value->is_string() && !formatting::isBlank(formatting::toQString(*value));
}

bool isNonBlankText(const Json& json, const char* key) {
    const Json* value = formatting::findField(json, key);
    return value != nullptr && value->is_string() && !formatting::isBlank(formatting::toQString(*value));
}

// The kind has to agree with the MIME type's family: "image" with "image/png" gives media and
// "document" with "application/pdf" gives document, while "image" with "video/mp4" or "document"
// with "image/png" throws. The prefixes are compared case-sensitively.
SharedContentKind parseKind(const Json* kind, const QString& mimeType) {
    if (kind == nullptr || !kind->is_string()) throw FormatException(kInvalidKind);
    const QString text = formatting::toQString(*kind);
    const bool image = mimeType.startsWith(u"image/");
    const bool video = mimeType.startsWith(u"video/");
    const bool audio = mimeType.startsWith(u"audio/");
    if ((text == u"image" && image) || (text == u"video" && video) || (text == u"audio" && audio)) {
        return SharedContentKind::media;
    }
    if (text == u"document" && !image && !video && !audio) return SharedContentKind::document;
    throw FormatException(kInvalidKind);
}

}  // namespace

QString toWire(SharedContentFilter filter) {
    switch (filter) {
    case SharedContentFilter::all: return QStringLiteral("all");
    case SharedContentFilter::media: return QStringLiteral("media");
    case SharedContentFilter::document: return QStringLiteral("document");
    }
    return {};
}

std::optional<SharedContentFilter> sharedContentFilterFromWire(const QString& wire) {
    // A new filter must be added to this list as well as to toWire, or its text is not recognised.
    for (const auto filter : {SharedContentFilter::all, SharedContentFilter::media, SharedContentFilter::document}) {
        if (toWire(filter) == wire) return filter;
    }
    return std::nullopt;
}

std::optional<Instant> parseSharedContentDate(const QString& text) {
    // Groups 1 to 6 are the date and time, 7 to 9 the offset's sign, hours and minutes. The
    // fraction is a non-capturing group, so it does not shift these numbers.
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.[0-9]+)?"
        "(?:Z|([+-])([0-9]{2}):([0-9]{2}))\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto instant = Instant::parseIso8601(text);
    if (!instant) return std::nullopt;
    // The pattern admits at most four digits per group read here, so toInt cannot overflow.
    auto field = [&match](int index) { return match.captured(index).toInt(); };
    // The fields are checked on their own because the pattern only fixes their shape:
    // "2024-02-30T10:00:00Z" matches it. With the shift below, 0000-02-29 is tested as 0400-02-29,
    // which exists, and 1900-02-29 as 2300-02-29, which does not.
    const int year = field(1);
    const int month = field(2);
    const int day = field(3);
    // Years run from 0000 here while QDate has no year 0; the proleptic calendar repeats every 400
    // years, so the validity check is done four centuries later.
    if (!QDate::isValid(year + 400, month, day)) return std::nullopt;
    // Hour 24 and the leap second 60 are refused.
    if (field(4) > 23 || field(5) > 59 || field(6) > 59) return std::nullopt;
    // Group 7 has start -1 when the zone is "Z", so the offset is checked only when there is one;
    // the widest accepted is 23:59 either way.
    if (match.capturedStart(7) >= 0 && (field(8) > 23 || field(9) > 59)) return std::nullopt;
    // "2024-05-01T01:00:00+02:00" comes back as 2024-04-30T23:00:00 UTC.
    return instant->toUtc();
}

SharedContentSender SharedContentSender::fromJson(const Json& json) {
    const QString invalid = QStringLiteral("Invalid shared content sender.");
    formatting::requireObject(json);
    QString userId = formatting::readRequiredText(json, "userId", invalid);
    QString displayName = formatting::readRequiredText(json, "displayName", invalid);
    return SharedContentSender{std::move(userId), std::move(displayName)};
}

Json SharedContentSender::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "userId", userId);
    formatting::putText(json, "displayName", displayName);
    return json;
}

SharedContentItem SharedContentItem::fromJson(const Json& json) {
    formatting::requireObject(json);
    const Json* size = formatting::findField(json, "size");
    // -1 stands for a missing or non-integer size, so the single test for a negative value below
    // covers those cases too. A size of 0 is accepted.
    std::int64_t sizeValue = -1;
    if (size != nullptr) sizeValue = formatting::integerValue(*size).value_or(-1);
    const Json* createdAt = formatting::findField(json, "createdAt");
    const Json* sender = formatting::findField(json, "sender");
    // The null tests on createdAt and sender must come before the dereferences below. The date,
    // the kind and the sender's own fields are checked later, with messages of their own.
    if (!isNonBlankText(json, "attachmentId") || !isNonBlankText(json, "messageId")
        || !isNonBlankText(json, "mimeType") || sizeValue < 0 || createdAt == nullptr
        || !createdAt->is_string() || sender == nullptr || !sender->is_object()
        || !isNullableNonBlankText(json, "fileName")) {
        throw FormatException(kInvalidItem);
    }
    const auto created = parseSharedContentDate(formatting::toQString(*createdAt));
    if (!created) throw FormatException(QStringLiteral("Invalid shared content date."));
    SharedContentItem item;
    item.attachmentId = formatting::textField(json, "attachmentId");
    item.messageId = formatting::textField(json, "messageId");
    item.mimeType = formatting::textField(json, "mimeType");
    // The MIME type must already be set, since parseKind compares the kind with it.
    item.kind = parseKind(formatting::findField(json, "kind"), item.mimeType);
    item.fileName = formatting::optionalTextField(json, "fileName");
    item.size = sizeValue;
    item.createdAt = *created;
    item.sender = SharedContentSender::fromJson(*sender);
    return item;
}

Json SharedContentItem::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "attachmentId", attachmentId);
    formatting::putText(json, "messageId", messageId);
    QString kindText = QStringLiteral("document");
    // Takes the part before the first slash: "video/mp4" gives "video". fromJson grants media only
    // to the image, video and audio families, so an item it produced is written with a kind it
    // accepts again.
    if (kind == SharedContentKind::media) kindText = mimeType.section(QLatin1Char('/'), 0, 0);
    formatting::putText(json, "kind", kindText);
    formatting::putText(json, "mimeType", mimeType);
    formatting::putOptionalText(json, "fileName", fileName);
    json["size"] = size;
    json["createdAt"] = formatting::instantJson(createdAt);
    json["sender"] = sender.toJson();
    return json;
}

SharedContentPage SharedContentPage::fromJson(const Json& json) {
    const QString invalid = QStringLiteral("Invalid shared content page.");
    formatting::requireObject(json);
    const Json& items = formatting::readArray(json, "items", invalid);
    const bool hasMore = formatting::readBool(json, "hasMore", invalid);
    // The page's own fields are checked before its items, so a broken page is reported ahead of a
    // broken item. hasMore and nextCursor are not compared with each other.
    if (!isNullableNonBlankText(json, "nextCursor")) throw FormatException(invalid);
    SharedContentPage page;
    // One bad item fails the page; no shortened list is returned.
    for (const Json& item : items) {
        if (!item.is_object()) throw FormatException(kInvalidItem);
        page.items.append(SharedContentItem::fromJson(item));
    }
    page.nextCursor = formatting::optionalTextField(json, "nextCursor");
    page.hasMore = hasMore;
    return page;
}

Json SharedContentPage::toJson() const {
    Json json = Json::object();
    // Starting from an array makes an empty page write [] where a default Json would write null.
    Json list = Json::array();
    for (const auto& item : items) list.push_back(item.toJson());
    json["items"] = std::move(list);
    formatting::putOptionalText(json, "nextCursor", nextCursor);
    json["hasMore"] = hasMore;
    return json;
}

}  // namespace trivalo::conversations
