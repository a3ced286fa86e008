/*
 * Turns an error that no one handled into a warning in the lcAsync log, with separate prefixes for
 * futures and streams.
 */
#include "core/async/completer.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

namespace trivalo::async::detail {

namespace {

// Rethrowing is how the stored exception's type and text are reached. `error` must not be null,
// since rethrow_exception requires a real exception.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("non-standard error");
    }
}

}  // namespace

void reportUnhandledFutureError(std::exception_ptr error) noexcept {
    qCWarning(lcAsync) << "Unhandled future error:" << describe(error);
}

void reportUnhandledStreamError(std::exception_ptr error) noexcept {
    qCWarning(lcAsync) << "Unhandled stream error:" << describe(error);
}

}  // namespace trivalo::async::detail
