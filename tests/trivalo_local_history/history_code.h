#pragma once

#include "trivalo_local_history/history_exception.h"

#include <QString>

#include <functional>

namespace trivalo::history::testing {

// The code of the HistoryException the action throws; "" when it succeeds, "other" for any other
// exception, so tables can list successes and failures side by side.
inline QString historyCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const HistoryException& e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("other");
    }
    return QString();
}

}  // namespace trivalo::history::testing
