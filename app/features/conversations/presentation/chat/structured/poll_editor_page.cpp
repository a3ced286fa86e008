/*
 * Builds the poll editor's model and its route, pushes them together and suspends until the page
 * has left. The model's close and leave callbacks hold the same route object as this coroutine, so
 * each can ask the navigator whether that route is still the current one before it pops.
 */
#include "features/conversations/presentation/chat/structured/poll_editor_page.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace trivalo::conversations {

QCoro::Task<void> openPollEditorPage(navigation::Navigator& navigator, PollEditorSubmit submit) {
    QPointer<navigation::Navigator> host(&navigator);
    // Created empty because the callbacks capture it before the model exists, while the real route
    // needs the model's pointer. The assignment further down fills the object they already hold.
    auto route = std::make_shared<navigation::Route>();
    PollEditorModel::Host editor;
    editor.submit = std::move(submit);
    // Closes only the editor's own route: a page pushed over it meanwhile is left alone.
    editor.close = [host, route] {
        if (host && host->isCurrent(*route)) host->pop();
    };
    editor.leave = [host, route] {
        if (host && host->isCurrent(*route)) host->maybePop();
    };
    const std::shared_ptr<PollEditorModel> model =
        navigation::sharePageModel(std::make_unique<PollEditorModel>(std::move(editor)));
    *route = navigation::Route(QStringLiteral("poll-editor"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPollEditorPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    const QPointer<PollEditorModel> page(model.get());
    try {
        auto leaving = navigator.push(*route, model);
        // A model that is already gone does not block the pop.
        navigator.setPopGuard(*route, [page] { return !page || page->canLeave(); });
        co_await leaving;
    } catch (...) {
        // A push the navigator refused shows nothing: nothing was sent.
    }
}

}  // namespace trivalo::conversations
