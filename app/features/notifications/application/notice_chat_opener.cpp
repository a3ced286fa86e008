#include "features/notifications/application/notice_chat_opener.h"

namespace trivalo::notifications {

NoticeChatOpenerFunction NoticeChatOpenerSlot::function() const {
    return _opener;
}

// Placeholder until the opener lands.
QCoro::Task<std::optional<conversations::Conversation>> authorizedNoticeConversation(NoticeSession, ChatNotice,
                                                                                     std::function<bool()>) {
    co_return std::nullopt;
}

const state::Provider<std::shared_ptr<NoticeChatOpenerSlot>> notificationChatOpenerProvider{
    [](state::Ref&) -> std::shared_ptr<NoticeChatOpenerSlot> { return std::make_shared<NoticeChatOpenerSlot>(); },
    {.name = QStringLiteral("notificationChatOpener")}};

}  // namespace trivalo::notifications
