// Applying one projection page: the record writers with their revision fingerprints, and the
// upkeep of stars, drafts and the outbox that follows from what the server now says.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/value_rules.h"

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// Used for a deleted conversation and for one that is unavailable or removed. It opens no
// transaction of its own, so both deletes belong to the caller's, and a conversation without a
// draft or stars passes through unchanged.
void dropDraftAndStars(SqliteDatabase& db, const QString& conversationId) {
    db.prepare("DELETE FROM conversation_drafts WHERE conversation_id = ?").bind(1, conversationId).run();
    db.prepare("DELETE FROM starred_messages WHERE conversation_id = ?").bind(1, conversationId).run();
}

}  // namespace

// Both identifiers are checked before the database is touched. The lookup is a separate method so
// that an import already inside its transaction can use it without a second guard.
std::optional<QString> LocalHistoryStore::cursorForProjection(const QString& conversationId, const QString& streamId) {
    requireIdentifier(conversationId);
    requireIdentifier(streamId);
    return guard([&] { return storedProjectionCursor(conversationId, streamId); });
}

std::optional<QString> LocalHistoryStore::storedProjectionCursor(const QString& conversationId,
                                                                 const QString& streamId) {
    SqliteStatement row =
        _database->prepare("SELECT value FROM projection_cursors WHERE conversation_id = ? AND stream_id = ?");
    row.bind(1, conversationId).bind(2, streamId);
    // A missing row and a row holding NULL both come back as no cursor. An import that must tell
    // them apart reads the revision column as well.
    if (!row.step()) return std::nullopt;
    return row.optionalText(0);
}

// Hashes the canonical text and leaves the comparison to the fingerprint form. Callers that
// already hold the hash go there directly, which spares a second hashing.
void LocalHistoryStore::recordRevision(const char* kind, const QString& id, std::int64_t version,
                                       const std::string& recordText) {
    recordRevisionFingerprint(kind, id, version, fingerprintOf(recordText));
}

// The key is kind, id and version together, so a conversation and a message may share an id
// without clashing. The writers call this before they compare versions or, for visibility, before
// they accept an equal revision, so a repeat with changed content is caught even though it would
// write nothing.
void LocalHistoryStore::recordRevisionFingerprint(const char* kind, const QString& id, std::int64_t version,
                                                  const QString& fingerprint) {
    SqliteStatement stored =
        _database->prepare("SELECT fingerprint FROM revisions WHERE kind = ? AND id = ? AND version = ?");
    stored.bind(1, std::string(kind)).bind(2, id).bind(3, version);
    if (stored.step()) {
        // A version, once seen, can never come back with other content.
        if (stored.text(0) != fingerprint) fail("record_conflict");
        return;
    }
    _database->prepare("INSERT INTO revisions (kind, id, version, fingerprint) VALUES (?, ?, ?, ?)")
        .bind(1, std::string(kind))
        .bind(2, id)
        .bind(3, version)
        .bind(4, fingerprint)
        .run();
}

// Brings one conversation row forward to a newer version. The revision is recorded first, even for
// a version older than the stored one: with version 5 stored, an incoming 4 leaves its fingerprint
// behind but does not touch the row.
void LocalHistoryStore::putConversation(const ConversationRecord& record) {
    recordRevision("conversation", record.id(), record.version(), record.canonicalText());
    std::optional<std::int64_t> storedVersion;
    bool storedDeleted = false;
    {
        // The inner scope ends this statement before the same row is written below.
        SqliteStatement row = _database->prepare("SELECT version, deleted FROM conversations WHERE id = ?");
        row.bind(1, record.id());
        if (row.step()) {
            storedVersion = row.integer(0);
            storedDeleted = row.integer(1) == 1;
        }
    }
    // An equal version has just passed the fingerprint check, so it is a plain repeat and needs no
    // write.
    if (storedVersion && *storedVersion >= record.version()) return;
    // The order of these two checks matters. With a deleted version 5 stored, a live version 4 is
    // merely late and was ignored above, while a live version 6 would revive the conversation and
    // is refused.
    if (storedDeleted && !record.deleted()) fail("tombstone_is_terminal");
    if (storedVersion) {
        // Messages reference the conversation row: it is updated in place, never replaced.
        _database->prepare("UPDATE conversations SET version = ?, updated_at = ?, deleted = ?, payload = ? WHERE id = ?")
            .bind(1, record.version())
            .bind(2, record.updatedAtMs())
            .bind(3, std::int64_t{record.deleted() ? 1 : 0})
            .bind(4, record.payload().text())
            .bind(5, record.id())
            .run();
    } else {
        _database
            ->prepare("INSERT INTO conversations (id, version, updated_at, deleted, payload) VALUES (?, ?, ?, ?, ?)")
            .bind(1, record.id())
            .bind(2, record.version())
            .bind(3, record.updatedAtMs())
            .bind(4, std::int64_t{record.deleted() ? 1 : 0})
            .bind(5, record.payload().text())
            .run();
    }
    // Reached only when the row was really written. The messages themselves stay; only the user's
    // draft and stars go.
    if (record.deleted()) dropDraftAndStars(*_database, record.id());
}

// Stores a message and lets the outbox and the stars follow it. The fingerprint is optional: a
// caller that has already hashed the canonical text passes it in, otherwise it is computed here.
// The steps run in a fixed order: identity, revision, outbox, version, row, stars.
void LocalHistoryStore::putMessage(const MessageRecord& record, const std::optional<QString>& fingerprint) {
    const std::optional<MessageRecord> stored = storedMessage(record.id());
    // Conversation, sender and creation time are fixed for the life of a message id. The update
    // further down does not write those columns, so without this check a difference would be lost
    // silently.
    if (stored
        && (stored->conversationId() != record.conversationId() || stored->senderId() != record.senderId()
            || stored->createdAtMs() != record.createdAtMs())) {
        fail("message_identity_conflict");
    }
    if (fingerprint) {
        recordRevisionFingerprint("message", record.id(), record.version(), *fingerprint);
    } else {
        recordRevision("message", record.id(), record.version(), record.canonicalText());
    }
    // The outbox and the stars both follow a message by its client id: the payload is parsed for it
    // at most once, and only when one of them asks.
    std::optional<std::optional<QString>> parsedClientId;
    // The outer optional says whether the payload was parsed, the inner one whether it held a
    // client id. A payload without one is therefore remembered as such and not parsed again.
    const auto incomingClientId = [&]() -> const std::optional<QString>& {
        if (!parsedClientId) parsedClientId = messageClientId(record.payload());
        return *parsedClientId;
    };
    // This stands before the version check on purpose: a repeated or older copy of our own message
    // still proves that the server has it, so the pending record must go even when the message row
    // stays as it is.
    if (record.senderId() == _owner.userId()) retireObservedOutgoing(record, incomingClientId());
    // Leaving here also skips the star handling, which belongs to the step that brings in a newer
    // version.
    if (stored && stored->version() >= record.version()) return;
    // Deletion for everyone and hiding for this user are separate end states, and a newer version
    // may undo neither. Older live copies do not reach these checks.
    if (stored && stored->deleted() && !record.deleted()) fail("tombstone_is_terminal");
    if (stored && stored->hiddenForMe() && !record.hiddenForMe()) fail("private_tombstone_is_terminal");

    SqliteDatabase& db = *_database;
    if (stored) {
        // Only the version, the deleted flag and the payload can change, because the identity
        // columns were compared above.
        db.prepare("UPDATE messages SET version = ?, deleted = ?, payload = ? WHERE id = ?")
            .bind(1, record.version())
            .bind(2, std::int64_t{record.deleted() ? 1 : 0})
            .bind(3, record.payload().text())
            .bind(4, record.id())
            .run();
    } else {
        db.prepare("INSERT INTO messages (id, conversation_id, sender_id, version, created_at, deleted, payload) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind(1, record.id())
            .bind(2, record.conversationId())
            .bind(3, record.senderId())
            .bind(4, record.version())
            .bind(5, record.createdAtMs())
            .bind(6, std::int64_t{record.deleted() ? 1 : 0})
            .bind(7, record.payload().text())
            .run();
    }
    if (record.hiddenForMe()) {
        // Hiding is kept in its own table, apart from the message row. A newer version of a
        // message that is already hidden finds its row there, hence the tolerant insert.
        db.prepare("INSERT OR IGNORE INTO message_hidden (message_id) VALUES (?)").bind(1, record.id()).run();
    }

    // A star set on the pending copy names it by client id and sender; once the server's copy is
    // here the star follows it to the server id, and it goes when the message goes.
    std::optional<QString> clientId = incomingClientId();
    // A newer version may carry no client id where the previous one did. The old payload then
    // still links the message to a star set under that id.
    if (!clientId && stored) clientId = messageClientId(stored->payload());
    // No client id becomes an empty text: the deletion below then works by message id, and the
    // move of a star is skipped.
    const QString client = clientId.value_or(QString());
    if (record.deleted() || record.hiddenForMe()) {
        // The star may be stored under the server id or still under the client id of the pending
        // copy, so both names are tried. The sender is part of the second name because a client id
        // is matched only together with its sender.
        db.prepare("DELETE FROM starred_messages WHERE conversation_id = ?1 AND (message_id = ?2 OR "
                   "(?3 <> '' AND client_id = ?3 AND sender_id = ?4))")
            .bind(1, record.conversationId())
            .bind(2, record.id())
            .bind(3, client)
            .bind(4, record.senderId())
            .run();
        return;
    }
    // Without a client id no star can be waiting under the pending name, and one stored under the
    // server id needs no move.
    if (client.isEmpty()) return;
    // The search ignores the message id, so it finds the star whether it still names the pending
    // copy or was moved by an earlier version.
    const bool starred = db.prepare("SELECT 1 FROM starred_messages WHERE conversation_id = ? AND sender_id = ? AND "
                                    "client_id = ?")
                             .bind(1, record.conversationId())
                             .bind(2, record.senderId())
                             .bind(3, client)
                             .step();
    if (!starred) return;
    // The old row goes first because it may name another message id, and an insert alone could
    // leave two stars for one message. The new row takes the server's creation time, which the
    // clear boundary in putVisibility is later compared with.
    db.prepare("DELETE FROM starred_messages WHERE conversation_id = ? AND sender_id = ? AND client_id = ?")
        .bind(1, record.conversationId())
        .bind(2, record.senderId())
        .bind(3, client)
        .run();
    // The star table has no dependent rows, so replacing an identical row loses nothing.
    db.prepare("INSERT OR REPLACE INTO starred_messages (conversation_id, message_id, client_id, sender_id, "
               "created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, record.conversationId())
        .bind(2, record.id())
        .bind(3, client)
        .bind(4, record.senderId())
        .bind(5, record.createdAtMs())
        .run();
}

// Merges a conversation's visibility into the stored one, then drops the stars, drafts and outbox
// records that the result no longer allows.
void LocalHistoryStore::putVisibility(const ConversationVisibility& visibility) {
    const QString& conversationId = visibility.conversationId();
    const std::optional<ConversationVisibility> stored = readVisibility(conversationId);
    // Unlike the message and conversation writers, this one ignores an older revision before
    // recording its fingerprint. It returns without an error, so importProjection reads the row
    // again to notice it.
    if (stored && stored->revision() > visibility.revision()) return;
    recordRevision("visibility", conversationId, visibility.revision(), visibility.canonicalText());
    // An equal revision with the same fingerprint changes nothing and leaves the list generation
    // alone, so open page tokens stay valid.
    if (stored && stored->revision() == visibility.revision()) return;

    // An unavailable conversation says nothing about what the user cleared or how it was shown;
    // what was stored stays, so a conversation that comes back does not resurface cleared messages.
    const bool incomingBoundary = visibility.available() || visibility.clearThrough().has_value();
    const std::optional<ClearBoundary> boundary =
        incomingBoundary ? visibility.clearThrough() : (stored ? stored->clearThrough() : std::nullopt);
    // The boundary may only move forward. With one stored, an available projection that names
    // none, or an earlier one, is refused, while an unavailable projection that names none keeps
    // the stored one and passes.
    if (stored && stored->clearThrough()
        && (!boundary || ClearBoundary::compare(*boundary, *stored->clearThrough()) < 0)) {
        fail("clear_boundary_regression");
    }
    // The payload follows the same merge rule but has no order of its own, so an available
    // conversation may replace or empty it freely.
    const bool incomingPayload = visibility.available() || visibility.payload().has_value();
    const std::optional<VersionedPayload> payload =
        incomingPayload ? visibility.payload() : (stored ? stored->payload() : std::nullopt);

    SqliteDatabase& db = *_database;
    // The two boundary columns are filled together or both left without a value, so a time never
    // stands without its message id.
    std::optional<std::int64_t> boundaryTime;
    std::optional<QString> boundaryId;
    if (boundary) {
        boundaryTime = boundary->createdAtMs();
        boundaryId = boundary->messageId();
    }
    std::optional<std::string> payloadText;
    if (payload) payloadText = payload->text();
    // Feed observations reference this row, so it is updated in place rather than replaced.
    const char* sql = stored
                          ? "UPDATE conversation_visibility SET revision = ?2, available = ?3, removed = ?4, "
                            "clear_created_at = ?5, clear_message_id = ?6, payload = ?7 WHERE conversation_id = ?1"
                          : "INSERT INTO conversation_visibility (conversation_id, revision, available, removed, "
                            "clear_created_at, clear_message_id, payload) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
    // Both statements number their parameters alike, so one chain of binds serves either. A new
    // column needs the same number in both.
    db.prepare(sql)
        .bind(1, conversationId)
        .bind(2, visibility.revision())
        .bind(3, std::int64_t{visibility.available() ? 1 : 0})
        .bind(4, std::int64_t{visibility.removed() ? 1 : 0})
        .bind(5, boundaryTime)
        .bind(6, boundaryId)
        .bind(7, payloadText)
        .run();
    // Open list page tokens carry the generation; raising it makes them fail instead of skipping or
    // repeating rows that moved.
    db.execute("UPDATE server_binding SET visibility_generation = visibility_generation + 1 WHERE singleton = 1");

    // This case removes every star of the conversation, so the boundary needs no separate pass
    // over them.
    if (!visibility.available() || visibility.removed()) {
        dropDraftAndStars(db, conversationId);
    } else if (boundary) {
        // The boundary is inclusive and breaks ties by id. With a boundary at time 2000 and id
        // "m5", stars at 1999 or at 2000 with "m5" go, while one at 2000 with "m6" or at 2001
        // stays.
        db.prepare("DELETE FROM starred_messages WHERE conversation_id = ?1 AND (created_at < ?2 OR "
                   "(created_at = ?2 AND message_id <= ?3))")
            .bind(1, conversationId)
            .bind(2, boundary->createdAtMs())
            .bind(3, boundary->messageId())
            .run();
    }
    // This must follow the write above, because the outbox check reads the boundary back from the
    // stored visibility. It also runs for a boundary carried over from the stored row.
    if (boundary) retireClearedOutgoing(conversationId);
}

// Remembers how far the change feed had been seen when this projection was applied. It writes only
// if the stored visibility is at exactly the projection's revision, so it has to run after
// putVisibility.
void LocalHistoryStore::observeProjection(const ProjectionImport& projection) {
    if (!projection.observedChangeRevision()) return;
    SqliteDatabase& db = *_database;
    if (!db.prepare("SELECT 1 FROM conversation_visibility WHERE conversation_id = ? AND revision = ?")
             .bind(1, projection.conversationId())
             .bind(2, projection.revision())
             .step()) {
        return;
    }
    std::optional<std::int64_t> observed;
    {
        SqliteStatement row = db.prepare(
            "SELECT observed_change_revision FROM projection_feed_observations WHERE conversation_id = ?");
        row.bind(1, projection.conversationId());
        if (row.step()) observed = row.integer(0);
    }
    // The observation never moves back. With 12 stored, 11 is ignored, 12 is rewritten with the
    // new revision and import id, and 13 replaces it.
    if (observed && *observed > *projection.observedChangeRevision()) return;
    const char* sql = observed ? "UPDATE projection_feed_observations SET projection_revision = ?2, "
                                 "observed_change_revision = ?3, import_id = ?4 WHERE conversation_id = ?1"
                               : "INSERT INTO projection_feed_observations (conversation_id, projection_revision, "
                                 "observed_change_revision, import_id) VALUES (?1, ?2, ?3, ?4)";
    db.prepare(sql)
        .bind(1, projection.conversationId())
        .bind(2, projection.revision())
        .bind(3, *projection.observedChangeRevision())
        .bind(4, projection.id())
        .run();
}

// After the last page of a direct conversation the scan is a complete list of what the two members
// may see; an older stored message from anyone else cannot belong there and is hidden.
void LocalHistoryStore::hideForeignMessages(const ProjectionImport& projection) {
    // The staged rows are the list of what belongs, so this runs before they are cleared. The
    // version test is strict: at projection revision 20 an unstaged message of version 19 from a
    // third sender is hidden, but one of version 20 may be newer than the scan and stays visible.
    _database
        ->prepare("INSERT OR IGNORE INTO message_hidden (message_id) SELECT m.id FROM messages m "
                  "WHERE m.conversation_id = ?1 AND m.version < ?2 AND m.sender_id <> ?3 AND m.sender_id <> ?4 "
                  "AND NOT EXISTS (SELECT 1 FROM projection_stage_messages s WHERE s.plan_id = ?5 "
                  "AND s.conversation_id = m.conversation_id AND s.message_id = m.id)")
        .bind(1, projection.conversationId())
        .bind(2, projection.revision())
        .bind(3, _owner.userId())
        .bind(4, *projection.terminalDirectPeerId())
        .bind(5, projection.page().planId())
        .run();
}

// Applies or stages one page, and moves the cursor and the reconciliation with it. A page is tied
// to the cursor it was built on and is recorded under its import id, so a repeat is answered
// without being applied twice.
ProjectionImportReceipt LocalHistoryStore::importProjection(const ProjectionImport& projection,
                                                            const ProjectionImportValidator& validator) {
    if (_closed) fail("closed");
    if (!(projection.owner() == _owner)) fail("owner_mismatch");
    // Each message's canonical text goes into the import's fingerprint and, hashed, is the message's
    // own revision fingerprint: written once for both.
    std::vector<std::string> messageTexts;
    messageTexts.reserve(projection.messages().size());
    for (const MessageRecord& message : projection.messages()) messageTexts.push_back(message.canonicalText());
    const QString fingerprint = projection.fingerprint(messageTexts);
    // Pages that are not staged apply one by one. In a staged scan of three pages the first two
    // are only collected, and the third, which has no more after it, applies them all.
    const bool applyNow = !projection.stageUntilTerminal() || !projection.page().hasMore();
    ProjectionImportReceipt receipt{applyNow, std::nullopt};
    const QString& planId = projection.page().planId();
    const QString& conversationId = projection.conversationId();

    return guard([&] {
        return stagingTransaction([&]() -> ProjectionImportReceipt {
            SqliteDatabase& db = *_database;
            bindEpoch(projection.serverEpoch());
            {
                SqliteStatement replay = db.prepare("SELECT fingerprint FROM projection_imports WHERE import_id = ?");
                replay.bind(1, projection.id());
                // A known import id with the same content is a retry: nothing is written for the
                // page and the caller gets the cursor as it stands now, which later imports may
                // have moved. The same id with other content is refused.
                if (replay.step()) {
                    if (replay.text(0) != fingerprint) fail("projection_import_conflict");
                    receipt.projectionCursor = storedProjectionCursor(conversationId, projection.streamId());
                    return receipt;
                }
            }

            const HistoryReconciliationWork work = validateReconciliationPage(projection);

            // The revision doubles as the sign that a row exists, since the cursor value itself
            // may be NULL. It later decides between update and insert.
            std::optional<std::int64_t> cursorRevision;
            std::optional<QString> storedCursor;
            {
                SqliteStatement cursor = db.prepare(
                    "SELECT value, revision FROM projection_cursors WHERE conversation_id = ? AND stream_id = ?");
                cursor.bind(1, conversationId).bind(2, projection.streamId());
                if (cursor.step()) {
                    storedCursor = cursor.optionalText(0);
                    cursorRevision = cursor.integer(1);
                }
            }
            // The page must continue from the stored cursor. If "c2" is stored, a page built on
            // "c1" is refused; a page with no previous cursor fits only when none is stored.
            if (storedCursor != projection.previous()) fail("projection_cursor_conflict");

            const bool scanExists = db.prepare("SELECT 1 FROM projection_stage_scans WHERE plan_id = ? AND "
                                               "conversation_id = ?")
                                        .bind(1, planId)
                                        .bind(2, conversationId)
                                        .step();
            // The first page fixes the mode of the whole scan. The scan row is the memory of that
            // choice: a staged page must find it later, and a direct page must not.
            if (work.step == 0) {
                if (scanExists) fail("staging_mode_conflict");
                if (projection.stageUntilTerminal()) {
                    db.prepare("INSERT INTO projection_stage_scans (plan_id, conversation_id) VALUES (?, ?)")
                        .bind(1, planId)
                        .bind(2, conversationId)
                        .run();
                }
            } else if (projection.stageUntilTerminal() != scanExists) {
                fail("staging_mode_conflict");
            }

            if (projection.stageUntilTerminal()) {
                // The last page is staged like the others, so promotion finds the complete scan in
                // one place.
                for (std::size_t i = 0; i < messageTexts.size(); ++i) {
                    stageMessage(planId, projection.messages()[i], fingerprintOf(messageTexts[i]));
                }
                // Checked after the page was added, so the page counts against the budget as well.
                checkStagingBudget(planId);
            }

            if (applyNow) {
                // The conversation goes first because messages reference its row.
                if (projection.conversation()) putConversation(*projection.conversation());
                if (projection.stageUntilTerminal()) {
                    promoteStagedMessages(planId, conversationId);
                    if (projection.terminalDirectPeerId()) hideForeignMessages(projection);
                } else {
                    for (std::size_t i = 0; i < messageTexts.size(); ++i) {
                        putMessage(projection.messages()[i], fingerprintOf(messageTexts[i]));
                    }
                }
                // Visibility follows the messages: a star that has just moved to its server id and
                // time is then measured against the new boundary, or dropped with the
                // conversation.
                putVisibility(projection.visibility());

                const std::optional<ConversationVisibility> applied = readVisibility(conversationId);
                // putVisibility skips an older revision silently. With 7 stored and a projection
                // at 6, the row still says 7 here and the whole import fails instead of passing as
                // applied.
                if (!applied || applied->revision() != projection.revision()) fail("reconciliation_stale_projection");

                // The validator sees the state after all writes but before the import is recorded,
                // and refuses it by throwing. The reader is expired on both ways out, before the
                // exception travels on or the import continues.
                if (validator) {
                    HistoryTransactionReader reader(*this);
                    try {
                        validator(reader, projection);
                    } catch (...) {
                        reader.expire();
                        throw;
                    }
                    reader.expire();
                }
            }

            receipt.projectionCursor = storedCursor;
            // An equal revision moves the cursor, so pages that share one revision can follow each
            // other. With revision 9 stored, a page at 8 leaves the cursor alone and the receipt
            // reports the stored one.
            if (!cursorRevision || projection.revision() >= *cursorRevision) {
                receipt.projectionCursor = projection.next();
                const char* sql = cursorRevision
                                      ? "UPDATE projection_cursors SET value = ?3, revision = ?4 "
                                        "WHERE conversation_id = ?1 AND stream_id = ?2"
                                      : "INSERT INTO projection_cursors (conversation_id, stream_id, value, revision) "
                                        "VALUES (?1, ?2, ?3, ?4)";
                db.prepare(sql)
                    .bind(1, conversationId)
                    .bind(2, projection.streamId())
                    .bind(3, projection.next())
                    .bind(4, projection.revision())
                    .run();
            }

            // Written for staged pages too, so a retry of any page is recognised by the lookup at
            // the top.
            db.prepare("INSERT INTO projection_imports (import_id, conversation_id, server_epoch, revision, "
                       "fingerprint) VALUES (?, ?, ?, ?, ?)")
                .bind(1, projection.id())
                .bind(2, conversationId)
                .bind(3, projection.serverEpoch())
                .bind(4, projection.revision())
                .bind(5, fingerprint)
                .run();

            if (applyNow) observeProjection(projection);
            advanceReconciliationPage(projection);
            // Comes last, because promotion and the hiding of foreign messages both read the
            // staged rows.
            if (projection.stageUntilTerminal() && applyNow) clearStaging(planId, conversationId);
            return receipt;
        });
    });
}

}  // namespace trivalo::history
