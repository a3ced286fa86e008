#pragma once

#include "features/conversations/presentation/chat/cards/chat_contact_card_sources.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The contact cards' sources over the app's providers: the directory of the session open at the
// time of each call (a call without one fails with "Sessão encerrada."), the frequent contacts of
// that session, and a chat pushed on `navigator` (the retained chat page that the live chat takes
// over) that completes when it leaves. The call hooks stay empty: the page fills them.
ChatContactCardSources makeChatContactCardSources(state::ProviderContainer& process,
                                                  QPointer<navigation::Navigator> navigator,
                                                  std::function<void(const QString& text)> showNotice);

}  // namespace trivalo::conversations
