/*
 * Checks a catalogue response against the request it answers and builds a page only when every
 * rule holds. The request's own user id and epoch are tested first, then the body's epoch, because
 * both cursors are decoded against that epoch. The ids are then tied to the two cursors: they must
 * follow the requested one and end at the next one.
 */
#include "features/conversations/data/history_sync/history_sync_catalog_page.h"

#include "features/conversations/data/history_sync/history_sync_cursor.h"
#include "features/conversations/data/history_sync/history_sync_json.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

namespace trivalo::conversations {

namespace hs = history_sync;
namespace codes = history_sync_codes;
using hs::detail::Json;

namespace {

HistorySyncCatalogPage parseCatalog(const Json& body,
                                    const std::optional<QString>& requestEpoch,
                                    const QString& userId,
                                    const std::optional<QString>& requestCursor) {
    if (!hs::isObjectId(userId)) hs::detail::fail();
    if (requestEpoch && !hs::isEpoch(*requestEpoch)) hs::detail::fail();

    hs::detail::strictObject(body, {"epoch", "conversationIds", "nextCursor", "hasMore"});
    const QString epoch = hs::detail::epoch(body.at("epoch"), codes::epochMismatch);
    if (requestEpoch && epoch != *requestEpoch) hs::detail::fail(codes::epochMismatch);

    std::optional<hs::DecodedCursor> request;
    if (requestCursor) request = hs::decodeCursor(hs::CursorKind::catalog, *requestCursor, userId, epoch);

    const QStringList ids = hs::detail::idList(body.at("conversationIds"), hs::maxPageSize);
    // Ids must come after the one the request's cursor names, so a repeated or earlier id fails,
    // as does a duplicate within the page: with ids shortened, after 03 the ids 04, 04 fail at the
    // second.
    QString previous = request ? *request->conversationId : QString();
    for (const QString& id : ids) {
        if (id <= previous) hs::detail::fail(codes::cursorRegression);
        previous = id;
    }

    const bool hasMore = hs::detail::boolean(body.at("hasMore"));
    // More can follow only a full page; a full page may still be the last.
    if (hasMore && ids.size() != hs::maxPageSize) hs::detail::fail();

    std::optional<hs::DecodedCursor> next;
    const Json& nextJson = body.at("nextCursor");
    if (!nextJson.is_null()) {
        if (!nextJson.is_string()) hs::detail::fail(codes::invalidCursor);
        next = hs::decodeCursor(hs::CursorKind::catalog, QString::fromStdString(nextJson.get<std::string>()),
                                userId, epoch);
    }

    if (!ids.isEmpty()) {
        // Holds for the last page too: a page with ids needs a cursor even when hasMore is false.
        if (!next || *next->conversationId != ids.last()) hs::detail::fail(codes::cursorMismatch);
    } else {
        const std::optional<QString> nextRaw = next ? std::optional<QString>(next->raw) : std::nullopt;
        // An empty page must be the last and return the request's cursor unchanged, or none if
        // none was sent.
        if (hasMore || nextRaw != requestCursor) hs::detail::fail();
    }

    hs::detail::checkDepth(body);
    return HistorySyncCatalogPage{ids, next ? std::optional<QString>(next->raw) : std::nullopt, hasMore};
}

}  // namespace

HistorySyncCatalogPage HistorySyncCatalogPage::parse(const Json& body,
                                                     const std::optional<QString>& requestEpoch,
                                                     const QString& userId,
                                                     const std::optional<QString>& requestCursor) {
    return hs::detail::guarded([&] { return parseCatalog(body, requestEpoch, userId, requestCursor); });
}

}  // namespace trivalo::conversations
