#pragma once

#include "core/platform/encodable_value.h"

#include <QString>

namespace trivalo::platform {

// One call on a method channel: the method's name and its arguments (null when none).
struct MethodCall {
    QString method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

}  // namespace trivalo::platform
