#include "features/notifications/application/notice_chat_opener.h"

#include "features/conversations/data/history_sync/history_sync_projection.h"
#include "features/conversations/data/history_sync/history_sync_repository.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"

namespace trivalo::notifications {
namespace {

QCoro::Task<void> nothingToOpen() { co_return; }

}  // namespace

bool noticeCheckHolds(const std::function<bool()>& isCurrent) {
    try {
        return isCurrent && isCurrent();
    } catch (...) {
        return false;
    }
}

NoticeChatOpenerSlot::NoticeChatOpenerSlot() : _opener(std::make_shared<NoticeChatOpenerFunction>()) {}

void NoticeChatOpenerSlot::set(NoticeChatOpenerFunction opener) { *_opener = std::move(opener); }

void NoticeChatOpenerSlot::clear() { *_opener = {}; }

bool NoticeChatOpenerSlot::isSet() const { return static_cast<bool>(*_opener); }

NoticeChatOpenerFunction NoticeChatOpenerSlot::function() const {
    // Callers may keep the function from before the screens set theirs, or after they took it
    // out: it looks the opener up at each call.
    return [opener = _opener](NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent) {
        if (!*opener) return nothingToOpen();
        return (*opener)(std::move(session), std::move(notice), std::move(isCurrent));
    };
}

QCoro::Task<std::optional<conversations::Conversation>>
authorizedNoticeConversation(NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent) {
    // A notice for another account must not reach the server under this one's credentials.
    if (!noticeCheckHolds(isCurrent) || notice.recipientId != session.accountId) co_return std::nullopt;
    const std::shared_ptr<network::ApiClient> client = session.devices ? session.devices->client() : nullptr;
    if (!client) co_return std::nullopt;

    conversations::HistorySyncRepository reader(*client, session.accountId, isCurrent);
    std::optional<conversations::HistorySyncProjection> projection;
    try {
        projection = co_await reader.projection(notice.conversationId, 1, std::nullopt, std::nullopt);
    } catch (const conversations::HistorySyncRepositoryException& failure) {
        // The reader refuses once the caller's check fails: that is the caller's own stop, not a
        // failure to report.
        if (failure.code() == conversations::history_sync_repository_codes::sessionChanged && !noticeCheckHolds(isCurrent)) {
            co_return std::nullopt;
        }
        throw;
    }
    if (!noticeCheckHolds(isCurrent) || !projection->isAvailable() || !projection->conversation) co_return std::nullopt;
    if (projection->visibility && projection->visibility->removedAt()) co_return std::nullopt;
    co_return projection->conversation;
}

const state::Provider<std::shared_ptr<NoticeChatOpenerSlot>> notificationChatOpenerProvider{
    [](state::Ref&) -> std::shared_ptr<NoticeChatOpenerSlot> { return std::make_shared<NoticeChatOpenerSlot>(); },
    {.name = QStringLiteral("notificationChatOpener")}};

}  // namespace trivalo::notifications
