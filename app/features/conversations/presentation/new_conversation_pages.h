#pragma once

#include "core/navigation/route.h"
#include "features/conversations/domain/conversation.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Pushes the new-conversation page onto the app's navigator over the open session and answers
// the contact chosen in pick mode. QML sees the root's instance as `NewConversationPages`.
class NewConversationPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Puts the chat with `conversation` where `page` is on `navigator` (replacing it, so that back
    // from the chat returns to whatever opened the page).
    using ChatOpener = std::function<void(navigation::Navigator& navigator, const navigation::Route& page,
                                          const Conversation& conversation)>;
    // What screens of other layers the page leads to. Without `openGroupCreation` the group
    // entry is disabled, without `openAssistant` the assistant button is hidden; without
    // `openChat` the retained chat page over the local history shows the conversation.
    struct Hooks {
        ChatOpener openChat;
        std::function<void()> openGroupCreation;
        std::function<void()> openAssistant;
    };

    // `process` is the process container and, like the navigator, must outlive this object.
    NewConversationPages(state::ProviderContainer& process, navigation::Navigator& navigator,
                         QPointer<navigation::Messenger> messenger, QObject* parent = nullptr);
    ~NewConversationPages() override;

    static void setShared(NewConversationPages* pages);
    static NewConversationPages* shared();
    static NewConversationPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }

    // Shows the page until it leaves. Pick mode answers the chosen contact (none when the user
    // went back); otherwise the answer is always none, and choosing a person replaces the page
    // with the chat.
    QCoro::Task<std::optional<Contact>> openNewConversation(bool pickRecipient = false, QString initialQuery = QString(),
                                                            QString languageCode = QStringLiteral("pt"));

    // The conversation list's compose action: the page outside pick mode, in the interface language.
    Q_INVOKABLE void open();
    // The chat page's close action and the page's own back button.
    Q_INVOKABLE void back();

private:
    state::ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::Messenger> _messenger;
    Hooks _hooks;
};

}  // namespace trivalo::conversations
