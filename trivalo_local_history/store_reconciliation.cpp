// The reconciliation plan: its catalogue walk, the per-conversation work rows that every projection
// import is checked against, the staging of messages until a scan is complete, and the commit of
// the feed position once every conversation is proven.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/value_rules.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace trivalo::history {

namespace {

// Marked noreturn so that the functions below can use a value right after the check that fails
// when it is absent, as requireReconciliation does with its plan.
[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

constexpr int kPlanDepthLimit = 20;
// These three limits apply to a whole plan, all its conversations together, not to one
// conversation. checkStagingBudget compares with a strict "greater than", so a total of exactly
// 100000 messages or 67108864 bytes (64 MiB) still passes.
constexpr std::int64_t kMaxStagedMessages = 100000;
constexpr std::int64_t kMaxStagedBytes = 67108864;
constexpr std::int64_t kMaxStagedRevisions = 100000;

// readReconciliationPlan reads this row by position, 0 to 13, so a column added or moved here must
// be moved there as well.
constexpr const char* kPlanColumns =
    "SELECT plan_id, stream_id, previous_epoch, previous_revision, previous_cursor, next_epoch, next_revision, "
    "next_cursor, feed_has_more, broad_revision, max_conversations, catalog_cursor, catalog_step, catalog_complete "
    "FROM history_reconciliation WHERE singleton = 1";

// Every known conversation: listed ones and those the store only holds a visibility for.
constexpr const char* kKnownConversationIds =
    "SELECT id FROM (SELECT id FROM conversations UNION SELECT conversation_id AS id FROM conversation_visibility)";

// The progress of one conversation inside a plan, as validateReconciliationPage and the restart
// and skip calls check it. A row with step 0, no cursor and no minObserved has taken no page yet,
// or was restarted.
struct WorkRow {
    // The lowest feed revision a page of this conversation may have observed. requireWork can
    // raise it but never lowers it.
    std::int64_t requiredRevision = 0;
    // The number of pages taken since the scan began or was restarted; the next page has to name
    // exactly this number.
    std::int64_t step = 0;
    // The cursor the next page must have been requested with. It is empty before the first page.
    std::optional<QString> nextCursor;
    // Set by the page that reports no more; from then on further pages, a restart and a skip are
    // all refused.
    bool complete = false;
    // The smallest feed revision any page taken so far has observed, empty until the first page.
    std::optional<std::int64_t> minObserved;
};

// An empty result means the conversation is not part of the plan, which callers must tell apart
// from a row that is merely unfinished.
std::optional<WorkRow> readWork(SqliteDatabase& db, const QString& planId, const QString& conversationId) {
    SqliteStatement row = db.prepare(
        "SELECT required_revision, step, next_cursor, complete, min_observed FROM history_reconciliation_work "
        "WHERE plan_id = ? AND conversation_id = ?");
    row.bind(1, planId).bind(2, conversationId);
    if (!row.step()) return std::nullopt;
    return WorkRow{row.integer(0), row.integer(1), row.optionalText(2), row.integer(3) == 1, row.optionalInteger(4)};
}

// Tells whether this conversation's scan is being staged. A work row with step above 0 and no scan
// row had its earlier pages taken without staging, which is the case the upgrade restart serves.
bool scanExists(SqliteDatabase& db, const QString& planId, const QString& conversationId) {
    return db.prepare("SELECT 1 FROM projection_stage_scans WHERE plan_id = ? AND conversation_id = ?")
        .bind(1, planId)
        .bind(2, conversationId)
        .step();
}

// Adds a work row, or raises an existing one's requirement: two reasons to re-read one
// conversation keep the stricter one.
void requireWork(SqliteDatabase& db, const QString& planId, const QString& conversationId, std::int64_t revision) {
    // An existing row is left as it is here, with its step, cursor and requirement, so naming a
    // conversation twice does not lose its progress.
    db.prepare("INSERT OR IGNORE INTO history_reconciliation_work (plan_id, conversation_id, required_revision, step, "
               "complete) VALUES (?, ?, ?, 0, 0)")
        .bind(1, planId)
        .bind(2, conversationId)
        .bind(3, revision)
        .run();
    // Raises only a lower requirement: a row at 40 asked for 55 becomes 55, and one at 55 asked
    // for 40 stays. A row inserted just above already holds the revision, so nothing matches.
    db.prepare("UPDATE history_reconciliation_work SET required_revision = ?3 WHERE plan_id = ?1 AND "
               "conversation_id = ?2 AND required_revision < ?3")
        .bind(1, planId)
        .bind(2, conversationId)
        .bind(3, revision)
        .run();
}

// The fixed front part of every page token of knownConversationIds. As it names the owner and the
// listing, a token made for another user, device or environment, or for another listing, does not
// match and is refused.
Json knownIdsBinding(const OwnerScope& owner) {
    Json binding = Json::array();
    binding.push_back(1);
    binding.push_back(owner.environmentId().toStdString());
    binding.push_back(owner.userId().toStdString());
    binding.push_back(owner.deviceId().toStdString());
    binding.push_back("known-conversation-ids");
    return binding;
}

// Reverses the encoding at the end of knownConversationIds: base64url text holding a JSON array of
// the binding's five elements followed by the last id of the previous page. Returns that id, after
// which the next page starts.
QString decodeKnownIdsToken(const QString& token, const Json& binding) {
    try {
        // The length is checked before anything is converted or parsed, so an oversized token
        // costs no decoding work.
        if (token.size() > 4096) fail("invalid_page_token");
        const QByteArray latin = token.toLatin1();
        // Lets only ASCII through: a character beyond ASCII is two or more bytes in UTF-8 but a
        // single byte in the Latin-1 copy, so the two arrays differ.
        if (latin != token.toUtf8()) fail("invalid_page_token");
        // Without the abort option Qt skips characters outside the alphabet, and many different
        // texts would decode to the same token.
        const auto decoded =
            QByteArray::fromBase64Encoding(latin, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) fail("invalid_page_token");
        const Json parsed = Json::parse(decoded.decoded.toStdString());
        // The binding has five elements, so a valid token has exactly six; the size check also
        // keeps the indexing below within the array.
        if (!parsed.is_array() || parsed.size() != binding.size() + 1) fail("invalid_page_token");
        for (std::size_t i = 0; i < binding.size(); ++i) {
            if (parsed[i] != binding[i]) fail("invalid_page_token");
        }
        const Json& last = parsed[binding.size()];
        if (!last.is_string()) fail("invalid_page_token");
        const QString lastId = QString::fromStdString(last.get<std::string>());
        // The id becomes the lower bound of the next query, so it has to satisfy the same
        // identifier rule as an id given directly.
        if (!isIdentifier(lastId)) fail("invalid_page_token");
        return lastId;
    } catch (...) {
        // JSON parse errors and the failures raised above all leave as one code, so a caller has a
        // single case to handle whatever is wrong with the token.
        throw HistoryException(QStringLiteral("invalid_page_token"));
    }
}

}  // namespace

// Reads the plan as stored, with no check of its id or epoch. That lets abandonReconciliation look
// at a plan which requireReconciliation would refuse.
std::optional<HistoryReconciliationPlan> LocalHistoryStore::readReconciliationPlan() {
    SqliteStatement row = _database->prepare(kPlanColumns);
    if (!row.step()) return std::nullopt;
    std::optional<HistoryFeedCheckpoint> previous;
    // The epoch column alone decides whether there was a previous checkpoint; beginReconciliation
    // writes its epoch, revision and cursor either all set or all null.
    if (!row.isNull(2)) previous.emplace(row.text(2), row.integer(3), row.text(4));
    return HistoryReconciliationPlan{row.text(0),
                                     row.text(1),
                                     std::move(previous),
                                     HistoryFeedCheckpoint(row.text(5), row.integer(6), row.text(7)),
                                     row.integer(8) == 1,
                                     row.optionalInteger(9),
                                     row.integer(10),
                                     row.optionalText(11),
                                     row.integer(12),
                                     row.integer(13) == 1};
}

// The gate for every step that works on a plan: there must be one, it must be the one the caller
// names, and the store must still be bound to the epoch the plan leads to. Callers run it again in
// each operation, because the plan may have been completed, abandoned or replaced between two
// calls.
HistoryReconciliationPlan LocalHistoryStore::requireReconciliation(const QString& planId) {
    std::optional<HistoryReconciliationPlan> plan = readReconciliationPlan();
    if (!plan) fail("reconciliation_missing");
    if (plan->planId != planId) fail("reconciliation_conflict");
    // The comparison is between optionals, so a store bound to no epoch at all fails here too.
    if (boundEpoch() != std::optional<QString>(plan->next.epoch())) fail("server_epoch_mismatch");
    return std::move(*plan);
}

// Returns the plan even when its epoch no longer matches the bound one, so a caller can still
// learn the id it needs to abandon it.
std::optional<HistoryReconciliationPlan> LocalHistoryStore::reconciliationPlan() {
    return guard([this] { return readReconciliationPlan(); });
}

// Arguments are checked and fingerprinted before the database is touched; then the plan row and
// its first work rows are written in one transaction. With a broad revision the catalogue still
// has to be walked through appendReconciliationCatalog. Without one the catalogue counts as
// complete at once and the work is exactly requiredProjections.
HistoryReconciliationPlan LocalHistoryStore::beginReconciliation(
    const QString& planId, const QString& streamId, const std::optional<HistoryFeedCheckpoint>& previous,
    const HistoryFeedCheckpoint& next, bool feedHasMore, std::optional<std::int64_t> broadRevision,
    const std::map<QString, std::int64_t>& requiredProjections, std::int64_t maxConversations) {
    requireIdentifier(planId);
    requireIdentifier(streamId);
    if (maxConversations < 1 || maxConversations > kMaxReconciliationConversations) {
        fail("invalid_reconciliation_limit");
    }
    // These conversations all become work rows, so a set already larger than the plan's own limit
    // could never fit.
    if (static_cast<std::int64_t>(requiredProjections.size()) > maxConversations) fail("reconciliation_limit");
    if (broadRevision) {
        requireChangeRevision(*broadRevision);
        // A plan ends by moving the feed to next, so it cannot demand an observation beyond that
        // point: with next at revision 50, a requirement of 50 is accepted and 51 is refused. The
        // same rule holds for each single conversation below.
        if (*broadRevision > next.revision()) fail("invalid_reconciliation_requirement");
    }
    Json required = Json::object();
    for (const auto& [conversationId, revision] : requiredProjections) {
        requireIdentifier(conversationId);
        requireChangeRevision(revision);
        if (revision > next.revision()) fail("invalid_reconciliation_requirement");
        required[conversationId.toStdString()] = revision;
    }
    // A plan moves forward within one epoch. Starting in a new epoch is only possible without a
    // previous checkpoint.
    if (previous && previous->epoch() != next.epoch()) fail("server_epoch_mismatch");

    // Every argument and the owner go into this object, because its fingerprint decides whether a
    // repeated begin is the same one. An argument left out could change between two calls and
    // still resume the old plan.
    Json plan = Json::object();
    plan["v"] = 1;
    plan["id"] = planId.toStdString();
    plan["streamId"] = streamId.toStdString();
    plan["environmentId"] = _owner.environmentId().toStdString();
    plan["userId"] = _owner.userId().toStdString();
    plan["deviceId"] = _owner.deviceId().toStdString();
    // An absent checkpoint is written as null rather than left out, so the object has the same
    // keys in either case. The broad revision below is treated alike.
    plan["previous"] = previous ? previous->toJson() : Json(nullptr);
    plan["next"] = next.toJson();
    plan["feedHasMore"] = feedHasMore;
    plan["broadRevision"] = broadRevision ? Json(*broadRevision) : Json(nullptr);
    plan["requiredProjections"] = required;
    plan["maxConversations"] = maxConversations;
    const QString fingerprint = canonicalFingerprint(plan, kPlanDepthLimit);

    return guard([&] {
        // A plan id may be used again after its plan went; never carry totals over to it.
        _stagingAccount.reset();
        return transaction([&]() -> HistoryReconciliationPlan {
            SqliteDatabase& db = *_database;
            // Has to come before the plan is returned, since requireReconciliation at the end
            // compares the plan's epoch with the bound one.
            bindEpoch(next.epoch());
            {
                SqliteStatement stored =
                    db.prepare("SELECT fingerprint FROM history_reconciliation WHERE singleton = 1");
                if (stored.step()) {
                    // The same begin again resumes the interrupted pass; any other would abandon it.
                    if (stored.text(0) != fingerprint) fail("reconciliation_active");
                    // Returns the stored plan and not one built from the arguments, because the
                    // stored one carries the catalogue cursor and step reached before the
                    // interruption.
                    return *readReconciliationPlan();
                }
            }
            const std::optional<HistoryFeedCheckpoint> current = readCheckpoint();
            // The caller's idea of where the feed stands must equal the stored checkpoint; both
            // being absent counts as equal. completeReconciliation repeats this comparison before
            // it moves the feed.
            if (current != previous) fail("feed_checkpoint_conflict");
            checkFeedProgress(current, next);

            // The catalogue cursor and step are literals here (NULL and 0), so the twelfth bound
            // value is catalog_complete: 0 when a broad revision calls for a catalogue walk, 1
            // when there is nothing to walk.
            db.prepare("INSERT INTO history_reconciliation (singleton, plan_id, stream_id, previous_epoch, "
                       "previous_revision, previous_cursor, next_epoch, next_revision, next_cursor, feed_has_more, "
                       "broad_revision, max_conversations, catalog_cursor, catalog_step, catalog_complete, "
                       "fingerprint) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 0, ?, ?)")
                .bind(1, planId)
                .bind(2, streamId)
                .bind(3, previous ? std::optional<QString>(previous->epoch()) : std::nullopt)
                .bind(4, previous ? std::optional<std::int64_t>(previous->revision()) : std::nullopt)
                .bind(5, previous ? std::optional<QString>(previous->cursor()) : std::nullopt)
                .bind(6, next.epoch())
                .bind(7, next.revision())
                .bind(8, next.cursor())
                .bind(9, std::int64_t{feedHasMore ? 1 : 0})
                .bind(10, broadRevision)
                .bind(11, maxConversations)
                .bind(12, std::int64_t{broadRevision ? 0 : 1})
                .bind(13, fingerprint)
                .run();
            for (const auto& [conversationId, revision] : requiredProjections) {
                // A conversation's own requirement and the broad one combine to the higher: with a
                // broad revision of 70, a requirement of 40 is stored as 70 and one of 90 as 90.
                // Without a broad revision the value is stored unchanged.
                requireWork(db, planId, conversationId, std::max(revision, broadRevision.value_or(0)));
            }
            return requireReconciliation(planId);
        });
    });
}

// Takes one page of the server's conversation list and turns its ids into work rows at the broad
// revision. The stored step and cursor make the walk strictly sequential: the first page comes
// with step 0 and no request cursor, and the next one must name step 1 and the cursor the first
// one returned.
HistoryReconciliationPlan LocalHistoryStore::appendReconciliationCatalog(const QString& planId,
                                                                         std::int64_t expectedStep,
                                                                         const std::optional<QString>& requestCursor,
                                                                         const std::optional<QString>& nextCursor,
                                                                         bool hasMore,
                                                                         const std::vector<QString>& conversationIds) {
    requireIdentifier(planId);
    requireChangeRevision(expectedStep);
    // The step is stored plus one below, so the highest safe integer itself cannot be accepted.
    if (expectedStep >= kMaxSafeInteger) fail("invalid_change_revision");
    if (requestCursor) requireCursor(*requestCursor);
    if (nextCursor) requireCursor(*nextCursor);
    if (conversationIds.size() > static_cast<std::size_t>(kMaxCatalogPageIds)) fail("invalid_reconciliation_catalog");
    QSet<QString> seen;
    for (const QString& id : conversationIds) {
        // A repeated id within one page is refused as a malformed page. The same id on two
        // different pages is fine, since requireWork merges them.
        if (seen.contains(id)) fail("invalid_reconciliation_catalog");
        seen.insert(id);
        requireIdentifier(id);
    }
    // A page that promises more without moving on would make the walk repeat itself for ever.
    if (hasMore && (conversationIds.empty() || !nextCursor || nextCursor == requestCursor)) {
        fail("reconciliation_cursor_progress");
    }

    return guard([&] {
        return transaction([&]() -> HistoryReconciliationPlan {
            SqliteDatabase& db = *_database;
            const HistoryReconciliationPlan plan = requireReconciliation(planId);
            // A plan without a broad revision has no catalogue to walk, so a page for it is
            // refused in the same way as one sent after the last page.
            if (plan.catalogComplete || !plan.broadRevision) fail("reconciliation_catalog_complete");
            // Stops a page from being taken twice or out of order. A caller whose page was stored
            // but who never saw the answer gets this conflict on a repeat and can read the current
            // step from the plan.
            if (expectedStep != plan.catalogStep || requestCursor != plan.catalogCursor) {
                fail("reconciliation_catalog_conflict");
            }
            const std::int64_t broad = *plan.broadRevision;
            for (const QString& id : conversationIds) requireWork(db, planId, id, broad);

            // Runs on the last page only, when everything the server lists has a work row and only
            // local conversations can still be missing.
            if (!hasMore) {
                // Conversations the server no longer lists are re-read too: their projection then
                // says they are gone.
                QStringList known;
                {
                    SqliteStatement rows = db.prepare((std::string(kKnownConversationIds) + " ORDER BY id LIMIT ?").c_str());
                    // One row more than the limit is enough to tell a full plan from an overfull
                    // one without reading the rest: with a limit of 500, a 501st row proves the
                    // excess.
                    rows.bind(1, plan.maxConversations + 1);
                    while (rows.step()) known << rows.text(0);
                }
                if (known.size() > plan.maxConversations) fail("reconciliation_limit");
                // A conversation that already has a work row from the catalogue keeps it; only
                // those the server did not list gain a new one.
                for (const QString& id : known) requireWork(db, planId, id, broad);
            }

            // The rows are counted, not the page sizes, because pages can overlap each other, the
            // required projections and the known conversations. A plan at exactly the limit
            // passes.
            SqliteStatement count = db.prepare("SELECT count(*) FROM history_reconciliation_work WHERE plan_id = ?");
            count.bind(1, planId);
            count.step();
            if (count.integer(0) > plan.maxConversations) fail("reconciliation_limit");

            // The cursor and step move in the same transaction as the page's work rows, so the
            // recorded position never claims a page whose conversations were not stored.
            db.prepare("UPDATE history_reconciliation SET catalog_cursor = ?, catalog_step = ?, catalog_complete = ? "
                       "WHERE singleton = 1")
                .bind(1, nextCursor)
                .bind(2, expectedStep + 1)
                .bind(3, std::int64_t{hasMore ? 0 : 1})
                .run();
            return requireReconciliation(planId);
        });
    });
}

// Hands out the unfinished conversation with the lowest id, so the same one comes back, with its
// new step and cursor, until its last page is taken or it is skipped. An empty result means no
// work is open and completeReconciliation can be tried.
std::optional<HistoryReconciliationWork> LocalHistoryStore::nextReconciliationWork(const QString& planId) {
    requireIdentifier(planId);
    return guard([&]() -> std::optional<HistoryReconciliationWork> {
        const HistoryReconciliationPlan plan = requireReconciliation(planId);
        // While the catalogue is still being walked, an empty answer could mean that work has yet
        // to be added, so no answer is given before the walk ends.
        if (!plan.catalogComplete) fail("reconciliation_catalog_incomplete");
        SqliteStatement row = _database->prepare(
            "SELECT conversation_id, required_revision, step, next_cursor FROM history_reconciliation_work "
            "WHERE plan_id = ? AND complete = 0 ORDER BY conversation_id LIMIT 1");
        row.bind(1, planId);
        if (!row.step()) return std::nullopt;
        return HistoryReconciliationWork{row.text(0), row.integer(1), row.integer(2), row.optionalText(3)};
    });
}

// Lists open works in id order, each with the cursor this stream has recorded for the
// conversation, so that a caller can work on several at once. The start id is exclusive: passing
// the last id of one page gives the next. Finished works are left out.
std::vector<ReconciliationWorkItem> LocalHistoryStore::reconciliationWorks(const QString& planId,
                                                                         const QString& streamId,
                                                                         const std::optional<QString>& after,
                                                                         int limit) {
    requireIdentifier(planId);
    requireIdentifier(streamId);
    if (after) requireIdentifier(*after);
    if (limit < 1 || limit > 1000) fail("invalid_limit");
    return guard([&] {
        const HistoryReconciliationPlan plan = requireReconciliation(planId);
        // As in nextReconciliationWork, a list given before the catalogue ends could look finished
        // too early.
        if (!plan.catalogComplete) fail("reconciliation_catalog_incomplete");
        // Without a start the works are read from the plan's first; with one, the key range starts
        // after it (an "?3 IS NULL OR" would walk every work of the plan before it, on every call).
        SqliteStatement rows = _database->prepare(
            after ? "SELECT w.conversation_id, w.required_revision, w.step, w.next_cursor, c.value "
                    "FROM history_reconciliation_work w LEFT JOIN projection_cursors c "
                    "ON c.conversation_id = w.conversation_id AND c.stream_id = ?2 "
                    "WHERE w.plan_id = ?1 AND w.conversation_id > ?3 AND w.complete = 0 "
                    "ORDER BY w.conversation_id LIMIT ?4"
                  : "SELECT w.conversation_id, w.required_revision, w.step, w.next_cursor, c.value "
                    "FROM history_reconciliation_work w LEFT JOIN projection_cursors c "
                    "ON c.conversation_id = w.conversation_id AND c.stream_id = ?2 "
                    "WHERE w.plan_id = ?1 AND w.complete = 0 ORDER BY w.conversation_id LIMIT ?4");
        // Both texts number the limit as ?4, so these binds fit either one; ?3 occurs only in the
        // text with a start, and is bound just for that.
        rows.bind(1, planId).bind(2, streamId).bind(4, std::int64_t{limit});
        if (after) rows.bind(3, *after);
        std::vector<ReconciliationWorkItem> items;
        while (rows.step()) {
            // The join is a left join, so a conversation for which this stream has no cursor is
            // still listed, with that last field empty.
            items.push_back(ReconciliationWorkItem{
                HistoryReconciliationWork{rows.text(0), rows.integer(1), rows.integer(2), rows.optionalText(3)},
                rows.optionalText(4)});
        }
        return items;
    });
}

// Checks a projection import against its plan and work row before anything is stored, and writes
// nothing itself. advanceReconciliationPage does no checks of its own, so it relies on this having
// passed for the same page. The returned work is the state before the page.
HistoryReconciliationWork LocalHistoryStore::validateReconciliationPage(const ProjectionImport& projection) {
    const ReconciliationPage& page = projection.page();
    const HistoryReconciliationPlan plan = requireReconciliation(page.planId());
    // A page fetched for another stream or under another epoch proves nothing for this plan, even
    // if it names the right plan id.
    if (plan.streamId != projection.streamId() || plan.next.epoch() != projection.serverEpoch()) {
        fail("reconciliation_conflict");
    }
    if (!plan.catalogComplete) fail("reconciliation_catalog_incomplete");
    const std::optional<WorkRow> work = readWork(*_database, page.planId(), projection.conversationId());
    if (!work) fail("reconciliation_work_missing");
    if (work->complete) fail("reconciliation_work_complete");
    // The page must continue exactly where the last one stopped. A repeated page fails here
    // because the step has moved on, and so does one requested with an outdated cursor.
    if (work->step != page.expectedStep() || work->nextCursor != page.requestCursor()) {
        fail("reconciliation_page_conflict");
    }
    // advanceReconciliationPage stores the step plus one, which must stay within the safe integer
    // range.
    if (page.expectedStep() >= kMaxSafeInteger) fail("invalid_change_revision");
    if (projection.stageUntilTerminal() && work->step > 0
        && !scanExists(*_database, page.planId(), projection.conversationId())) {
        // Pages taken before this one are not in staging, so going on would promote an incomplete
        // conversation at the end. A restart with upgradeToStaging begins the scan again from its
        // first page.
        fail("reconciliation_staging_upgrade_required");
    }
    const std::optional<std::int64_t> observed = projection.observedChangeRevision();
    // An observation must exist, reach the requirement and not fall behind the pages before it.
    // With a requirement of 50 and an earlier page at 60, an observation of 55 is refused and 60
    // is accepted; 70 is accepted only if the scan is not staged, because of the next check.
    if (!observed || *observed < work->requiredRevision || (work->minObserved && *observed < *work->minObserved)) {
        fail("reconciliation_observation");
    }
    // Staged pages are only consistent with each other when they come from one server snapshot.
    if (projection.stageUntilTerminal() && work->minObserved && *observed != *work->minObserved) {
        // Equality is required here, not just a higher revision. The way on is
        // restartReconciliationConversation, which clears the recorded observation.
        fail("reconciliation_snapshot_changed");
    }
    // Promising more only makes sense for a conversation that is still available and with a cursor
    // that moves on; a repeated cursor would fetch the same page endlessly.
    if (page.hasMore()
        && (!projection.visibility().available() || !projection.next() || projection.next() == page.requestCursor())) {
        fail("reconciliation_cursor_progress");
    }
    return HistoryReconciliationWork{projection.conversationId(), work->requiredRevision, work->step, work->nextCursor};
}

// Records that the page was taken. The import id and revision are overwritten by every page, so
// once complete is set they name the last one, which is what completeReconciliation looks up as
// proof.
void LocalHistoryStore::advanceReconciliationPage(const ProjectionImport& projection) {
    const ReconciliationPage& page = projection.page();
    // The first page sets min_observed and a later one could only lower it. As validation refuses
    // anything below the recorded value, it stays at the first page's observation.
    _database
        ->prepare("UPDATE history_reconciliation_work SET step = ?3, next_cursor = ?4, complete = ?5, "
                  "min_observed = CASE WHEN min_observed IS NULL OR min_observed > ?6 THEN ?6 ELSE min_observed END, "
                  "terminal_import_id = ?7, terminal_revision = ?8 WHERE plan_id = ?1 AND conversation_id = ?2")
        .bind(1, page.planId())
        .bind(2, projection.conversationId())
        .bind(3, page.expectedStep() + 1)
        .bind(4, projection.next())
        .bind(5, std::int64_t{page.hasMore() ? 0 : 1})
        .bind(6, projection.observedChangeRevision())
        .bind(7, projection.id())
        .bind(8, projection.revision())
        .run();
}

// Checks one message against its staged and its stored copy, records its version and fingerprint,
// and keeps it as the staged row if it is newer than the one there. The checks run while pages
// arrive, so a bad message fails on its own page and not at promotion.
void LocalHistoryStore::stageMessage(const QString& planId, const MessageRecord& message,
                                     const QString& fingerprint) {
    SqliteDatabase& db = *_database;
    struct Known {
        QString conversationId;
        QString senderId;
        std::int64_t createdAtMs;
        std::int64_t version;
        bool deleted;
        bool hidden;
    };
    // Holds at most two entries, the staged copy first and the stored one second. The order
    // matters: stagedVersion below is taken from the front.
    std::vector<Known> known;
    bool hasStaged = false;
    std::int64_t stagedBytes = 0;
    bool conflicting = false;
    {
        // Everything the message is checked against in one lookup: its staged row, its stored row
        // and any fingerprint other than its own recorded for this version.
        SqliteStatement row = db.prepare(
            "SELECT s.message_id IS NOT NULL, s.conversation_id, s.sender_id, s.created_at, s.version, s.deleted, "
            "s.hidden_for_me, length(CAST(s.payload AS BLOB)), m.id IS NOT NULL, m.conversation_id, m.sender_id, "
            "m.created_at, m.version, m.deleted, EXISTS (SELECT 1 FROM message_hidden h WHERE h.message_id = m.id), "
            "EXISTS (SELECT 1 FROM revisions WHERE kind = 'message' AND id = ?3 AND version = ?4 AND "
            "fingerprint <> ?5) OR EXISTS (SELECT 1 FROM projection_stage_revisions WHERE plan_id = ?1 AND "
            "conversation_id = ?2 AND message_id = ?3 AND version = ?4 AND fingerprint <> ?5) "
            "FROM (SELECT ?3 AS id) k LEFT JOIN projection_stage_messages s ON s.plan_id = ?1 AND "
            "s.conversation_id = ?2 AND s.message_id = k.id LEFT JOIN messages m ON m.id = k.id");
        row.bind(1, planId)
            .bind(2, message.conversationId())
            .bind(3, message.id())
            .bind(4, message.version())
            .bind(5, fingerprint);
        // The query selects from a one-row source holding the id and left joins the rest, so it
        // gives a row even for a message seen for the first time. That is why the result of the
        // step is not tested.
        row.step();
        hasStaged = row.integer(0) != 0;
        if (hasStaged) {
            known.push_back({row.text(1), row.text(2), row.integer(3), row.integer(4), row.integer(5) == 1,
                             row.integer(6) == 1});
            // The size of the payload about to be replaced, taken off the new one at the end so
            // that the account is charged only the difference.
            stagedBytes = row.integer(7);
        }
        if (row.integer(8) != 0) {
            known.push_back({row.text(9), row.text(10), row.integer(11), row.integer(12), row.integer(13) == 1,
                             row.integer(14) != 0});
        }
        // True when this very version is already recorded, in the store or in this plan's staging,
        // with a different fingerprint. The same version with the same content is no conflict, so
        // a message may be seen twice.
        conflicting = row.integer(15) != 0;
    }
    // The 0 is a placeholder for a message with no staged copy; the code below looks at the value
    // only together with hasStaged.
    const std::int64_t stagedVersion = hasStaged ? known.front().version : 0;
    for (const Known& other : known) {
        // The conversation, sender and creation time belong to the id and may not differ in any
        // version, older or newer.
        if (other.conversationId != message.conversationId() || other.senderId != message.senderId()
            || other.createdAtMs != message.createdAtMs()) {
            fail("message_identity_conflict");
        }
        // Only a newer version can undo a deletion. With a copy deleted at version 5, an undeleted
        // version 6 fails, while an undeleted version 4 is just old history and passes.
        if (other.version < message.version()) {
            if (other.deleted && !message.deleted()) fail("tombstone_is_terminal");
            if (other.hidden && !message.hiddenForMe()) fail("private_tombstone_is_terminal");
        }
    }
    // Tested after the identity and tombstone checks, so those failures are reported first when
    // several apply.
    if (conflicting) fail("record_conflict");
    // Recorded even when the message turns out to be older than the staged copy, so that the same
    // version arriving later with other content is noticed. promoteStagedMessages carries these
    // rows into the permanent revisions.
    db.prepare("INSERT OR IGNORE INTO projection_stage_revisions (plan_id, conversation_id, message_id, version, "
               "fingerprint) VALUES (?, ?, ?, ?, ?)")
        .bind(1, planId)
        .bind(2, message.conversationId())
        .bind(3, message.id())
        .bind(4, message.version())
        .bind(5, fingerprint)
        .run();
    // Gives 1 for a new revision row and 0 for one that was there. It must be read before the next
    // write, which would replace the count.
    const std::int64_t addedRevisions = db.changes();

    // The staged copy is as new or newer and stays. With version 7 staged, an incoming version 5
    // adds its revision row but no message and no bytes.
    if (hasStaged && stagedVersion >= message.version()) {
        noteStaged(planId, message.conversationId(), 0, 0, addedRevisions);
        return;
    }
    // The lookup above already says whether the row exists, so the write never needs the database
    // to resolve a conflict (REPLACE made every staged insert several times slower). A staged
    // row's identity was just checked equal, so only the versioned columns change.
    if (hasStaged) {
        // The number of staged messages stays the same here, so the account is changed by bytes
        // alone: a 300-byte payload replaced by one of 420 adds 120, and a shorter one gives a
        // negative difference.
        db.prepare("UPDATE projection_stage_messages SET version = ?4, deleted = ?5, hidden_for_me = ?6, payload = ?7 "
                   "WHERE plan_id = ?1 AND conversation_id = ?2 AND message_id = ?3")
            .bind(1, planId)
            .bind(2, message.conversationId())
            .bind(3, message.id())
            .bind(4, message.version())
            .bind(5, std::int64_t{message.deleted() ? 1 : 0})
            .bind(6, std::int64_t{message.hiddenForMe() ? 1 : 0})
            .bind(7, message.payload().text())
            .run();
    } else {
        db.prepare("INSERT INTO projection_stage_messages (plan_id, conversation_id, message_id, sender_id, version, "
                   "created_at, deleted, hidden_for_me, payload) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, planId)
            .bind(2, message.conversationId())
            .bind(3, message.id())
            .bind(4, message.senderId())
            .bind(5, message.version())
            .bind(6, message.createdAtMs())
            .bind(7, std::int64_t{message.deleted() ? 1 : 0})
            .bind(8, std::int64_t{message.hiddenForMe() ? 1 : 0})
            .bind(9, message.payload().text())
            .run();
    }
    // The column holds the text's UTF-8 bytes as they are, so its stored length is the text's size.
    noteStaged(planId, message.conversationId(), hasStaged ? 0 : 1,
               static_cast<std::int64_t>(message.payload().text().size()) - stagedBytes, addedRevisions);
}

// Applies the same changes to the plan's total and to the conversation's entry, so that the total
// stays the sum of the entries and checkStagingBudget need not count the tables after every page.
void LocalHistoryStore::noteStaged(const QString& planId, const QString& conversationId, std::int64_t messages,
                                   std::int64_t bytes, std::int64_t revisions) {
    // Without an account for this plan there is nothing to keep current: the next check reads the
    // totals from the file, this row included.
    if (!_stagingAccount || _stagingAccount->planId != planId) return;
    // The index operator creates an entry of zeros the first time a conversation is staged.
    for (StagingTotals* totals : {&_stagingAccount->total, &_stagingAccount->byConversation[conversationId]}) {
        totals->messages += messages;
        totals->bytes += bytes;
        totals->revisions += revisions;
    }
}

// Compares the plan's staging with the three limits. The account in memory is used when it belongs
// to this plan; otherwise it is rebuilt from the tables, as after beginReconciliation or
// abandonReconciliation has dropped it.
void LocalHistoryStore::checkStagingBudget(const QString& planId) {
    if (!_stagingAccount || _stagingAccount->planId != planId) {
        // Filled as a local value and moved into place only when complete, so a read that fails
        // midway does not leave half an account behind.
        StagingAccount account{planId, {}, {}};
        {
            // The cast to BLOB makes length count bytes and not characters: a payload character
            // such as é counts as 2. stageMessage adds sizes in the same unit, so both ways of
            // keeping the total agree.
            SqliteStatement rows = _database->prepare(
                "SELECT conversation_id, count(*), coalesce(sum(length(CAST(payload AS BLOB))), 0) FROM "
                "projection_stage_messages WHERE plan_id = ? GROUP BY conversation_id");
            rows.bind(1, planId);
            while (rows.step()) {
                StagingTotals& totals = account.byConversation[rows.text(0)];
                totals.messages = rows.integer(1);
                totals.bytes = rows.integer(2);
            }
        }
        {
            // Counted apart from the messages, because one message may have several revisions:
            // staged at version 3 and again at version 5 it is one message and two revisions.
            SqliteStatement rows = _database->prepare(
                "SELECT conversation_id, count(*) FROM projection_stage_revisions WHERE plan_id = ? "
                "GROUP BY conversation_id");
            rows.bind(1, planId);
            while (rows.step()) account.byConversation[rows.text(0)].revisions = rows.integer(1);
        }
        // The total is built from the entries, so clearStaging can later subtract an entry from it
        // exactly.
        for (const auto& [conversationId, totals] : account.byConversation) {
            account.total.messages += totals.messages;
            account.total.bytes += totals.bytes;
            account.total.revisions += totals.revisions;
        }
        _stagingAccount = std::move(account);
    }
    const StagingTotals& total = _stagingAccount->total;
    if (total.messages > kMaxStagedMessages || total.bytes > kMaxStagedBytes
        || total.revisions > kMaxStagedRevisions) {
        fail("staging_budget_exceeded");
    }
}

// Half is enough: 50 of 100 staged messages gives true, 49 gives false. promoteStagedSetBased uses
// the answer only to choose how the rows are read, so the false returned without an account can
// cost time but not change the result.
bool LocalHistoryStore::holdsMostOfStaging(const QString& planId, const QString& conversationId) const {
    // The account is brought up to date by the budget check of the page that ends the scan.
    if (!_stagingAccount || _stagingAccount->planId != planId) return false;
    const auto found = _stagingAccount->byConversation.find(conversationId);
    if (found == _stagingAccount->byConversation.end()) return false;
    return found->second.messages * 2 >= _stagingAccount->total.messages;
}

// Moves a finished scan from staging into the message tables, as a set where possible and
// otherwise message by message. It leaves the staged rows in place; removing them is the work of
// clearStaging.
void LocalHistoryStore::promoteStagedMessages(const QString& planId, const QString& conversationId) {
    SqliteDatabase& db = *_database;
    // Checked first so that the set-based writes never meet a conflicting revision; when there is
    // one, the writes one by one find whichever failure comes first. They only add revisions that
    // were missing, so the answer still holds after them.
    const bool conflicting = db.prepare("SELECT 1 FROM projection_stage_revisions s JOIN revisions r ON "
                                        "r.kind = 'message' AND r.id = s.message_id AND r.version = s.version "
                                        "WHERE s.plan_id = ? AND s.conversation_id = ? AND "
                                        "r.fingerprint <> s.fingerprint LIMIT 1")
                                 .bind(1, planId)
                                 .bind(2, conversationId)
                                 .step();
    // With a conflict the set-based path is not even tried. When that path returns false it has
    // written nothing, so the writes below start from an unchanged store.
    if (conflicting || !promoteStagedSetBased(planId, conversationId)) {
        // All rows are read into memory first, so the query is finished before putMessage begins
        // to write.
        std::vector<std::pair<MessageRecord, std::optional<QString>>> staged;
        {
            // Staging wrote the message's revision row, with the fingerprint of this very content,
            // together with the message row; reusing it spares canonicalising every message twice.
            SqliteStatement rows = db.prepare(
                "SELECT m.message_id, m.sender_id, m.version, m.created_at, m.deleted, m.hidden_for_me, m.payload, "
                "r.fingerprint FROM projection_stage_messages m LEFT JOIN projection_stage_revisions r ON "
                "r.plan_id = m.plan_id AND r.conversation_id = m.conversation_id AND r.message_id = m.message_id AND "
                "r.version = m.version WHERE m.plan_id = ? AND m.conversation_id = ? ORDER BY m.version, m.message_id");
            rows.bind(1, planId).bind(2, conversationId);
            while (rows.step()) {
                // The conversation id comes from the argument because the query is limited to it;
                // the other values follow the order of the columns selected above.
                staged.emplace_back(MessageRecord(rows.text(0), conversationId, rows.text(1), rows.integer(2),
                                                  rows.integer(3), VersionedPayload::fromText(rows.utf8(6)),
                                                  rows.integer(4) == 1, rows.integer(5) == 1),
                                    rows.optionalText(7));
            }
        }
        // The fingerprint is empty for a row whose revision was not found by the left join; it is
        // handed on as it is.
        for (const auto& [message, fingerprint] : staged) putMessage(message, fingerprint);
        // Reached only if none of the single writes failed. The conflict found at the start must
        // still end the promotion, so it can never finish normally in that case.
        if (conflicting) fail("record_conflict");
    }
    // Adds every version seen while staging, not only the one that remained. A message staged at
    // version 3 and then 5 ends up stored once, at version 5, with both fingerprints recorded.
    db.prepare("INSERT OR IGNORE INTO revisions (kind, id, version, fingerprint) SELECT 'message', message_id, "
               "version, fingerprint FROM projection_stage_revisions WHERE plan_id = ? AND conversation_id = ?")
        .bind(1, planId)
        .bind(2, conversationId)
        .run();
}

// The message writes of a whole staged conversation as a few statements, with the same checks
// and the same failure the writes one by one would meet first, for a conversation whose staged
// revisions agree with the stored ones. That holds while no message's write depends on another's:
// stars and outbox records follow messages by client id (the last message carrying one wins) and
// need the row-by-row writes, which also serve a staged row without its staged fingerprint and a
// conversation row that is missing (every insert fails there, so which failure comes first
// depends on the order). Returns false, having written nothing, when the row-by-row writes are
// needed.
bool LocalHistoryStore::promoteStagedSetBased(const QString& planId, const QString& conversationId) {
    SqliteDatabase& db = *_database;
    {
        // One query answers all three reasons to decline: outgoing messages, starred messages, or
        // no row for the conversation itself.
        SqliteStatement upkeep = db.prepare(
            "SELECT EXISTS (SELECT 1 FROM outgoing_messages WHERE conversation_id = ?1) OR EXISTS (SELECT 1 FROM "
            "starred_messages WHERE conversation_id = ?1) OR NOT EXISTS (SELECT 1 FROM conversations WHERE id = ?1)");
        upkeep.bind(1, conversationId);
        if (!upkeep.step() || upkeep.integer(0) != 0) return false;
    }

    // Only rows that can fail, that have a stored copy or that are hidden come back, in the order
    // the row-by-row writes take them; a new visible row is written by the insert below alone.
    // A conversation that holds most of the plan's staged rows (a long scan) is read in the order
    // its rows were written (NOT INDEXED), page after page, rather than through the key index,
    // which visits them out of order and reads every table page many times. Any other one is read
    // through the key: conversations are read side by side, and a one-page conversation finishing
    // while a long scan is staged would otherwise walk that whole scan, twice.
    const bool ownsStaging = holdsMostOfStaging(planId, conversationId);
    // Both texts give the table the alias s, which the selection and the insert below rely on.
    const char* const stagedRows = ownsStaging ? "projection_stage_messages s NOT INDEXED"
                                               : "projection_stage_messages s";
    // Ids are only collected during the read and written after it. That keeps the promise to
    // return false without having written anything, since the loop can still decline at any row.
    std::vector<QString> updates;
    std::vector<QString> hidden;
    bool anyStored = false;
    {
        const std::string sql =
            std::string("SELECT s.message_id, s.sender_id, s.created_at, s.version, s.deleted, s.hidden_for_me, "
                        "NOT EXISTS (SELECT 1 FROM projection_stage_revisions r WHERE r.plan_id = s.plan_id AND "
                        "r.conversation_id = s.conversation_id AND r.message_id = s.message_id AND r.version = "
                        "s.version), m.id IS NOT NULL, m.conversation_id, m.sender_id, m.created_at, m.version, "
                        "m.deleted, EXISTS (SELECT 1 FROM message_hidden h WHERE h.message_id = m.id) FROM ") +
            stagedRows +
            " LEFT JOIN messages m ON m.id = s.message_id WHERE s.plan_id = ?1 AND s.conversation_id = ?2 AND "
            "(s.hidden_for_me = 1 OR m.id IS NOT NULL OR NOT EXISTS (SELECT 1 FROM projection_stage_revisions r WHERE "
            "r.plan_id = s.plan_id AND r.conversation_id = s.conversation_id AND r.message_id = s.message_id AND "
            "r.version = s.version)) ORDER BY s.version, s.message_id";
        SqliteStatement rows = db.prepare(sql.c_str());
        rows.bind(1, planId).bind(2, conversationId);
        while (rows.step()) {
            // The left join leaves the stored columns null for a new message, so they may be
            // looked at only when this is true.
            const bool hasStored = rows.integer(7) != 0;
            if (hasStored
                && (rows.text(8) != conversationId || rows.text(9) != rows.text(1)
                    || rows.integer(10) != rows.integer(2))) {
                fail("message_identity_conflict");
            }
            // A staged row without the fingerprint of its version needs the row-by-row writes.
            // Leaving is still possible here because nothing has been written yet.
            if (rows.integer(6) != 0) return false;
            const std::int64_t version = rows.integer(3);
            const bool deleted = rows.integer(4) == 1;
            const bool hiddenForMe = rows.integer(5) == 1;
            if (hasStored) {
                anyStored = true;
                // The stored copy is as new or newer, so it stays: with version 8 stored and 6
                // staged there is nothing to update. The tombstone rules below matter only when a
                // newer version takes over.
                if (rows.integer(11) >= version) continue;
                // The same two rules as in stageMessage, tested again because the stored copy may
                // have changed after the message was staged.
                if (rows.integer(12) == 1 && !deleted) fail("tombstone_is_terminal");
                if (rows.integer(13) != 0 && !hiddenForMe) fail("private_tombstone_is_terminal");
                updates.push_back(rows.text(0));
            }
            // Reached both for new messages and for stored ones that are being updated.
            if (hiddenForMe) hidden.push_back(rows.text(0));
        }
    }

    for (const QString& messageId : updates) {
        // The payload moves inside the database; the stored row keeps its id, conversation, sender
        // and creation time.
        db.prepare("UPDATE messages SET (version, deleted, payload) = (SELECT version, deleted, payload FROM "
                   "projection_stage_messages WHERE plan_id = ?1 AND conversation_id = ?2 AND message_id = ?3) "
                   "WHERE id = ?3")
            .bind(1, planId)
            .bind(2, conversationId)
            .bind(3, messageId)
            .run();
    }
    // Read as above; the stored copies were updated already.
    const std::string insert =
        std::string("INSERT INTO messages (id, conversation_id, sender_id, version, created_at, deleted, payload) "
                    "SELECT message_id, conversation_id, sender_id, version, created_at, deleted, payload FROM ") +
        stagedRows + " WHERE plan_id = ?1 AND conversation_id = ?2" +
        (anyStored ? " AND NOT EXISTS (SELECT 1 FROM messages m WHERE m.id = s.message_id)" : "");
    // When no stored copy was met above, the insert goes without the NOT EXISTS test and so
    // without a lookup for each row. With stored copies the test leaves out those just updated as
    // well as those that were already newer.
    db.prepare(insert.c_str())
        .bind(1, planId)
        .bind(2, conversationId)
        .run();
    // Runs after the updates and the insert, when each of these ids has its row in messages. A
    // message that was already hidden is passed over.
    for (const QString& messageId : hidden) {
        db.prepare("INSERT OR IGNORE INTO message_hidden (message_id) VALUES (?)").bind(1, messageId).run();
    }
    return true;
}

// Removes all staging of one conversation: its messages, their revisions and the mark that a scan
// is under way. Other conversations of the plan keep theirs. It opens no transaction, so the
// caller has to provide one together with the change of the work row.
void LocalHistoryStore::clearStaging(const QString& planId, const QString& conversationId) {
    for (const char* sql : {"DELETE FROM projection_stage_messages WHERE plan_id = ? AND conversation_id = ?",
                            "DELETE FROM projection_stage_revisions WHERE plan_id = ? AND conversation_id = ?",
                            "DELETE FROM projection_stage_scans WHERE plan_id = ? AND conversation_id = ?"}) {
        _database->prepare(sql).bind(1, planId).bind(2, conversationId).run();
    }
    // Subtracts exactly what the conversation had contributed, so the account stays usable without
    // another count: 900 staged messages less this conversation's 200 leaves 700. Without an
    // account there is nothing to correct.
    if (_stagingAccount && _stagingAccount->planId == planId) {
        const auto found = _stagingAccount->byConversation.find(conversationId);
        if (found != _stagingAccount->byConversation.end()) {
            StagingTotals& total = _stagingAccount->total;
            total.messages -= found->second.messages;
            total.bytes -= found->second.bytes;
            total.revisions -= found->second.revisions;
            _stagingAccount->byConversation.erase(found);
        }
    }
}

// Sends an unfinished conversation back to its first page, after a snapshot change or to switch it
// to staging. The caller names the step and cursor it last saw, so a restart based on an outdated
// view does not throw away progress made since. The required revision stays.
void LocalHistoryStore::restartReconciliationConversation(const QString& planId, const QString& conversationId,
                                                          std::int64_t step,
                                                          const std::optional<QString>& nextCursor,
                                                          bool upgradeToStaging) {
    guard([&] {
        stagingTransaction([&] {
            SqliteDatabase& db = *_database;
            requireReconciliation(planId);
            const std::optional<WorkRow> work = readWork(db, planId, conversationId);
            // A step of 0 has nothing to restart. The last comparison ties the kind of restart to
            // the state: an ordinary one needs a scan row, and an upgrade to staging needs there
            // to be none.
            if (!work || work->complete || step == 0 || work->step != step || work->nextCursor != nextCursor
                || upgradeToStaging == scanExists(db, planId, conversationId)) {
                fail("reconciliation_restart_conflict");
            }
            clearStaging(planId, conversationId);
            // min_observed has to be cleared with the step. Were it kept,
            // validateReconciliationPage would hold the new scan to the old snapshot and refuse it
            // again.
            db.prepare("UPDATE history_reconciliation_work SET step = 0, next_cursor = NULL, min_observed = NULL, "
                       "terminal_import_id = NULL, terminal_revision = NULL WHERE plan_id = ? AND conversation_id = ?")
                .bind(1, planId)
                .bind(2, conversationId)
                .run();
        });
    });
}

// Moves the feed checkpoint to the plan's next position and removes the plan, in one transaction
// and only when every work row is proven. If any check fails, the plan stays and can be continued.
HistoryFeedCheckpoint LocalHistoryStore::completeReconciliation(const QString& planId) {
    requireIdentifier(planId);
    return guard([&] {
        // The plan's staged rows go with it (or stay, if this fails); either way the account is
        // read again when next needed.
        _stagingAccount.reset();
        return transaction([&]() -> HistoryFeedCheckpoint {
            SqliteDatabase& db = *_database;
            const HistoryReconciliationPlan plan = requireReconciliation(planId);
            if (!plan.catalogComplete) fail("reconciliation_catalog_incomplete");
            // The feed must still stand where it stood at the beginning. If it was moved in the
            // meantime, the plan no longer covers the whole distance to next.
            if (readCheckpoint() != plan.previous) fail("feed_checkpoint_conflict");

            // Proof per conversation: its last page was imported under this epoch and is still what
            // the store shows, and every page observed at least the required feed revision.
            SqliteStatement unproven = db.prepare(
                "SELECT 1 FROM history_reconciliation_work w WHERE w.plan_id = ?1 AND NOT (w.complete = 1 AND "
                "w.step > 0 AND w.min_observed IS NOT NULL AND w.min_observed >= w.required_revision AND EXISTS "
                "(SELECT 1 FROM conversation_visibility v WHERE v.conversation_id = w.conversation_id AND "
                "v.revision = w.terminal_revision) AND EXISTS (SELECT 1 FROM projection_imports i WHERE "
                "i.import_id = w.terminal_import_id AND i.revision = w.terminal_revision AND i.conversation_id = "
                "w.conversation_id AND i.server_epoch = ?2)) LIMIT 1");
            unproven.bind(1, planId).bind(2, plan.next.epoch());
            // The query looks for a single counterexample, such as a conversation with a
            // requirement of 50 and a min_observed of 48, or one whose visibility has since moved
            // to another revision. A plan with no work rows has none and passes.
            if (unproven.step()) fail("reconciliation_unproven");
            checkFeedProgress(plan.previous, plan.next);

            // Written member by member, not canonicalised: this text names the plan that moved the feed.
            Json commit = Json::object();
            commit["reconciliationPlan"] = planId.toStdString();
            commit["next"] = plan.next.toJson();
            const QString fingerprint = fingerprintOf(commit.dump());

            // The old checkpoint is deleted before the insert, as the table keeps one row under
            // the fixed key 1.
            db.execute("DELETE FROM history_feed_checkpoint");
            db.prepare("INSERT INTO history_feed_checkpoint (singleton, epoch, revision, cursor, fingerprint) "
                       "VALUES (1, ?, ?, ?, ?)")
                .bind(1, plan.next.epoch())
                .bind(2, plan.next.revision())
                .bind(3, plan.next.cursor())
                .bind(4, fingerprint)
                .run();
            // Work rows and staging go with the plan row.
            db.execute("DELETE FROM history_reconciliation");
            // The plan was copied out of the database at the start, so it can still be returned
            // after its row is gone.
            return plan.next;
        });
    });
}

// Drops the plan without moving the feed. Calling it when there is no plan does nothing, so it may
// be repeated, but naming another plan than the active one fails.
void LocalHistoryStore::abandonReconciliation(const QString& planId) {
    requireIdentifier(planId);
    guard([&] {
        _stagingAccount.reset();
        transaction([&] {
            // Not requireReconciliation: a plan whose epoch the store no longer agrees with is
            // exactly what must be abandoned.
            const std::optional<HistoryReconciliationPlan> plan = readReconciliationPlan();
            if (!plan) return;
            if (plan->planId != planId) fail("reconciliation_conflict");
            // Work rows and staging go with the plan row.
            _database->execute("DELETE FROM history_reconciliation");
            // Called after the plan row is deleted, so that the epoch is judged without the plan
            // that was using it.
            releaseUnusedEpoch();
        });
    });
}

// Takes one unfinished conversation out of the plan, so that completeReconciliation no longer asks
// for its proof and the others can go on. Its staged pages are dropped, while messages already in
// the store stay. The feed can then pass the conversation without a re-read.
void LocalHistoryStore::skipReconciliationConversation(const QString& planId, const QString& conversationId) {
    requireIdentifier(planId);
    requireIdentifier(conversationId);
    guard([&] {
        stagingTransaction([&] {
            SqliteDatabase& db = *_database;
            requireReconciliation(planId);
            const std::optional<WorkRow> work = readWork(db, planId, conversationId);
            if (!work) fail("reconciliation_work_missing");
            // A finished conversation already has its proof, so there is nothing left to skip.
            if (work->complete) fail("reconciliation_work_complete");
            clearStaging(planId, conversationId);
            db.prepare("DELETE FROM history_reconciliation_work WHERE plan_id = ? AND conversation_id = ?")
                .bind(1, planId)
                .bind(2, conversationId)
                .run();
        });
    });
}

// Pages through all known ids in order, each id once because the UNION drops duplicates. With a
// limit of 2 and the ids a, b and c, the first call reads three rows, returns a and b and a token
// naming b; the next call starts after b and returns c with no token.
HistoryPage<QString> LocalHistoryStore::knownConversationIds(int limit, const std::optional<QString>& pageToken) {
    if (limit < 1 || limit > 1000) fail("invalid_limit");
    const Json binding = knownIdsBinding(_owner);
    std::optional<QString> after;
    if (pageToken) after = decodeKnownIdsToken(*pageToken, binding);
    return guard([&] {
        std::string sql = kKnownConversationIds;
        // The parameters are numbered, so the limit stays ?1 whether or not this condition is
        // added.
        if (after) sql += " WHERE id > ?2";
        sql += " ORDER BY id LIMIT ?1";
        SqliteStatement rows = _database->prepare(sql.c_str());
        // The extra row is never returned; it only shows that another page exists, so a list that
        // ends exactly at the limit gets no token.
        rows.bind(1, static_cast<std::int64_t>(limit) + 1);
        if (after) rows.bind(2, *after);
        HistoryPage<QString> page;
        bool more = false;
        while (rows.step()) {
            // Tested before the row is added, so the page never grows past the limit.
            if (static_cast<int>(page.items.size()) == limit) {
                more = true;
                break;
            }
            page.items.push_back(rows.text(0));
        }
        if (more) {
            Json token = binding;
            // The token names the last id returned, not the extra row, which would otherwise be
            // left out of the next page.
            token.push_back(page.items.back().toStdString());
            const std::string json = token.dump();
            page.nextPageToken = QString::fromLatin1(
                QByteArray(json.data(), static_cast<qsizetype>(json.size())).toBase64(QByteArray::Base64UrlEncoding));
        }
        return page;
    });
}

}  // namespace trivalo::history
