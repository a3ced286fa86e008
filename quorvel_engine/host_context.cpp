/*
 * Maps method names to handlers and passes each call to the matching one.
 */
#include "quorvel_engine/host_context.h"

namespace trivalo::quorvel_engine {

void HostMethodTable::add(const QString& method, HostMethodHandler handler) {
    // A second add under the same name replaces the earlier handler.
    _handlers.insert(method, std::move(handler));
}

bool HostMethodTable::dispatch(const QString& method, const platform::EncodableValue& arguments,
                               std::unique_ptr<platform::MethodResult>& result) {
    const auto found = _handlers.constFind(method);
    if (found == _handlers.constEnd()) return false;
    static const platform::EncodableMap none;
    const auto* map = arguments.getIf<platform::EncodableMap>();
    // The reply is moved away only once a handler is found.
    found.value()(map ? *map : none, std::move(result));
    return true;
}

}  // namespace trivalo::quorvel_engine
