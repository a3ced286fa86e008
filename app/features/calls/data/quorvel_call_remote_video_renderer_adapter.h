#pragma once

#include "core/async/completer.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"
#include "quorvel/video_renderer.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace trivalo::calls {

// One engine renderer for the remote picture, and the few things the remote renderer asks of it.
// Its failures are state errors in English: the renderer maps them before anything reaches a
// screen. Every result it hands out is also observed here, so a failure nobody awaits is not
// reported as unhandled.
class QuorvelCallRemoteVideoRendererAdapter
    : public std::enable_shared_from_this<QuorvelCallRemoteVideoRendererAdapter> {
public:
    static std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> create();
    ~QuorvelCallRemoteVideoRendererAdapter();
    QuorvelCallRemoteVideoRendererAdapter(const QuorvelCallRemoteVideoRendererAdapter&) = delete;
    QuorvelCallRemoteVideoRendererAdapter& operator=(const QuorvelCallRemoteVideoRendererAdapter&) = delete;

    quorvel::RTCVideoRenderer* renderer() const { return _renderer.get(); }

    // One flight; refused once closing.
    async::Future<void> initialize();
    // Draws the media's track out of its stream, unless the media ended or the adapter closes.
    async::Future<void> attach(std::shared_ptr<QuorvelCallRemoteVideoMedia> media);
    // Draws the leased exact track while the lease holds.
    async::Future<void> attachReference(std::shared_ptr<detail::RenderLease> lease);
    // Clears what the engine draws; nothing to do before initialising or once closing.
    async::Future<void> detach();
    // One flight: waits for a running initialisation, then releases the engine renderer.
    async::Future<void> dispose();

    bool isInitialized() const { return _initialized; }
    bool isClosing() const { return _closing; }

private:
    QuorvelCallRemoteVideoRendererAdapter();

    static QCoro::Task<void> runInitialize(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self);
    static QCoro::Task<void> runAttach(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self,
                                       std::shared_ptr<QuorvelCallRemoteVideoMedia> media);
    static QCoro::Task<void> runAttachReference(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self,
                                                std::shared_ptr<detail::RenderLease> lease);
    static QCoro::Task<void> runDetach(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self);
    static QCoro::Task<void> runDispose(std::shared_ptr<QuorvelCallRemoteVideoRendererAdapter> self);

    std::unique_ptr<quorvel::RTCVideoRenderer> _renderer;
    std::optional<async::Future<void>> _initialization;
    std::optional<async::Future<void>> _disposal;
    bool _initialized = false;
    bool _closing = false;
};

}  // namespace trivalo::calls
