#pragma once

#include "features/conversations/presentation/chat/outbox/local_outbox_actions_model.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The outbox sheet over the app's providers: the outbox and its controller, the session state and
// the configuration, all read from `container` (which must outlive the sheet). The sheet follows
// every change of them by itself. `showSnackBar` is the chat page's messenger.
std::unique_ptr<LocalOutboxActionsModel> makeLocalOutboxActions(state::ProviderContainer& container,
                                                                std::function<void(const QString& text)> showSnackBar,
                                                                QObject* parent = nullptr);

}  // namespace trivalo::conversations
