#include "quorvel_engine/quorvel_host.h"

#include "quorvel_engine/host_context.h"

#include "core/platform/method_channel.h"

namespace trivalo::quorvel_engine {

struct QuorvelHost::Private {
    Private(platform::BinaryMessenger& messenger, QuorvelHostOptions options)
        : messenger(messenger), options(options), core(std::make_shared<EngineCore>()),
          context{*core, messenger, methods} {}

    platform::BinaryMessenger& messenger;
    QuorvelHostOptions options;
    std::shared_ptr<EngineCore> core;
    HostMethodTable methods;
    HostContext context;
};

QuorvelHost::QuorvelHost(platform::BinaryMessenger& hostSide, QuorvelHostOptions options)
    : _d(std::make_unique<Private>(hostSide, options)) {
    platform::MethodChannel(QStringLiteral("Quorvel.Method"), hostSide)
        .setMethodCallHandler([d = _d.get()](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            if (!d->methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
        });
}

QuorvelHost::~QuorvelHost() {
    platform::MethodChannel(QStringLiteral("Quorvel.Method"), _d->messenger).setMethodCallHandler({});
}

AudioDeviceCounters QuorvelHost::audioDeviceCounters() const { return _d->core->audioDeviceCounters(); }

std::size_t QuorvelHost::openPeerConnectionCount() const { return 0; }

std::size_t QuorvelHost::textureCount() const { return 0; }

}  // namespace trivalo::quorvel_engine
