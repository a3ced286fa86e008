/*
 * Answers the scroller's older-page questions from whichever messages controller the given
 * function returns at that call; a null one reads as nothing loading and nothing more.
 */
#include "features/conversations/presentation/chat/scroll/chat_message_scroller_sources.h"

#include "features/conversations/application/messages_controller.h"

#include <QPointer>

#include <utility>

namespace trivalo::conversations {

namespace {

QCoro::Task<void> olderOf(QPointer<MessagesController> controller) {
    if (!controller) co_return;
    co_await controller->older();
}

}  // namespace

void bindOlderPages(ChatMessageScroller::Sources& sources, std::function<MessagesController*()> controller) {
    // olderOf is the coroutine, not this lambda, so the task holds its own QPointer and does not
    // need the captures.
    sources.loadOlder = [controller] { return olderOf(QPointer(controller())); };
    sources.isLoadingOlder = [controller] {
        const MessagesController* bound = controller();
        return bound && bound->isLoadingOlder();
    };
    sources.hasMoreOlder = [controller = std::move(controller)] {
        const MessagesController* bound = controller();
        return bound && bound->hasMore();
    };
}

}  // namespace trivalo::conversations
