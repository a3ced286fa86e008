/*
 * Turns an opaque cursor string into a DecodedCursor, or throws if anything about it is off. The
 * text passes a length and character check, is base64url-decoded and parsed as JSON, and must hold
 * exactly the keys of its kind. Version, owner and epoch are checked next, then the fields of that
 * kind. Finally the decoded values are encoded again and compared with the input, so decodeJson
 * may be lenient where encodeJson is exact.
 */
#include "features/conversations/data/history_sync/history_sync_cursor.h"

#include "base/json_reading.h"
#include "features/conversations/data/history_sync/history_sync_json.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

#include <QByteArray>

namespace trivalo::conversations::history_sync {

namespace {

using detail::Json;
namespace codes = history_sync_codes;

// The decoder gets padded input: 10 bytes encode to 14 characters, so two '=' are appended to
// reach 16. Bad base64 and bad JSON both fail with the default code, not invalidCursor.
Json decodeJson(const QString& raw) {
    QByteArray encoded = raw.toLatin1();
    while (encoded.size() % 4 != 0) encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) detail::fail();
    // The parser refuses invalid UTF-8 inside strings as well as malformed JSON.
    std::optional<Json> json = formatting::parseJson(decoded.decoded);
    if (!json) detail::fail();
    return std::move(*json);
}

// Must stay deterministic and compact, without padding, because decodeCursor compares its result
// with the received text character by character.
QString encodeJson(const Json& json) {
    const std::string text = json.dump();
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

DecodedCursor decodeCursor(CursorKind kind,
                           const QString& raw,
                           const QString& userId,
                           const std::optional<QString>& expectedEpoch,
                           const std::optional<QString>& expectedConversationId) {
    // Projection cursors carry more fields than the other kinds, so they have their own length
    // limit.
    const int maxLength = kind == CursorKind::projection ? maxProjectionCursorLength : maxCursorLength;
    if (!isCursorText(raw, maxLength)) detail::fail(codes::invalidCursor);

    const Json json = decodeJson(raw);
    switch (kind) {
    case CursorKind::feed:
        detail::strictObject(json, {"version", "userId", "epoch", "revision"});
        break;
    case CursorKind::catalog:
        detail::strictObject(json, {"version", "userId", "epoch", "conversationId"});
        break;
    case CursorKind::projection:
        detail::strictObject(json, {"version", "userId", "conversationId", "epoch", "createdAt", "messageId"});
        break;
    }

    // The integer check runs first so that a version of another type fails with invalidCursor;
    // get() on a string would throw the JSON library's own exception instead.
    detail::integer(json.at("version"), 1, codes::invalidCursor);
    if (json.at("version").get<std::int64_t>() != 1) detail::fail(codes::invalidCursor);

    // A malformed userId reports ownerMismatch too. Ownership is settled before the epoch, so a
    // cursor wrong in both is reported as ownerMismatch.
    const QString owner = detail::objectId(json.at("userId"), codes::ownerMismatch);
    if (owner != userId) detail::fail(codes::ownerMismatch);

    DecodedCursor cursor;
    cursor.raw = raw;
    cursor.epoch = detail::epoch(json.at("epoch"), codes::epochMismatch);
    if (expectedEpoch && cursor.epoch != *expectedEpoch) detail::fail(codes::epochMismatch);

    // Rebuilt from the decoded values in the kind's key order: any other spelling of the same
    // values (key order, white space, padding, escapes) is not the server's cursor.
    Json canonical = Json::object();
    canonical["version"] = 1;
    canonical["userId"] = owner.toStdString();
    switch (kind) {
    case CursorKind::feed:
        cursor.revision = detail::integer(json.at("revision"), 0);
        canonical["epoch"] = cursor.epoch.toStdString();
        canonical["revision"] = *cursor.revision;
        break;
    case CursorKind::catalog:
        cursor.conversationId = detail::objectId(json.at("conversationId"));
        canonical["epoch"] = cursor.epoch.toStdString();
        canonical["conversationId"] = cursor.conversationId->toStdString();
        break;
    case CursorKind::projection:
        cursor.conversationId = detail::objectId(json.at("conversationId"));
        // Only projection cursors are held to expectedConversationId; for the other kinds the
        // argument has no effect.
        if (expectedConversationId && *cursor.conversationId != *expectedConversationId) {
            detail::fail(codes::ownerMismatch);
        }
        cursor.createdAt = detail::timestamp(json.at("createdAt"));
        cursor.messageId = detail::objectId(json.at("messageId"));
        // Here conversationId comes before epoch, the reverse of a catalogue cursor. Keep the
        // order, since the final comparison depends on the text it yields.
        canonical["conversationId"] = cursor.conversationId->toStdString();
        canonical["epoch"] = cursor.epoch.toStdString();
        canonical["createdAt"] = timestampText(*cursor.createdAt).toStdString();
        canonical["messageId"] = cursor.messageId->toStdString();
        break;
    }
    if (encodeJson(canonical) != raw) detail::fail(codes::invalidCursor);
    return cursor;
}

}  // namespace trivalo::conversations::history_sync
