#pragma once

#include "core/models/id_list_model.h"
#include "features/conversations/application/local_message_overrides.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"
// voice notes and status quotes
#include "features/conversations/presentation/chat/status_quote/chat_status_quote.h"
#include "features/conversations/presentation/chat/voice/chat_voice_sender.h"
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace trivalo::formatting {
class ChatDateLabels;
}

namespace trivalo::conversations {

// What a row is; the delegate draws one of these.
enum class ChatRowKind { loader = 0, message = 1, pendingVoiceNote = 2 };

// The one block of content a bubble shows under its attachments and quote, the first that applies.
enum class ChatMainBlock { none = 0, text = 1, poll = 2, liveLocation = 3, contactCard = 4, point = 5, statusReply = 6 };

// A file known only on this device, as a bubble names it.
struct ChatLocalAttachment {
    QString name;
    QString sizeText;  // "" when unknown
    QString id;
    bool image = false;
    // The box colour of an image (32-bit ARGB); none: the theme's.
    std::optional<quint32> colour;
};

// One row of the open chat's message list, with everything its delegate draws already decided
// and its texts already in the interface language.
struct ChatMessageRow {
    QString rowId;
    ChatRowKind rowKind = ChatRowKind::message;
    QString identity;
    QString searchIdentity;
    bool own = false;
    bool deleted = false;
    bool edited = false;
    bool forwarded = false;
    bool starred = false;
    bool pinned = false;
    bool selected = false;
    bool highlighted = false;
    bool selecting = false;
    QString sectionLabel;
    QString dayLabel;
    bool blockStart = false;
    bool continuation = false;
    QString authorName;
    QString authorUserId;
    QString authorAvatarUrl;
    int authorAvatarRevision = 0;
    QString accessibleName;
    QString accessibleHint;
    bool hasActions = false;
    QString timeText;
    QString statusMark;
    bool retryEnabled = false;
    bool retrying = false;
    ChatMainBlock mainBlock = ChatMainBlock::none;
    QString text;
    QString cardTitle;
    QString cardSubtitle;
    // The poll can take a vote from here; cards react to taps (never while selecting); a contact
    // card is drawn as unavailable while the direct connection is not.
    bool pollVotable = false;
    bool cardInteractive = false;
    bool cardUnavailable = false;
    // A point message: its point as message text, and whether the chat shows it without a usable
    // session (the card then loads nothing and offers no lookup).
    QString pointContent;
    bool pointRetained = false;
    bool hasReply = false;
    QString replySenderName;
    QString replyText;
    QString replyTargetIdentity;
    // The server's files of the message, drawn by the page's tiles (see ChatAttachmentTiles).
    QStringList attachmentIds;
    // A file of the local mode instead: its id, name, size text, whether it is an image, and its
    // box colour as "#aarrggbb" ("" for the theme's).
    bool legacyAttachment = false;
    QString legacyAttachmentId;
    QString legacyAttachmentName;
    QString legacyAttachmentSize;
    bool legacyAttachmentImage = false;
    QString legacyAttachmentColor;
    // {emoji, count, mine} per reaction, in the message's order.
    QVariantList reactions;
    QString outboxState;
    bool compactVoice = false;
    bool emphasis = false;
    bool hasStatusReply = false;
    // The first message row while an older search result leads the list: the row a jump to that
    // result lands on.
    bool firstSearchRow = false;
    // in-chat search: the text as rich text with the search's matches marked, "" when nothing is.
    QString searchMarkup;
    // voice notes and status quotes
    // The quote of a status reply's text (`present` only then).
    ChatStatusQuote statusQuote;
    // A single voice note: its attachment id ("voice-outbox:" + batch id while queued) and length;
    // `voicePlayable` when the bubble carries the inline player.
    QString voiceAttachmentId;
    int voiceDurationMs = 0;
    bool voicePlayable = false;
    QString voiceSenderKey;
    // The note is the whole message (no text, quote or card) and plays here: it takes the voice
    // bubble, by its sender's avatar, in place of the ordinary one.
    bool voiceSurface = false;
    QString voiceSenderName;
    QString voiceSenderAvatarUrl;
    int voiceSenderRevision = 0;
    // A queued note: its upload batch (for its retry and discard), whether its upload failed (the
    // retry is offered then) and whether it can still be discarded.
    QString pendingVoiceBatchId;
    bool pendingVoiceFailed = false;
    bool pendingVoiceDiscardEnabled = false;
    // voice transcripts: the server id of a received message, and its voice notes (status
    // attached) that show a transcript; nothing for own, deleted or hidden messages.
    QString transcriptMessageId;
    QStringList transcriptAttachmentIds;
    // live locations: the message a live card reads (ids, and its creation, expiry and stop times
    // as ISO-8601 texts, "" for none); empty for every other row.
    QString liveMessageId;
    QString liveConversationId;
    QString liveSenderId;
    QString liveCreatedAt;
    QString liveExpiresAt;
    QString liveStoppedAt;

    int attachmentCount() const { return int(attachmentIds.size()) + (legacyAttachment ? 1 : 0); }

    friend bool operator==(const ChatMessageRow&, const ChatMessageRow&) = default;
};

// Everything one build of the message list depends on. Lookups left empty answer "no". A value
// added here belongs in ChatMessageRowsFeed::sameSettings too: the feed would otherwise keep the
// rows it did not touch as they were built for the old value.
struct ChatRowsInput {
    // The presented messages, oldest first.
    QList<ChatMessage> messages;
    // The controller is loading older messages: a loader row leads the list.
    bool loadingOlder = false;
    // The conversation as the page displays it (group or direct, members, title).
    Conversation conversation;
    std::optional<QString> userId;
    // The controller's idea of the user, for reactions when the session has none.
    std::optional<QString> controllerUserId;
    bool available = true;
    bool selecting = false;
    QSet<QString> selectedKeys;
    std::optional<QString> highlightedKey;
    // The in-chat search shows an older result at the top of the list.
    bool searchOlderFirst = false;
    QHash<QString, GroupMember> groupMembers;
    int profileAvatarRevision = 0;
    // The user's private name for the other person of a direct chat.
    std::optional<QString> savedName;
    bool groupRemovedHandled = false;
    bool groupRemoved = false;
    // Received voice notes can be played here: playback is supported and the session is the one
    // the page was opened for.
    bool voicePlayerAvailable = false;
    // in-chat search: the query every shown text marks; none while the search shows nothing.
    std::optional<QString> searchMarkQuery;

    // Time and day texts, and the zone whose days the separators follow.
    const formatting::ChatDateLabels* dateLabels = nullptr;
    QTimeZone zone = QTimeZone::systemTimeZone();

    std::function<bool(const ChatMessage&)> isPinned;
    std::function<bool(const ChatMessage&)> isStarred;
    std::function<std::optional<ChatLocalAttachment>(const ChatMessage&)> localAttachmentFor;
    std::function<std::optional<LocalMessageOverride>(const ChatMessage&)> overrideFor;
    // The wire name of the outbox record behind the message ("queued", "dispatched", …).
    std::function<std::optional<QString>(const ChatMessage&)> outboxStateFor;
    std::function<bool(const QString& identity)> isRetrying;
    // Whether the controller would really send a failed message again: offering a retry that does
    // nothing would tell the user it was tried.
    std::function<bool(const ChatMessage&)> canRetry;
    std::function<bool(const ChatMessage&)> canDeleteMessage;
    // A queued voice note of the upload queue rather than a message of the conversation.
    std::function<bool(const ChatMessage&)> isPendingVoiceNote;
    // The upload behind a queued note, by batch id. A note whose batch this does not know is shown
    // as still uploading, without a time of its own.
    std::function<std::optional<ChatVoiceUploadBatch>(const QString& batchId)> pendingVoiceBatch;
    // voice notes and status quotes
    // The live story lookup of status quotes may run (the page's session is the signed-in one).
    bool statusPreviewEnabled = false;
    // The quote of a status reply; none: the quote without the stories (its kind only).
    std::function<ChatStatusQuote(const ChatStatusQuoteInputs&)> statusQuoteFor;
    // The signed-in profile, for the avatar beside the user's own voice notes.
    std::optional<ChatVoiceSenderProfile> ownProfile;
};

inline const QString chatOlderLoaderRowId = QStringLiteral("older-loader");

// The rows of one build: a loader row while older messages load, then one row per message.
// Linear in the number of messages.
std::vector<ChatMessageRow> buildChatMessageRows(const ChatRowsInput& input);

// "512 B", "320 KB", "1,2 MB" ("1.2 MB" in English); "" for no size.
QString chatAttachmentSizeText(std::int64_t bytes, bool english);

// The message list's model: one item per row, keyed by rowId, with one role per field of the row
// (the names are the fields'). A new build is applied as row changes, never as a reset.
using ChatMessageRows = models::IdListModelOf<ChatMessageRow>;
std::unique_ptr<ChatMessageRows> makeChatMessageRows(QObject* parent = nullptr);

// How one list of messages became another when a single message made the difference.
struct ChatMessageChange {
    enum class Kind { same, inserted, replaced, removed };
    Kind kind = Kind::same;
    // inserted, replaced: where the message stands in the new list; removed: where it stood.
    qsizetype index = 0;
};
// None when more than one message differs.
std::optional<ChatMessageChange> singleChatMessageChange(const QList<ChatMessage>& before,
                                                         const QList<ChatMessage>& after);

// Keeps a message list's model current at the cost of what changed. One message that arrives,
// changes or leaves is one row change (an insertion, a dataChanged or a removal), plus a
// dataChanged for each row whose look follows from it: the next message's day separator and
// author block, the rows around an older search result, and the rows quoting it. A new message
// in a long chat then costs the same as in a short one; building every row again for it cost
// tens of milliseconds at ten thousand.
//
// Each call after rebuild() must describe the input of the call before it with just that one
// message changed; anything else (a new selection, the loader, other marks) is a rebuild. The
// rows are always those a rebuild of the same input makes: where one change cannot be applied
// alone (two messages under one id, rows that had to take another id), the feed rebuilds.
class ChatMessageRowsFeed {
public:
    explicit ChatMessageRowsFeed(ChatMessageRows& rows) : _rows(rows) {}

    // Every row of `input`, applied as row changes (see IdListModel); `beforeShown` sees them first.
    void rebuild(const ChatRowsInput& input,
                 const std::function<void(const std::vector<ChatMessageRow>&)>& beforeShown = {});
    // The message at `index` of input.messages is new.
    void inserted(const ChatRowsInput& input, qsizetype index);
    // The message at `index` was `before` until now.
    void replaced(const ChatRowsInput& input, qsizetype index, const ChatMessage& before);
    // `removed` stood at `index` and has left.
    void removed(const ChatRowsInput& input, qsizetype index, const ChatMessage& removed);

    // Whether the last change was applied alone (false after a rebuild).
    bool lastChangeWasLocal() const { return _local; }

    // Whether two inputs build the same rows for the same messages, as far as their values tell:
    // the lookups and the date labels (today's day, the language) are the caller's to vouch for.
    static bool sameSettings(const ChatRowsInput& a, const ChatRowsInput& b);

private:
    struct IdPlace {
        qsizetype index = 0;
        int count = 0;
    };

    void index(const QList<ChatMessage>& messages);
    qsizetype targetOf(const MessageReply& reply) const;
    void shiftIndex(qsizetype from, qsizetype by);
    void countReply(const ChatMessage& message, int by);
    // Builds the rows of messages [first, last] again (clamped to the list; also the rows an older
    // search result leads when the change is among them) and the rows quoting any of `quoted`,
    // applying each; `insertedAt` is a message whose row comes in rather than changes.
    bool refresh(const ChatRowsInput& input, qsizetype first, qsizetype last, const QStringList& quoted,
                 qsizetype insertedAt = -1);

    ChatMessageRows& _rows;
    // The first message with each server id, and how many have it.
    QHash<QString, IdPlace> _byId;
    // How many messages answer each server id.
    QHash<QString, int> _repliesTo;
    int _renamedRows = 0;
    bool _local = false;
};

}  // namespace trivalo::conversations
