/*
 * Defines the provider whose value is an empty `std::function`, which tests false instead of
 * holding a callable.
 */
#include "features/calls/data/call_endpoint_providers.h"

namespace trivalo::calls {

const state::Provider<CallEndpointRenewTimerFactory> callEndpointRenewTimerFactoryProvider{
    [](state::Ref&) { return CallEndpointRenewTimerFactory{}; },
    {.name = QStringLiteral("callEndpointRenewTimerFactory")}};

}  // namespace trivalo::calls
