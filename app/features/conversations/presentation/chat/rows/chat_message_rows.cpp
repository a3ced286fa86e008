/*
 * Turns the messages of a chat into list rows and keeps a row model in step with them. RowBuilder
 * makes the rows, as a whole list or one at a time, from an input it only refers to.
 * singleChatMessageChange reduces two message lists to a single insertion, removal or replacement
 * where it can. The feed applies such a change to its id index and to the few rows it affects, and
 * falls back to a full rebuild when counts or ids do not fit. makeChatMessageRows creates the
 * model and names the roles through which the rows are read.
 */
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "base/json_reading.h"
#include "core/formatting/chat_date_labels.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/rows/chat_day_label.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/search/in_chat_search.h"  // in-chat search
#include "features/conversations/presentation/localized_message_preview.h"
// voice notes and status quotes
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

#include <cmath>
#include <string_view>
#include <unordered_set>

namespace trivalo::conversations {
namespace {

using localization::translate;

// The fixed texts of the rows, translated once per build rather than once per row.
struct RowTexts {
    // Picks the wording of texts joined from a name or a number, which have no entry of their own
    // in the translation table.
    bool english = false;
    QString olderResult;
    QString recentMessages;
    QString participant;
    QString ownMessage;
    QString receivedMessage;
    QString actionsHint;
    QString liveLocation;
    QString location;

    // Reads the language at the moment of the call, so a later change of language shows only in
    // rows built after it.
    static RowTexts current() {
        RowTexts t;
        t.english = localization::UiLanguage::instance().english();
        t.olderResult = translate(QStringLiteral("Resultado no histórico"));
        t.recentMessages = translate(QStringLiteral("Mensagens recentes"));
        t.participant = translate(QStringLiteral("Participante"));
        t.ownMessage = translate(QStringLiteral("Mensagem própria"));
        t.receivedMessage = translate(QStringLiteral("Mensagem recebida"));
        t.actionsHint = translate(QStringLiteral("Toque duas vezes ou mantenha pressionado para abrir ações da mensagem"));
        t.liveLocation = translate(message_texts::liveLocation);
        t.location = translate(message_texts::location);
        return t;
    }

    QString messageFrom(const QString& name) const {
        return (english ? QStringLiteral("Message from ") : QStringLiteral("Mensagem de ")) + name;
    }

    QString votes(std::int64_t count) const {
        // Only the singular is a complete key. Other counts, zero included, are joined here: 0
        // gives "0 votes" or "0 votos".
        if (count == 1) return translate(QStringLiteral("1 voto"));
        return QString::number(count) + (english ? QStringLiteral(" votes") : QStringLiteral(" votos"));
    }

    QString repliedToStatus(bool own, const QString& authorName) const {
        if (own) return translate(QStringLiteral("Você respondeu ao status"));
        return authorName + (english ? QStringLiteral(" replied to your status") : QStringLiteral(" respondeu ao seu status"));
    }
};

QString statusReplyKindLabel(StatusReplyKind kind) {
    switch (kind) {
    case StatusReplyKind::text: return translate(QStringLiteral("Texto"));
    case StatusReplyKind::photo: return translate(QStringLiteral("Foto"));
    case StatusReplyKind::video: return translate(QStringLiteral("Vídeo"));
    case StatusReplyKind::audio: return translate(QStringLiteral("Voz"));
    }
    return {};
}

bool ask(const std::function<bool(const ChatMessage&)>& lookup, const ChatMessage& message) {
    // An unset callback counts as "no"; calling an empty std::function would throw.
    return lookup && lookup(message);
}

// The other person of a status reply: the user's own name for them, else their name among the
// members, else the conversation's title.
QString statusReplyAuthorName(const ChatRowsInput& input, const ChatMessage& message) {
    // Trimming serves only the test: a name of nothing but spaces falls through to the members,
    // while a usable one is returned with its spaces.
    if (input.savedName && !formatting::trimText(*input.savedName).isEmpty()) return *input.savedName;
    for (const Contact& member : input.conversation.members) {
        if (member.id == message.senderId()) return member.name;
    }
    return input.conversation.title;
}

QVariantList reactionItems(const QList<MessageReaction>& reactions, const std::optional<QString>& userId) {
    QVariantList items;
    items.reserve(reactions.size());
    for (const MessageReaction& reaction : reactions) {
        // Without a user id, or with an empty one, no reaction is marked as the user's.
        items.append(QVariantMap{{QStringLiteral("emoji"), reaction.emoji()},
                                 {QStringLiteral("count"), int(reaction.count())},
                                 {QStringLiteral("mine"), userId && !userId->isEmpty() && reaction.isBy(*userId)}});
    }
    return items;
}

// Where the message a reply answers stands in the list (-1: not there).
using ReplyTargetOf = std::function<qsizetype(const MessageReply&)>;

// Makes the rows of one input, which must outlive the builder because it is held by reference. The
// day bounds, time texts and reply index are kept from row to row. Call build() once per builder:
// the ids it has seen are never cleared, and they are views into the strings of the rows it
// returned.
class RowBuilder {
public:
    // Without `targetOf`, replies are looked up in an index of the messages made on first need.
    explicit RowBuilder(const ChatRowsInput& input, ReplyTargetOf targetOf = {})
        : _in(input), _texts(RowTexts::current()), _reactionUser(input.userId ? input.userId : input.controllerUserId),
          _targetOf(std::move(targetOf)) {}

    // How many rows of the last build() go by another id than their own (see uniqueRowId).
    int renamedRows() const { return _renamedRows; }

    // The row of the message at `h` alone, as build() makes it, under the message's own id: a
    // repeated id is for the caller to find.
    ChatMessageRow rowAt(qsizetype h) {
        const ChatMessage& message = _in.messages[h];
        // Takes the day from the neighbour, where build() carries it along. The test for h == 0
        // comes first, so index -1 is never read.
        const bool newDay = h == 0 || localDay(_in.messages[h - 1].createdAt()) != localDay(message.createdAt());
        return ask(_in.isPendingVoiceNote, message) ? pendingVoiceRow(message, newDay) : messageRow(h, message, newDay);
    }

    std::vector<ChatMessageRow> build() {
        std::vector<ChatMessageRow> rows;
        // One place more than there are messages, for the loader row.
        rows.reserve(std::size_t(_in.messages.size()) + 1);
        _rowIds.reserve(std::size_t(_in.messages.size()) + 1);
        // The loader takes row 0 and moves message h to row h + 1. The feed adds the same offset
        // when it changes single rows.
        if (_in.loadingOlder) {
            ChatMessageRow loader;
            loader.rowId = chatOlderLoaderRowId;
            loader.rowKind = ChatRowKind::loader;
            rows.push_back(std::move(loader));
        }
        std::optional<QDate> previousDay;
        for (qsizetype h = 0; h < _in.messages.size(); ++h) {
            const ChatMessage& message = _in.messages[h];
            const QDate day = localDay(message.createdAt());
            // No previous day is known at the first message, so it always opens a day.
            const bool newDay = !previousDay || *previousDay != day;
            previousDay = day;
            ChatMessageRow row = ask(_in.isPendingVoiceNote, message) ? pendingVoiceRow(message, newDay)
                                                                       : messageRow(h, message, newDay);
            // Only now is the id made unique, since that depends on the rows before it. rowAt()
            // leaves this step out.
            row.rowId = uniqueRowId(row);
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    // The list keeps one row per id, so a repeated id would hide a message. Two senders may use
    // the same client id; the later message then goes by its search identity, which tells them
    // apart (and, should even that repeat, by a counted form of it).
    QString uniqueRowId(const ChatMessageRow& row) {
        // The insertion fails for an id already seen, and also for the loader's id, which is in
        // the set from the start.
        if (_rowIds.insert(view(row.rowId)).second) return row.rowId;
        // A count above zero makes the feed rebuild instead of changing single rows, because
        // rowAt() would give a renamed row its old id back.
        ++_renamedRows;
        QString id = row.searchIdentity;
        // If "server:7" is taken as well, the row becomes "server:7#2", then "server:7#3", until
        // an id is free.
        for (int n = 2; _rowIds.count(view(id)); ++n) id = row.searchIdentity + QLatin1Char('#') + QString::number(n);
        _rowIds.insert(view(id));
        return id;
    }
    // The ids are looked at in place: each one lives in a row (or the input) until the build ends,
    // and Qt's string hash costs several times this one on long lists.
    static std::u16string_view view(const QString& text) {
        return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
    }

    // The local day of an instant. Messages come in time order, so most fall in the day of the one
    // before: the day's bounds are kept and only an instant outside them is converted again.
    // Only plain 24-hour days are kept, so a day with a clock change is always converted exactly.
    QDate localDay(const formatting::Instant& instant) {
        const std::int64_t ms = instant.millisecondsSinceEpoch();
        // The end is exclusive: an instant at exactly endMs is midnight of the next day and is
        // converted again.
        if (_day && ms >= _day->startMs && ms < _day->endMs) return _day->date;
        const QDate date = chatLocalDay(instant, _in.zone);
        const std::int64_t start = QDateTime(date, QTime(0, 0), _in.zone).toMSecsSinceEpoch();
        const std::int64_t end = QDateTime(date.addDays(1), QTime(0, 0), _in.zone).toMSecsSinceEpoch();
        // A plain day spans 86,400,000 ms. One that loses an hour to a clock change spans
        // 82,800,000, so its minutes would not match the slots of timeText and it is not kept.
        if (end - start == kDayMs && ms >= start && ms < end) {
            _day = DayBounds{start, end, date};
        } else {
            // With no day kept, timeText formats each message directly.
            _day.reset();
        }
        return date;
    }

    // The time text depends only on the local hour and minute, so within a kept day one text per
    // minute of the day serves every message: a long chat formats at most 1,440 of them.
    QString timeText(const ChatMessage& message) {
        if (!_in.dateLabels) return {};
        const std::int64_t ms = message.createdAt().millisecondsSinceEpoch();
        // The kept day need not be this message's: rowAt() also asks for the day of the message
        // before. Outside the bounds the slot number would be wrong, so the text is made without
        // the cache.
        if (!_day || ms < _day->startMs || ms >= _day->endMs) {
            return _in.dateLabels->messageTime(message.createdAt().toDateTime());
        }
        // 86,400,000 / 60,000 gives 1,440 slots. They are shared by all plain days, since the text
        // does not depend on the date.
        if (_timeTexts.empty()) _timeTexts.resize(std::size_t(kDayMs / kMinuteMs));
        // For 14:05 local time the difference is at least 50,700,000 ms, and dividing by 60,000
        // gives slot 845, that is 14 * 60 + 5.
        QString& text = _timeTexts[std::size_t((ms - _day->startMs) / kMinuteMs)];
        // A null string marks a slot not filled yet; an empty but non-null text would count as
        // filled.
        if (text.isNull()) text = _in.dateLabels->messageTime(message.createdAt().toDateTime());
        return text;
    }
    QString dayText(const ChatMessage& message) const {
        return _in.dateLabels ? chatDayLabelText(*_in.dateLabels, message.createdAt()) : QString();
    }

    ChatMessageRow pendingVoiceRow(const ChatMessage& message, bool newDay) {
        ChatMessageRow row;
        // Goes by the message id, where messageRow uses the chat identity.
        row.rowId = message.id();
        row.rowKind = ChatRowKind::pendingVoiceNote;
        row.identity = chatMessageIdentity(message);
        row.searchIdentity = inChatSearchIdentity(message);
        // Set without asking isOwnChatMessage: a pending voice note is treated as the user's in
        // any case.
        row.own = true;
        row.selecting = _in.selecting;
        if (newDay) row.dayLabel = dayText(message);
        row.accessibleName = _texts.ownMessage;
        // voice notes and status quotes
        if (message.attachments().size() == 1) {
            row.voiceAttachmentId = message.attachments().front().id;
            // A missing duration becomes 0.
            row.voiceDurationMs = int(message.attachments().front().duration.value_or(0));
        }
        // Depends on the player alone; the checks messageRow makes on the attachment are not
        // applied here.
        row.voicePlayable = _in.voicePlayerAvailable;
        setVoiceSender(row, message);
        if (message.id().startsWith(stagedVoiceAttachmentPrefix)) {
            // What follows the prefix is the batch id. An id without the prefix leaves it empty,
            // and then no batch is looked up.
            row.pendingVoiceBatchId = message.id().mid(stagedVoiceAttachmentPrefix.size());
        }
        const std::optional<ChatVoiceUploadBatch> batch =
            _in.pendingVoiceBatch && !row.pendingVoiceBatchId.isEmpty() ? _in.pendingVoiceBatch(row.pendingVoiceBatchId)
                                                                        : std::nullopt;
        // The batch's own status decides when there is one. Otherwise a failed local status means
        // failed and any other means still uploading.
        const PendingVoiceStatus status =
            pendingVoiceStatus(batch ? batch->status
                               : message.localStatus() == LocalMessageStatus::failed ? ChatVoiceUploadStatus::failed
                                                                                     : ChatVoiceUploadStatus::uploading);
        row.pendingVoiceFailed = status.failed;
        row.pendingVoiceDiscardEnabled = status.discardEnabled;
        // A note stamped with the time the page opened would show a time nobody sent it at.
        if (batch && batch->createdAt) row.timeText = timeText(message);
        return row;
    }

    // voice notes and status quotes
    void setVoiceSender(ChatMessageRow& row, const ChatMessage& message) const {
        // Shared by both kinds of row, so a note keeps the same sender details when it turns from
        // pending into a message.
        const ChatVoiceSenderAvatar avatar =
            voiceSenderAvatar(_in.conversation, message, _in.userId, _in.ownProfile, _in.groupMembers);
        row.voiceSenderKey = avatar.key;
        row.voiceSenderName = avatar.name;
        row.voiceSenderAvatarUrl = avatar.avatarUrl;
        row.voiceSenderRevision = avatar.revision;
    }

    // Here h is the position in the input's messages, needed for the block start and for the
    // search separators. Fields of parts that do not apply are left at their defaults.
    ChatMessageRow messageRow(qsizetype h, const ChatMessage& message, bool newDay) {
        ChatMessageRow row;
        row.identity = chatMessageIdentity(message);
        row.rowId = row.identity;
        row.searchIdentity = inChatSearchIdentity(message);

        const std::optional<QString> outboxState = _in.outboxStateFor ? _in.outboxStateFor(message) : std::nullopt;
        // Presence alone counts: a message with a record whose state text is empty is still
        // treated as being in the outbox.
        const bool hasOutbox = outboxState.has_value();
        row.outboxState = outboxState.value_or(QString());
        row.deleted = isDeletedChatMessage(message);
        row.edited = message.editedAt().has_value();
        // The override's text is used from here on, so the map point, the voice forms and the
        // search marks all follow what the bubble shows.
        const QString content =
            chatMessageContent(message, _in.overrideFor ? _in.overrideFor(message) : std::nullopt);
        row.own = isOwnChatMessage(message, _in.userId);
        row.starred = ask(_in.isStarred, message);
        row.pinned = ask(_in.isPinned, message);
        row.forwarded = message.forwardedFrom().has_value();
        // Not looked up for a deleted message. When found, it replaces the attachment ids and
        // rules out the compact voice form, the map point and the text block.
        const std::optional<ChatLocalAttachment> local =
            !row.deleted && _in.localAttachmentFor ? _in.localAttachmentFor(message) : std::nullopt;
        row.selecting = _in.selecting;
        // Matched by search identity and not by chat identity, so two senders' messages with the
        // same client id are not selected together.
        row.selected = _in.selectedKeys.contains(row.searchIdentity);
        row.highlighted = _in.highlightedKey && *_in.highlightedKey == row.searchIdentity;
        row.emphasis = row.selected || row.highlighted;

        const QList<Attachment>& attachments = message.attachments();
        const bool singleVoice = !row.deleted && attachments.size() == 1 && attachments.front().voiceNote;
        // The narrowest voice form, for a playable note with nothing added. A caption, quote,
        // reaction, edit, pin, star, forward, outbox record or failed send is enough to turn it
        // off.
        row.compactVoice = singleVoice && _in.voicePlayerAvailable && supportsInlineVoiceNote(attachments.front()) &&
                           !local && content.isEmpty() && !message.replyTo() && message.reactions().isEmpty() &&
                           !row.edited && !row.pinned && !row.starred && !row.forwarded && !hasOutbox &&
                           message.localStatus() != LocalMessageStatus::failed;
        // Emptied for a deleted message, so that the block choice below needs no further test for
        // these.
        const std::optional<MessageStatusReply> statusReply = row.deleted ? std::nullopt : message.statusReply();
        const std::optional<MessagePoll> poll = row.deleted ? std::nullopt : message.poll();
        const std::optional<ChatMapPoint> point =
            row.deleted || local ? std::nullopt : message.mapPoint(content);
        row.hasStatusReply = statusReply.has_value();
        // voice notes and status quotes
        if (singleVoice) {
            row.voiceAttachmentId = attachments.front().id;
            row.voiceDurationMs = int(attachments.front().duration.value_or(0));
            row.voicePlayable = _in.voicePlayerAvailable && supportsInlineVoiceNote(attachments.front()) && !local;
            setVoiceSender(row, message);
            // Wider than compactVoice, since reactions, edits, pins and stars do not matter here.
            // It does need a sender key and excludes a status reply, a poll and a map point.
            row.voiceSurface = row.voicePlayable && !row.voiceSenderKey.isEmpty() && content.isEmpty() &&
                               !message.replyTo() && !statusReply && !poll && !point;
        }

        // voice transcripts
        if (!row.deleted && !message.hiddenForMeAt() && !row.own && !message.id().isEmpty()) {
            // Reached for received messages that have a server id and are neither deleted nor
            // hidden. Only notes already attached are listed.
            for (const Attachment& attachment : attachments) {
                if (attachment.voiceNote && attachment.status == AttachmentStatus::attached) {
                    row.transcriptAttachmentIds.append(attachment.id);
                }
            }
            // Set only together with at least one attachment, so a filled message id means there
            // is a note to transcribe.
            if (!row.transcriptAttachmentIds.isEmpty()) row.transcriptMessageId = message.id();
        }

        // Group blocks: the author line opens a run of one member's messages.
        const bool groupReceived = _in.conversation.isGroup() && !row.own;
        // Both flags stay false for own messages and outside groups; for a received group message
        // exactly one of them is true.
        row.blockStart = groupReceived && startsGroupMessageBlock(_in.messages, h, _in.userId);
        row.continuation = groupReceived && !row.blockStart;
        if (groupReceived) {
            const std::optional<GroupMember> author = groupMessageAuthor(_in.groupMembers, message.senderId());
            // A member with a blank name is shown as the generic participant but keeps the id and
            // avatar. A sender missing from the members gets the generic name alone.
            const bool named = author && !formatting::trimText(author->displayName).isEmpty();
            // Must be set before the accessible name below, which is made from it.
            row.authorName = named ? author->displayName : _texts.participant;
            if (author) {
                row.authorUserId = author->userId;
                row.authorAvatarUrl = author->avatarUrl.value_or(QString());
                row.authorAvatarRevision = _in.userId && author->userId == *_in.userId ? _in.profileAvatarRevision : 0;
            }
        }

        // The time line, and the failed mark's retry.
        row.timeText = timeText(message);
        if (row.own) {
            // Left unset on received messages, which have no delivery mark.
            row.statusMark = toWire(message.localStatus());
            // The failed mark offers a retry only when no outbox record exists for the message,
            // nothing is being selected and the page allows it.
            row.retryEnabled = !hasOutbox && !_in.selecting && message.localStatus() == LocalMessageStatus::failed &&
                               ask(_in.canRetry, message);
            // Asked by chat identity, the key MessageStatusRetries uses as well.
            row.retrying = _in.isRetrying && _in.isRetrying(row.identity);
        }

        // Separators.
        if (_in.searchOlderFirst && h == 0) row.sectionLabel = _texts.olderResult;
        if (_in.searchOlderFirst && h == 1) row.sectionLabel = _texts.recentMessages;
        row.firstSearchRow = _in.searchOlderFirst && h == 0;
        // Row 1 gets its day even when it shares it with row 0, because a new section starts
        // there.
        if (newDay || (_in.searchOlderFirst && h == 1)) row.dayLabel = dayText(message);

        // Accessibility and actions: a deleted message the user may not delete has nothing to act on.
        row.accessibleName = row.own ? _texts.ownMessage
                             : groupReceived ? _texts.messageFrom(row.authorName)
                                             : _texts.receivedMessage;
        // While selecting, no row has actions. Otherwise only a deleted message that may not be
        // deleted loses them.
        row.hasActions = !_in.selecting && !(row.deleted && !ask(_in.canDeleteMessage, message));
        if (row.hasActions) row.accessibleHint = _texts.actionsHint;

        // Attachments.
        if (local) {
            row.legacyAttachment = true;
            row.legacyAttachmentId = local->id;
            row.legacyAttachmentName = local->name;
            row.legacyAttachmentSize = local->sizeText;
            row.legacyAttachmentImage = local->image;
            // Written with the alpha first: the value 0x80FF0000 becomes "#80ff0000".
            if (local->colour) row.legacyAttachmentColor = QColor::fromRgba(*local->colour).name(QColor::HexArgb);
        } else if (!row.deleted) {
            for (const Attachment& attachment : attachments) row.attachmentIds.append(attachment.id);
        }

        // The quote of the answered message.
        if (!row.deleted && message.replyTo()) {
            const MessageReply& reply = *message.replyTo();
            row.hasReply = true;
            // The reply carries its own copy of the sender's name and the text, so the quote can
            // be shown even when the answered message is not in the list.
            row.replySenderName = reply.senderName;
            row.replyText = reply.previewText;
            const qsizetype target = replyTarget(reply);
            // With the answered message at hand the quote also gets a jump target, and a location
            // message has its stored preview replaced by a label in the interface language.
            if (target >= 0) {
                const ChatMessage& answered = _in.messages[target];
                row.replyTargetIdentity = chatMessageIdentity(answered);
                if (std::optional<QString> label = LocalizedMessagePreview::locationPreviewLabel(answered)) {
                    row.replyText = *label;
                }
            }
        }

        // The main block, the first that applies.
        const bool interactive = !_in.selecting;
        // The order decides when several apply: poll, live location, contact card, map point, then
        // text. A message that fits none keeps the default block.
        if (poll) {
            row.mainBlock = ChatMainBlock::poll;
            row.cardTitle = poll->question;
            row.cardSubtitle = _texts.votes(poll->totalVotes);
            // Voting needs a signed-in user who is still in the group, an available chat and no
            // selection in progress.
            row.pollVotable = !_in.selecting && _in.available && _in.userId.has_value() && !_in.groupRemoved &&
                              !_in.groupRemovedHandled;
        } else if (message.liveLocationExpiresAt() && !row.deleted) {
            row.mainBlock = ChatMainBlock::liveLocation;
            row.cardTitle = _texts.liveLocation;
            row.cardInteractive = interactive;
            // live locations
            row.liveMessageId = message.id();
            row.liveConversationId = message.conversationId();
            row.liveSenderId = message.senderId();
            // The live location's times are passed as UTC ISO 8601 text. The stop time is filled
            // only once sharing was stopped.
            row.liveCreatedAt = message.createdAt().toUtcIso8601();
            row.liveExpiresAt = message.liveLocationExpiresAt()->toUtcIso8601();
            if (message.liveLocationStoppedAt()) row.liveStoppedAt = message.liveLocationStoppedAt()->toUtcIso8601();
        } else if (message.contactCard() && !row.deleted) {
            row.mainBlock = ChatMainBlock::contactCard;
            row.cardTitle = message.contactCard()->name;
            row.cardInteractive = interactive;
            row.cardUnavailable = !_in.available;
        } else if (point) {
            row.mainBlock = ChatMainBlock::point;
            row.cardTitle = _texts.location;
            // The place name if the point has one, else its label.
            row.cardSubtitle = point->placeName().value_or(point->label());
            row.cardInteractive = interactive;
            row.pointContent = point->content();
            // True exactly when nobody is signed in.
            row.pointRetained = !_in.userId.has_value();
        } else if (!local && !content.isEmpty() && !message.isSticker()) {
            // A local attachment, a sticker or an empty text ends up without this block. A status
            // reply with no text therefore sets hasStatusReply but gets no quote.
            row.text = content;
            // in-chat search
            if (_in.searchMarkQuery) row.searchMarkup = inChatSearchMarkup(content, *_in.searchMarkQuery);
            if (statusReply) {
                row.mainBlock = ChatMainBlock::statusReply;
                row.cardTitle = statusReplyKindLabel(statusReply->kind);
                row.cardSubtitle = _texts.repliedToStatus(row.own, statusReplyAuthorName(_in, message));
                row.cardInteractive = interactive;
                // voice notes and status quotes
                ChatStatusQuoteInputs quote{*statusReply, row.own, statusReplyAuthorName(_in, message),
                                            _in.statusPreviewEnabled, interactive};
                // The callback receives the preview setting as the input gave it.
                if (_in.statusQuoteFor) {
                    row.statusQuote = _in.statusQuoteFor(quote);
                } else {
                    // Without the callback the quote is built from the reply alone, with its
                    // preview turned off.
                    quote.previewEnabled = false;
                    row.statusQuote = buildChatStatusQuote(quote, nullptr, std::nullopt, QDateTime());
                }
            } else {
                row.mainBlock = ChatMainBlock::text;
            }
        }

        if (!row.deleted && !message.reactions().isEmpty()) row.reactions = reactionItems(message.reactions(), _reactionUser);
        return row;
    }

    static constexpr std::int64_t kMinuteMs = 60'000;
    // 24 * 60 * 60,000 = 86,400,000 ms.
    static constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;
    // The bounds of one local day, start included and end excluded.
    struct DayBounds {
        std::int64_t startMs;
        std::int64_t endMs;
        QDate date;
    };

    const ChatRowsInput& _in;
    const RowTexts _texts;
    // The last plain day converted, or nothing after a day with a clock change.
    std::optional<DayBounds> _day;
    // Holds the loader's id even when no loader is shown, so a message can never take it.
    std::unordered_set<std::u16string_view> _rowIds{view(chatOlderLoaderRowId)};
    // Made on the first message of a kept day: a single row needs one text, not a day of them.
    std::vector<QString> _timeTexts;
    // Filled on the first reply, and never when the caller supplies its own lookup.
    std::optional<ReplyTargets> _replies;
    // The signed-in user, else the controller's. It only decides which reactions count as the
    // user's; ownership of messages goes by userId alone.
    const std::optional<QString> _reactionUser;
    const ReplyTargetOf _targetOf;
    int _renamedRows = 0;

    qsizetype replyTarget(const MessageReply& reply) {
        // The feed passes its own index here, which spares a new one for each small change.
        if (_targetOf) return _targetOf(reply);
        // Indexing the ids costs a hash of each: only a list that has a reply pays for it.
        if (!_replies) _replies.emplace(_in.messages);
        return _replies->indexOf(reply);
    }
};

// Pairs a role name with a reader that copies one field into a QVariant. The enum fields and the
// attachment count have readers of their own in the list below, which hand out an int.
template <typename T>
models::IdListModelOf<ChatMessageRow>::Role role(const char* name, T ChatMessageRow::*field) {
    return {name, [field](const ChatMessageRow& row) { return QVariant::fromValue(row.*field); }};
}

}  // namespace

std::vector<ChatMessageRow> buildChatMessageRows(const ChatRowsInput& input) { return RowBuilder(input).build(); }

// Finds the common start and the common end of the two lists. What lies between them must be a
// single message, otherwise the answer is empty and the caller has no single change to apply.
std::optional<ChatMessageChange> singleChatMessageChange(const QList<ChatMessage>& before,
                                                         const QList<ChatMessage>& after) {
    using Kind = ChatMessageChange::Kind;
    // Field by field: writing every message out to compare would cost more than the rows.
    const auto same = [](const ChatMessage& a, const ChatMessage& b) { return a.fields() == b.fields(); };
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    // Qt lists share their buffer until one is written to, so the same data pointer means the same
    // messages and no comparison is needed.
    if (before.constData() == after.constData()) {
        head = shorter;
    } else {
        while (head < shorter && same(before[head], after[head])) ++head;
    }
    // The index has no meaning for this kind.
    if (head == shorter && before.size() == after.size()) return ChatMessageChange{Kind::same, 0};
    // Bounded by shorter - head, so that no message counts for both ends. From A, A to A, A, A the
    // head is 2 and the tail 0, which gives an insertion at 2.
    qsizetype tail = 0;
    while (tail < shorter - head && same(before[before.size() - 1 - tail], after[after.size() - 1 - tail])) ++tail;
    // From A, B, C to A, X, B, C the head is 1 and the tail 2. Together they cover all 3 old
    // messages, so X was inserted at 1.
    if (after.size() == before.size() + 1 && head + tail == before.size()) return ChatMessageChange{Kind::inserted, head};
    // Here the index is a position in the old list.
    if (before.size() == after.size() + 1 && head + tail == after.size()) return ChatMessageChange{Kind::removed, head};
    // Two messages that changed places leave more than one position uncovered: A, B to B, A has
    // head 0 and tail 0, and 0 + 0 + 1 is not 2.
    if (before.size() == after.size() && head + tail + 1 == after.size()) return ChatMessageChange{Kind::replaced, head};
    return std::nullopt;
}

// Compares the plain values that shape the rows. The messages, the date labels and the lookup
// callbacks take no part, so a true result says nothing about them.
bool ChatMessageRowsFeed::sameSettings(const ChatRowsInput& a, const ChatRowsInput& b) {
    return a.loadingOlder == b.loadingOlder && a.conversation == b.conversation && a.userId == b.userId &&
           a.controllerUserId == b.controllerUserId && a.available == b.available && a.selecting == b.selecting &&
           a.selectedKeys == b.selectedKeys && a.highlightedKey == b.highlightedKey &&
           a.searchOlderFirst == b.searchOlderFirst && a.groupMembers == b.groupMembers &&
           a.profileAvatarRevision == b.profileAvatarRevision && a.savedName == b.savedName &&
           a.groupRemovedHandled == b.groupRemovedHandled && a.groupRemoved == b.groupRemoved &&
           a.voicePlayerAvailable == b.voicePlayerAvailable && a.searchMarkQuery == b.searchMarkQuery &&
           a.zone == b.zone && a.statusPreviewEnabled == b.statusPreviewEnabled && a.ownProfile == b.ownProfile;
}

void ChatMessageRowsFeed::rebuild(const ChatRowsInput& input,
                                  const std::function<void(const std::vector<ChatMessageRow>&)>& beforeShown) {
    _local = false;
    // Comes before the build, because the builder looks up reply targets in this index.
    index(input.messages);
    RowBuilder builder(input, [this](const MessageReply& reply) { return targetOf(reply); });
    std::vector<ChatMessageRow> rows = builder.build();
    // Kept for the next change, which may touch single rows only while this is zero.
    _renamedRows = builder.renamedRows();
    // The callback sees the finished rows while the model still holds the old ones.
    if (beforeShown) beforeShown(rows);
    _rows.setItems(std::move(rows));
}

void ChatMessageRowsFeed::index(const QList<ChatMessage>& messages) {
    _byId.clear();
    _repliesTo.clear();
    _byId.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // An empty reply id never names a message, whatever local copies lack one.
        const ChatMessage& message = messages[i];
        if (!message.id().isEmpty()) {
            IdPlace& place = _byId[message.id()];
            // Keeps the first position and counts the rest: an id at 3 and again at 9 ends up with
            // index 3 and count 2.
            if (place.count++ == 0) place.index = i;
        }
        countReply(message, 1);
    }
}

qsizetype ChatMessageRowsFeed::targetOf(const MessageReply& reply) const {
    const auto found = _byId.constFind(reply.messageId);
    // An empty reply id also ends here with -1, since empty ids are never indexed.
    return found == _byId.constEnd() ? -1 : found->index;
}

void ChatMessageRowsFeed::shiftIndex(qsizetype from, qsizetype by) {
    for (IdPlace& place : _byId) {
        // The start is included: with from = 3 and by = 1 a message at 3 moves to 4 and one at 2
        // stays.
        if (place.index >= from) place.index += by;
    }
}

void ChatMessageRowsFeed::countReply(const ChatMessage& message, int by) {
    if (!message.replyTo() || message.replyTo()->messageId.isEmpty()) return;
    // A missing entry starts at zero.
    int& count = _repliesTo[message.replyTo()->messageId];
    count += by;
    // Entries that reach zero are dropped, so in refresh() the mere presence of an id means that
    // some message quotes it.
    if (count <= 0) _repliesTo.remove(message.replyTo()->messageId);
}

void ChatMessageRowsFeed::inserted(const ChatRowsInput& input, qsizetype at) {
    const qsizetype loader = input.loadingOlder ? 1 : 0;
    const ChatMessage& message = input.messages[at];
    // Two messages under one server id: which one a reply finds depends on where each stands.
    if (_renamedRows > 0 || _rows.rowCount() != input.messages.size() - 1 + loader ||
        (!message.id().isEmpty() && _byId.contains(message.id()))) {
        // Changing single rows needs a model with exactly one row fewer than the new list, no
        // renamed rows and an id not seen before. In any other case everything is built again.
        rebuild(input);
        return;
    }
    // Shifted before the new id goes in, or the new message would be moved as well. With 4
    // messages and an insertion at 2, those at 2 and 3 move to 3 and 4. At the end of the list
    // there is nothing to shift.
    if (at < input.messages.size() - 1) shiftIndex(at, 1);
    if (!message.id().isEmpty()) _byId.insert(message.id(), IdPlace{at, 1});
    countReply(message, 1);
    // The row after the new one is redone too, because its day label and block start depend on the
    // message before it.
    _local = refresh(input, at, at + 1, {message.id()}, at);
    if (!_local) rebuild(input);
}

void ChatMessageRowsFeed::replaced(const ChatRowsInput& input, qsizetype at, const ChatMessage& before) {
    const qsizetype loader = input.loadingOlder ? 1 : 0;
    const ChatMessage& message = input.messages[at];
    const bool idChanged = message.id() != before.id();
    const auto repeated = [this](const QString& id) { return !id.isEmpty() && _byId.value(id).count > 1; };
    // A change of id is handled in place only when neither the old nor the new id belongs to
    // another message, since the index stores just the first position of each.
    if (_renamedRows > 0 || _rows.rowCount() != input.messages.size() + loader ||
        (idChanged && (repeated(before.id()) || (!message.id().isEmpty() && _byId.contains(message.id()))))) {
        rebuild(input);
        return;
    }
    if (idChanged) {
        // The position is unchanged, so only the id's entry moves and nothing is shifted.
        _byId.remove(before.id());
        if (!message.id().isEmpty()) _byId.insert(message.id(), IdPlace{at, 1});
    }
    // The old quote is taken out and the new one added; when both name the same message the count
    // ends where it began.
    countReply(before, -1);
    countReply(message, 1);
    QStringList quoted{message.id()};
    // Rows quoting the old id lose their target and rows quoting the new one gain it, so both are
    // looked for.
    if (idChanged) quoted.append(before.id());
    _local = refresh(input, at, at + 1, quoted);
    if (!_local) rebuild(input);
}

void ChatMessageRowsFeed::removed(const ChatRowsInput& input, qsizetype at, const ChatMessage& removed) {
    const qsizetype loader = input.loadingOlder ? 1 : 0;
    // The position refers to the old list, which the model still shows at this point.
    const int row = int(at + loader);
    // The row count is tested first, which ensures that the row exists before its identity is
    // read. The identity then confirms that it belongs to the removed message.
    if (_renamedRows > 0 || _rows.rowCount() != input.messages.size() + 1 + loader ||
        (!removed.id().isEmpty() && _byId.value(removed.id()).count > 1) ||
        _rows.items()[std::size_t(row)].identity != chatMessageIdentity(removed)) {
        rebuild(input);
        return;
    }
    // Must precede refresh(), which works with positions in the new list.
    _rows.removeItem(row);
    _byId.remove(removed.id());
    // Starts after the removed message: taking out 2 of 5 moves those at 3 and 4 to 2 and 3.
    if (at < input.messages.size()) shiftIndex(at + 1, -1);
    countReply(removed, -1);
    // Redoes the message that moved up, as it now follows another one. If the last message was
    // removed, the range is empty.
    _local = refresh(input, at, at, {removed.id()});
    if (!_local) rebuild(input);
}

// Redoes the rows from first to last, then those elsewhere that quote one of the given ids. The
// index must already match the new list. False means that the model refused a row, and the callers
// then rebuild.
bool ChatMessageRowsFeed::refresh(const ChatRowsInput& input, qsizetype first, qsizetype last,
                                  const QStringList& quoted, qsizetype insertedAt) {
    const qsizetype loader = input.loadingOlder ? 1 : 0;
    const qsizetype count = input.messages.size();
    // An older search result leads the list with its own separators on the first two rows.
    if (input.searchOlderFirst && first <= 2) {
        // Reaches row 2 because an insertion at the top pushes the former row 1 there, where it
        // must lose its section label.
        first = 0;
        last = std::max<qsizetype>(last, 2);
    }
    // Cut to the list's end, which lets callers pass at + 1 for the last message.
    last = std::min(last, count - 1);
    RowBuilder builder(input, [this](const MessageReply& reply) { return targetOf(reply); });
    // The order must be ascending: rows below the insertion have the same position before and
    // after it, and rows above it fit only once the new row is in.
    for (qsizetype h = first; h <= last; ++h) {
        ChatMessageRow row = builder.rowAt(h);
        const bool applied = h == insertedAt ? _rows.insertItem(int(h + loader), std::move(row))
                                             : _rows.replaceItem(int(h + loader), std::move(row));
        // Some rows may have changed by now, so the callers cannot leave the model as it is.
        if (!applied) return false;
    }
    // The rows quoting a message show whether it is there and what it is: only a list that has
    // such a quote looks for it.
    QSet<QString> ids;
    for (const QString& id : quoted) {
        if (!id.isEmpty() && _repliesTo.contains(id)) ids.insert(id);
    }
    if (ids.isEmpty()) return true;
    for (qsizetype h = 0; h < count; ++h) {
        const std::optional<MessageReply>& reply = input.messages[h].replyTo();
        // Rows inside the range were already redone above with the current index.
        if ((h >= first && h <= last) || !reply || !ids.contains(reply->messageId)) continue;
        if (!_rows.replaceItem(int(h + loader), builder.rowAt(h))) return false;
    }
    return true;
}

QString chatAttachmentSizeText(std::int64_t bytes, bool english) {
    // An unknown or zero size has no text at all, not "0 B".
    if (bytes <= 0) return {};
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    // Whole kilobytes, with halves rounded up: 1,536 bytes are 1.5 and give "2 KB".
    if (bytes < 1024 * 1024) return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
    const bool giga = bytes >= 1024LL * 1024 * 1024;
    const double value = double(bytes) / (giga ? 1024.0 * 1024 * 1024 : 1024.0 * 1024);
    // One decimal, so 1,572,864 bytes give "1.5 MB" in English and "1,5 MB" otherwise.
    QString number = QString::number(value, 'f', 1);
    if (!english) number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + (giga ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}

std::unique_ptr<ChatMessageRows> makeChatMessageRows(QObject* parent) {
    std::vector<ChatMessageRows::Role> roles{
        role("rowId", &ChatMessageRow::rowId),
        {"rowKind", [](const ChatMessageRow& r) { return QVariant(int(r.rowKind)); }},
        role("identity", &ChatMessageRow::identity),
        role("searchIdentity", &ChatMessageRow::searchIdentity),
        role("own", &ChatMessageRow::own),
        role("deleted", &ChatMessageRow::deleted),
        role("edited", &ChatMessageRow::edited),
        role("forwarded", &ChatMessageRow::forwarded),
        role("starred", &ChatMessageRow::starred),
        role("pinned", &ChatMessageRow::pinned),
        role("selected", &ChatMessageRow::selected),
        role("highlighted", &ChatMessageRow::highlighted),
        role("selecting", &ChatMessageRow::selecting),
        role("sectionLabel", &ChatMessageRow::sectionLabel),
        role("dayLabel", &ChatMessageRow::dayLabel),
        role("blockStart", &ChatMessageRow::blockStart),
        role("continuation", &ChatMessageRow::continuation),
        role("authorName", &ChatMessageRow::authorName),
        role("authorUserId", &ChatMessageRow::authorUserId),
        role("authorAvatarUrl", &ChatMessageRow::authorAvatarUrl),
        role("authorAvatarRevision", &ChatMessageRow::authorAvatarRevision),
        role("accessibleName", &ChatMessageRow::accessibleName),
        role("accessibleHint", &ChatMessageRow::accessibleHint),
        role("hasActions", &ChatMessageRow::hasActions),
        role("timeText", &ChatMessageRow::timeText),
        role("statusMark", &ChatMessageRow::statusMark),
        role("retryEnabled", &ChatMessageRow::retryEnabled),
        role("retrying", &ChatMessageRow::retrying),
        {"mainBlock", [](const ChatMessageRow& r) { return QVariant(int(r.mainBlock)); }},
        role("text", &ChatMessageRow::text),
        role("cardTitle", &ChatMessageRow::cardTitle),
        role("cardSubtitle", &ChatMessageRow::cardSubtitle),
        role("pollVotable", &ChatMessageRow::pollVotable),
        role("cardInteractive", &ChatMessageRow::cardInteractive),
        role("cardUnavailable", &ChatMessageRow::cardUnavailable),
        role("pointContent", &ChatMessageRow::pointContent),
        role("pointRetained", &ChatMessageRow::pointRetained),
        role("hasReply", &ChatMessageRow::hasReply),
        role("replySenderName", &ChatMessageRow::replySenderName),
        role("replyText", &ChatMessageRow::replyText),
        role("replyTargetIdentity", &ChatMessageRow::replyTargetIdentity),
        {"attachmentCount", [](const ChatMessageRow& r) { return QVariant(r.attachmentCount()); }},
        role("attachmentIds", &ChatMessageRow::attachmentIds),
        role("legacyAttachment", &ChatMessageRow::legacyAttachment),
        role("legacyAttachmentId", &ChatMessageRow::legacyAttachmentId),
        role("legacyAttachmentName", &ChatMessageRow::legacyAttachmentName),
        role("legacyAttachmentSize", &ChatMessageRow::legacyAttachmentSize),
        role("legacyAttachmentImage", &ChatMessageRow::legacyAttachmentImage),
        role("legacyAttachmentColor", &ChatMessageRow::legacyAttachmentColor),
        role("reactions", &ChatMessageRow::reactions),
        role("outboxState", &ChatMessageRow::outboxState),
        role("compactVoice", &ChatMessageRow::compactVoice),
        role("emphasis", &ChatMessageRow::emphasis),
        role("hasStatusReply", &ChatMessageRow::hasStatusReply),
        role("firstSearchRow", &ChatMessageRow::firstSearchRow),
        role("searchMarkup", &ChatMessageRow::searchMarkup),  // in-chat search
        // voice notes and status quotes
        role("statusQuote", &ChatMessageRow::statusQuote),
        role("voiceAttachmentId", &ChatMessageRow::voiceAttachmentId),
        role("voiceDurationMs", &ChatMessageRow::voiceDurationMs),
        role("voicePlayable", &ChatMessageRow::voicePlayable),
        role("voiceSenderKey", &ChatMessageRow::voiceSenderKey),
        role("voiceSurface", &ChatMessageRow::voiceSurface),
        role("voiceSenderName", &ChatMessageRow::voiceSenderName),
        role("voiceSenderAvatarUrl", &ChatMessageRow::voiceSenderAvatarUrl),
        role("voiceSenderRevision", &ChatMessageRow::voiceSenderRevision),
        role("pendingVoiceBatchId", &ChatMessageRow::pendingVoiceBatchId),
        role("pendingVoiceFailed", &ChatMessageRow::pendingVoiceFailed),
        role("pendingVoiceDiscardEnabled", &ChatMessageRow::pendingVoiceDiscardEnabled),
        // voice transcripts
        role("transcriptMessageId", &ChatMessageRow::transcriptMessageId),
        role("transcriptAttachmentIds", &ChatMessageRow::transcriptAttachmentIds),
        // live locations
        role("liveMessageId", &ChatMessageRow::liveMessageId),
        role("liveConversationId", &ChatMessageRow::liveConversationId),
        role("liveSenderId", &ChatMessageRow::liveSenderId),
        role("liveCreatedAt", &ChatMessageRow::liveCreatedAt),
        role("liveExpiresAt", &ChatMessageRow::liveExpiresAt),
        role("liveStoppedAt", &ChatMessageRow::liveStoppedAt),
    };
    // The model tells rows apart by rowId, which is why build() has to make it unique.
    return std::make_unique<ChatMessageRows>([](const ChatMessageRow& row) { return row.rowId; }, std::move(roles),
                                             parent);
}

}  // namespace trivalo::conversations
