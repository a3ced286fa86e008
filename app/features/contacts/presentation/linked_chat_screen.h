#pragma once

#include "core/navigation/route.h"
#include "features/conversations/domain/conversation.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::contacts {

// The route a linked chat's page sits on.
struct LinkedChatPlace {
    QPointer<navigation::Navigator> navigator;
    std::optional<navigation::Route> route;
};

// The chat screen of the conversation a contact link opened.
class LinkedChatScreen {
public:
    virtual ~LinkedChatScreen() = default;

    // The page to show, and the object its required `model` property takes.
    virtual QUrl component() const = 0;
    virtual QObject* model() const = 0;
    // The header menu's contact entry: the add action while it is offered (empty otherwise), and
    // whether the link's owner is saved (none: the menu says nothing about it).
    virtual void setContactState(std::function<void()> add, std::optional<bool> saved) = 0;
};

// Makes the chat screens the linked chats show. The chat screens sit above the contact screens,
// so whoever plugs the contact links in supplies them.
class LinkedChatScreens {
public:
    virtual ~LinkedChatScreens() = default;

    // The chat of `conversation` on `place`; its back action and every step that leaves the chat
    // call `close`.
    virtual std::unique_ptr<LinkedChatScreen> open(const conversations::Conversation& conversation,
                                                   LinkedChatPlace place, std::function<void()> close) = 0;
};

}  // namespace trivalo::contacts
