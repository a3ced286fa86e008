/*
 * Turns the info page's answer into a string and back, so it can travel as a QVariant, and builds
 * that page's route name. Both directions spell the strings out separately, so a changed string
 * must be changed in both or the answer reads as none.
 */
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"

namespace trivalo::conversations {

QString toWire(DirectConversationInfoResult result) {
    switch (result) {
    case DirectConversationInfoResult::removed: return QStringLiteral("removed");
    case DirectConversationInfoResult::search: return QStringLiteral("search");
    }
    return {};
}

std::optional<DirectConversationInfoResult> directConversationInfoResultFrom(const QVariant& value) {
    // The type is checked first because toString would also turn a number or a bool into text.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString();
    if (text == QStringLiteral("removed")) return DirectConversationInfoResult::removed;
    if (text == QStringLiteral("search")) return DirectConversationInfoResult::search;
    return std::nullopt;
}

QString directConversationInfoRouteName(const QString& conversationId) {
    return QStringLiteral("/conversations/") + conversationId + QStringLiteral("/info");
}

}  // namespace trivalo::conversations
