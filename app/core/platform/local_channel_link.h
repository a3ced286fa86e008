#pragma once

#include "core/platform/binary_messenger.h"

#include <memory>

namespace trivalo::platform {

// Joins the app and the host when both live in one process: two BinaryMessengers, each
// delivering what it sends to the other's handlers. Delivery and replies are queued on the
// event loop of the thread that created the link, never run inside `send`, so a handler can
// send, reply or replace handlers freely. A message to a channel without a handler gets an
// empty reply. Once the link is destroyed nothing more is delivered to handlers; a message
// that was still queued, or a reply a handler never gave, comes back as an empty reply on a
// later turn so that no caller waits forever.
class LocalChannelLink {
public:
    LocalChannelLink();
    ~LocalChannelLink();
    LocalChannelLink(const LocalChannelLink&) = delete;
    LocalChannelLink& operator=(const LocalChannelLink&) = delete;

    BinaryMessenger& appSide();
    BinaryMessenger& hostSide();

private:
    class Side;
    struct Shared;
    std::shared_ptr<Shared> _shared;
    std::unique_ptr<Side> _app;
    std::unique_ptr<Side> _host;
};

}  // namespace trivalo::platform
