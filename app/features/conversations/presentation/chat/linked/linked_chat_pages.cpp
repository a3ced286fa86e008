/*
 * Opens a chat page for a contact link and wraps it in the screen interface that the contacts
 * feature works with. LinkedChatPages::open fills in the page's parameters and host callbacks, has
 * the page made, and hands it to a LinkedChatPage. That wrapper then owns the page, passes contact
 * changes on to it and disposes of it at the end.
 */
#include "features/conversations/presentation/chat/linked/linked_chat_pages.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"

namespace trivalo::conversations {
namespace {

class LinkedChatPage final : public contacts::LinkedChatScreen {
public:
    // Ownership moves from the unique_ptr to this wrapper, whose destructor does the deleting. The
    // QPointer turns null if the page is destroyed elsewhere first, which is why it is tested
    // before use.
    explicit LinkedChatPage(std::unique_ptr<ChatPageModel> page) : _page(page.release()) {}
    ~LinkedChatPage() override {
        if (!_page) return;
        // Disposal happens at once, while the object itself lives on until the event loop handles
        // the deferred delete.
        _page->dispose();
        // Its view may still be on screen until the page that shows it lets go.
        _page->deleteLater();
    }

    QUrl component() const override { return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")); }
    QObject* model() const override { return _page.data(); }

    void setContactState(std::function<void()> add, std::optional<bool> saved) override {
        if (!_page) return;
        ChatPageParameters parameters = _page->parameters();
        // Two std::function objects can't be compared, so only the presence of an action counts.
        // Swapping one action for another with the same saved value leaves the page with the
        // first, so that one must stay usable.
        if (static_cast<bool>(parameters.onAddToContacts) == static_cast<bool>(add) &&
            parameters.contactSaved == saved) {
            return;
        }
        parameters.onAddToContacts = std::move(add);
        parameters.contactSaved = saved;
        // The parameters are a changed copy of the page's own, so the conversation and the close
        // action set at opening are kept.
        _page->setParameters(std::move(parameters));
    }

private:
    QPointer<ChatPageModel> _page;
};

}  // namespace

LinkedChatPages::LinkedChatPages(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger)
    : _process(process), _messenger(std::move(messenger)) {}

std::unique_ptr<contacts::LinkedChatScreen> LinkedChatPages::open(const Conversation& conversation,
                                                                  contacts::LinkedChatPlace place,
                                                                  std::function<void()> close) {
    ChatPageParameters parameters;
    parameters.conversation = conversation;
    // A page of its own on the stack: its back button leaves it.
    parameters.onClose = std::move(close);
    ChatPageHost host;
    // Captures the guarded pointer rather than this object, so a notice that comes after the
    // messenger is gone is dropped.
    host.showNotice = [messenger = _messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
    host.navigator = place.navigator;
    host.routeIsCurrent = [navigator = place.navigator, route = place.route] {
        // With no navigator or no route to ask about, the page counts as current.
        return !navigator || !route || navigator->isCurrent(*route);
    };
    host.route = [route = place.route] { return route; };
    return linkedChatScreen(makeChatPage(_process, std::move(parameters), std::move(host)));
}

std::unique_ptr<contacts::LinkedChatScreen> linkedChatScreen(std::unique_ptr<ChatPageModel> page) {
    return std::make_unique<LinkedChatPage>(std::move(page));
}

}  // namespace trivalo::conversations
