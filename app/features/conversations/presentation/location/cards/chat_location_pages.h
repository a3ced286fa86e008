#pragma once

#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/presentation/location/cards/location_details_page_model.h"

#include <QPointer>

#include <memory>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Opens the details page of a shared point over the app's providers: the session open at the
// time, its authenticated client, the retained history's owner and the system's URL launcher.
// The root makes one and shares it before any card is made; the cards find it through shared().
class ChatLocationPages {
public:
    ChatLocationPages(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator);

    static void setShared(ChatLocationPages* pages);
    static ChatLocationPages* shared();

    // The page of `point`, already following the session and the history owner.
    std::unique_ptr<LocationDetailsPageModel> makeDetails(const ChatMapPoint& point, bool retained);
    // Pushes the page of `point` on the navigator.
    void openDetails(const ChatMapPoint& point, bool retained);

private:
    state::ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
};

}  // namespace trivalo::conversations
