#pragma once

#include "core/platform/encodable_value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace trivalo::quorvel::detail {

// One engine request whose error reply fails with `failurePrefix` followed by the engine's message
// ("null" when it sent none). Every other failure, a failed "initialize" included, passes through.
QCoro::Task<platform::EncodableValue> requestWithFailureText(QString method, platform::EncodableMap arguments,
                                                             QString failurePrefix);

}  // namespace trivalo::quorvel::detail
