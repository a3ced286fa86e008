#pragma once

#include "base/instant.h"
#include "base/json_reading.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/domain/message_contact_card.h"
#include "features/conversations/domain/message_poll.h"
#include "features/conversations/domain/message_reaction.h"
#include "features/conversations/domain/message_reply.h"
#include "features/conversations/domain/message_status_reply.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// The local delivery state of a message; the wire form is the member name.
enum class LocalMessageStatus { pending, sent, delivered, read, failed };

QString toWire(LocalMessageStatus status);
std::optional<LocalMessageStatus> localMessageStatusFromWire(const QString& wire);

// What the deletion dialog asks for. Never stored or sent.
enum class MessageDeletionScope { forMe, forEveryone };

// Fixed contents: data compared exactly, translated only where the screens show them.
namespace message_texts {
inline const QString liveLocation = QStringLiteral("Localização em tempo real");
inline const QString sticker = QStringLiteral("Figurinha");
inline const QString location = QStringLiteral("Localização");
inline const QString emptyReplyPreview = QStringLiteral("Mensagem");
}  // namespace message_texts

// One message of a conversation. Immutable: every construction (the reader and copyWith included)
// applies the same rules, so a tombstone never carries a poll, a status reply, a contact card or a
// live location. Messages have no value equality; share one through a pointer where identity
// matters. Their fields compare, so a list read again can tell what changed without writing it.
class ChatMessage {
public:
    struct Fields {
        QString id;
        QString clientId;
        QString conversationId;
        QString senderId;
        QString content;
        // The message's own times are kept as read: UTC when the text carried a zone, local otherwise.
        formatting::Instant createdAt;
        QStringList deliveredTo;
        QStringList readBy;
        QList<MessageReaction> reactions;
        QList<Attachment> attachments;
        std::optional<MessageReply> replyTo;
        std::optional<MessageStatusReply> statusReply;
        std::optional<MessagePoll> poll;
        std::optional<MessageContactCard> contactCard;
        std::optional<formatting::Instant> liveLocationExpiresAt;
        std::optional<formatting::Instant> liveLocationStoppedAt;
        std::optional<MessageForwardReference> forwardedFrom;
        std::optional<formatting::Instant> editedAt;
        std::optional<formatting::Instant> deletedAt;
        std::optional<formatting::Instant> hiddenForMeAt;
        std::int64_t retryCount = 0;
        LocalMessageStatus localStatus = LocalMessageStatus::sent;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // What copyWith may replace; a value left empty keeps the old one (so a copy cannot clear a field).
    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<QString> content = std::nullopt;
        std::optional<QStringList> deliveredTo = std::nullopt;
        std::optional<QStringList> readBy = std::nullopt;
        std::optional<QList<MessageReaction>> reactions = std::nullopt;
        std::optional<QList<Attachment>> attachments = std::nullopt;
        std::optional<MessageReply> replyTo = std::nullopt;
        std::optional<MessageStatusReply> statusReply = std::nullopt;
        std::optional<MessagePoll> poll = std::nullopt;
        std::optional<MessageContactCard> contactCard = std::nullopt;
        std::optional<formatting::Instant> liveLocationExpiresAt = std::nullopt;
        std::optional<formatting::Instant> liveLocationStoppedAt = std::nullopt;
        std::optional<formatting::Instant> editedAt = std::nullopt;
        std::optional<formatting::Instant> deletedAt = std::nullopt;
        std::optional<LocalMessageStatus> localStatus = std::nullopt;
    };

    explicit ChatMessage(Fields fields);

    // The strict reader. Throws formatting::FormatException with the rule's text, or
    // formatting::JsonTypeError for a value that is not an object or a retryCount of the wrong type.
    static ChatMessage fromJson(const formatting::Json& json);
    // Also the stored form of the outbox and the local history: reading it back gives the same bytes.
    formatting::Json toJson() const;

    ChatMessage copyWith(const Changes& changes) const;

    const Fields& fields() const noexcept { return _f; }
    const QString& id() const noexcept { return _f.id; }
    const QString& clientId() const noexcept { return _f.clientId; }
    const QString& conversationId() const noexcept { return _f.conversationId; }
    const QString& senderId() const noexcept { return _f.senderId; }
    const QString& content() const noexcept { return _f.content; }
    const formatting::Instant& createdAt() const noexcept { return _f.createdAt; }
    const QStringList& deliveredTo() const noexcept { return _f.deliveredTo; }
    const QStringList& readBy() const noexcept { return _f.readBy; }
    const QList<MessageReaction>& reactions() const noexcept { return _f.reactions; }
    const QList<Attachment>& attachments() const noexcept { return _f.attachments; }
    const std::optional<MessageReply>& replyTo() const noexcept { return _f.replyTo; }
    const std::optional<MessageStatusReply>& statusReply() const noexcept { return _f.statusReply; }
    const std::optional<MessagePoll>& poll() const noexcept { return _f.poll; }
    const std::optional<MessageContactCard>& contactCard() const noexcept { return _f.contactCard; }
    const std::optional<formatting::Instant>& liveLocationExpiresAt() const noexcept { return _f.liveLocationExpiresAt; }
    const std::optional<formatting::Instant>& liveLocationStoppedAt() const noexcept { return _f.liveLocationStoppedAt; }
    const std::optional<MessageForwardReference>& forwardedFrom() const noexcept { return _f.forwardedFrom; }
    const std::optional<formatting::Instant>& editedAt() const noexcept { return _f.editedAt; }
    const std::optional<formatting::Instant>& deletedAt() const noexcept { return _f.deletedAt; }
    const std::optional<formatting::Instant>& hiddenForMeAt() const noexcept { return _f.hiddenForMeAt; }
    std::int64_t retryCount() const noexcept { return _f.retryCount; }
    LocalMessageStatus localStatus() const noexcept { return _f.localStatus; }

    bool isTombstone() const noexcept { return _f.deletedAt.has_value() || _f.hiddenForMeAt.has_value(); }
    // Drawn as a sticker: "Figurinha" with exactly one sticker file, not deleted.
    bool isSticker() const;
    // The given text (or the content) read as a map point, for a plain text message only.
    std::optional<ChatMapPoint> mapPoint(const std::optional<QString>& text = std::nullopt) const;
    // "Localização" for a map point, otherwise the content.
    QString displayPreview() const;

private:
    Fields _f;
};

// One page of a conversation's messages.
struct MessagePage {
    QList<ChatMessage> items;
    std::optional<QString> nextCursor;
    bool hasMore = false;
};

// The text a reply reference quotes: white-space runs collapsed to one space, trimmed, "Mensagem"
// when nothing is left, cut to `maxLength` code units without an ellipsis.
QString messageReplyPreview(const QString& text, qsizetype maxLength = 120);

}  // namespace trivalo::conversations
