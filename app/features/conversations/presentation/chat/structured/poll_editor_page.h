#pragma once

#include "features/conversations/presentation/chat/structured/poll_editor_model.h"

#include <qcoro/qcorotask.h>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::conversations {

// The submit operation the chat hands the poll editor: (question, options, client id).
using PollEditorSubmit = std::function<QCoro::Task<void>(QString question, QStringList options, QString clientId)>;

// Pushes the poll editor on `navigator` and completes once it has left (sent, or left by the
// person). While it sends, the back action cannot take it away.
QCoro::Task<void> openPollEditorPage(navigation::Navigator& navigator, PollEditorSubmit submit);

}  // namespace trivalo::conversations
