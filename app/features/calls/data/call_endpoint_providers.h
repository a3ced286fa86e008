#pragma once

#include "core/state/provider.h"
#include "features/calls/data/call_endpoint_lease_controller.h"

namespace trivalo::calls {

// The renewal timer factory handed to each endpoint lease controller. It yields none, so the
// controller times its renewals on the clock it is given; tests override it to fire renewals
// themselves.
extern const state::Provider<CallEndpointRenewTimerFactory> callEndpointRenewTimerFactoryProvider;

}  // namespace trivalo::calls
