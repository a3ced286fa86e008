#pragma once

#include "base/json_reading.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <functional>

namespace trivalo::conversations {

// The server's map settings: whether its map services (previews, address lookup) use Google
// Maps, and whether it renders static preview images.
struct ChatMapConfig {
    bool google = false;
    bool staticPreviews = false;
    friend bool operator==(const ChatMapConfig&, const ChatMapConfig&) = default;

    // The answer of the configuration read. Only the exact text "google" and the boolean true
    // count; an answer that is not an object throws FormatException.
    static ChatMapConfig fromJson(const formatting::Json& answer);
};

struct ChatMapConfigState {
    enum class Status { loading, ready, failed };
    Status status = Status::loading;
    ChatMapConfig config;  // (false, false) unless ready
    friend bool operator==(const ChatMapConfigState&, const ChatMapConfigState&) = default;
};

// The map configuration of the signed-in session, read once when first watched and released when
// nobody watches it any more. Without a session or without the server API it is ready at once
// with (false, false) and nothing is requested.
class ChatMapConfigController : public state::Controller<ChatMapConfigState> {
    Q_OBJECT

public:
    // The read; none means there is nothing to ask (no session, no server API).
    using Fetch = std::function<QCoro::Task<ChatMapConfig>()>;

    explicit ChatMapConfigController(Fetch fetch);

    // Reads the configuration again (the retry of a failed read).
    void reload();

private:
    static QCoro::Task<void> load(QPointer<ChatMapConfigController> self, int generation);

    Fetch _fetch;
    int _generation = 0;
};

extern const state::ControllerProvider<ChatMapConfigController> chatMapConfigProvider;

}  // namespace trivalo::conversations
