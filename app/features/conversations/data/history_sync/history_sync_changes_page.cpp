/*
 * Checks a changes-feed response against the request it answers and builds a page from it. The
 * request cursor fixes the starting revision, each change must move past the one before without
 * passing the watermark, and the next cursor must stand exactly where the page ends. parse() runs
 * parseChanges() inside guarded(); the request's values and cursor are tested before the body is
 * read.
 */
#include "features/conversations/data/history_sync/history_sync_changes_page.h"

#include "features/conversations/data/history_sync/history_sync_cursor.h"
#include "features/conversations/data/history_sync/history_sync_json.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

#include <QSet>

namespace trivalo::conversations {

namespace hs = history_sync;
namespace codes = history_sync_codes;
using hs::detail::Json;

QString toWire(HistorySyncChangeScope scope) {
    return scope == HistorySyncChangeScope::history ? QStringLiteral("history")
                                                    : QStringLiteral("conversation");
}

namespace {

void checkContext(const QString& userId, const std::optional<QString>& requestEpoch) {
    if (!hs::isObjectId(userId)) hs::detail::fail();
    if (requestEpoch && !hs::isEpoch(*requestEpoch)) hs::detail::fail();
}

HistorySyncChangesPage parseChanges(const Json& body,
                                    const std::optional<QString>& requestEpoch,
                                    const QString& userId,
                                    const std::optional<QString>& requestCursor) {
    checkContext(userId, requestEpoch);
    std::optional<hs::DecodedCursor> request;
    if (requestCursor) {
        request = hs::decodeCursor(hs::CursorKind::feed, *requestCursor, userId, requestEpoch);
    }

    hs::detail::strictObject(body, {"changes", "watermark", "nextCursor", "hasMore"});

    const Json& nextJson = body.at("nextCursor");
    if (!nextJson.is_string()) hs::detail::fail(codes::invalidCursor);
    // The body has no epoch field, so the next cursor is held to the epoch of the request, else to
    // that of the request's cursor. On a first read with neither, the cursor's own epoch is taken
    // and becomes the page's epoch.
    const std::optional<QString> nextEpoch = requestEpoch ? requestEpoch
                                             : request    ? std::optional<QString>(request->epoch)
                                                          : std::nullopt;
    const hs::DecodedCursor next = hs::decodeCursor(
        hs::CursorKind::feed, QString::fromStdString(nextJson.get<std::string>()), userId, nextEpoch);

    const std::int64_t watermark = hs::detail::integer(body.at("watermark"), 0);
    const bool hasMore = hs::detail::boolean(body.at("hasMore"));

    // Revision 0 stands before the first change, as change revisions start at 1.
    const std::int64_t start = request ? *request->revision : 0;
    if (watermark < start) hs::detail::fail(codes::cursorRegression);

    QList<HistorySyncChange> changes;
    QSet<QString> seenScopes;
    std::int64_t last = start;
    for (const Json& item : hs::detail::list(body.at("changes"), hs::maxPageSize)) {
        hs::detail::strictObject(item, {"scope", "conversationId", "revision"});
        const QString scope = hs::detail::text(item.at("scope"));
        HistorySyncChange change;
        if (scope == QLatin1String("history")) {
            // A whole-history change must still carry the key, with null as its value.
            if (!item.at("conversationId").is_null()) hs::detail::fail();
            change.scope = HistorySyncChangeScope::history;
        } else if (scope == QLatin1String("conversation")) {
            change.scope = HistorySyncChangeScope::conversation;
            change.conversationId = hs::detail::objectId(item.at("conversationId"));
        } else {
            hs::detail::fail();
        }
        change.revision = hs::detail::integer(item.at("revision"), 1);
        // One entry per scope key: "history" for the whole history, else the conversation id.
        const QString key = change.conversationId.value_or(QStringLiteral("history"));
        if (seenScopes.contains(key)) hs::detail::fail();
        seenScopes.insert(key);
        // Revisions may skip numbers but must rise: with start 5 and watermark 9, the changes 6, 9
        // pass, while 5, a second 6 or 10 fails.
        if (change.revision <= last || change.revision > watermark) hs::detail::fail();
        last = change.revision;
        changes.append(std::move(change));
    }

    // With more to come, the page must be full and its cursor must stand at its last change, still
    // below the watermark, so the next request continues from there.
    if (hasMore) {
        if (changes.size() != hs::maxPageSize || *next.revision != last || last >= watermark) {
            hs::detail::fail();
        }
    } else if (last != watermark || *next.revision != watermark) {
        // The last page must reach the watermark: with start 5 and watermark 9 its last change is
        // 9, and an empty page passes only when the watermark is still 5.
        hs::detail::fail();
    }

    hs::detail::checkDepth(body);
    return HistorySyncChangesPage{next.epoch, std::move(changes), *next.revision, next.raw, hasMore};
}

}  // namespace

HistorySyncChangesPage HistorySyncChangesPage::parse(const Json& body,
                                                     const std::optional<QString>& requestEpoch,
                                                     const QString& userId,
                                                     const std::optional<QString>& requestCursor) {
    return hs::detail::guarded([&] { return parseChanges(body, requestEpoch, userId, requestCursor); });
}

}  // namespace trivalo::conversations
