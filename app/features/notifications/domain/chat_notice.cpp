/*
 * Turns the loosely typed value the host hands over into a ChatNotice, or into nothing when its
 * shape, type or ids do not fit.
 */
#include "features/notifications/domain/chat_notice.h"

#include <QRegularExpression>

namespace trivalo::notifications {

bool isNoticeId(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{24}$"));
    return pattern.match(value).hasMatch();
}

std::optional<ChatNotice> ChatNotice::parse(const platform::EncodableValue& value) {
    const auto* map = value.getIf<platform::EncodableMap>();
    // With four entries in all and four different keys required below, an extra key cannot slip
    // through: it would mean one of the required ones is missing.
    if (map == nullptr || map->size() != 4) {
        return std::nullopt;
    }
    const auto text = [map](const char* key) -> std::optional<QString> {
        const platform::EncodableValue* found = map->find(platform::EncodableValue(key));
        if (found == nullptr) {
            return std::nullopt;
        }
        const auto* string = found->getIf<QString>();
        return string ? std::optional<QString>(*string) : std::nullopt;
    };
    const std::optional<QString> type = text("type");
    const std::optional<QString> recipient = text("recipientId");
    const std::optional<QString> conversation = text("conversationId");
    const std::optional<QString> message = text("messageId");
    // A missing type needs no test of its own, because an empty optional compares unequal to the
    // text. The ids are tested for presence first, as they are dereferenced right after.
    if (type != QStringLiteral("chat.message") || !recipient || !conversation || !message ||
        !isNoticeId(*recipient) || !isNoticeId(*conversation) || !isNoticeId(*message)) {
        return std::nullopt;
    }
    return ChatNotice{*recipient, *conversation, *message};
}

}  // namespace trivalo::notifications
