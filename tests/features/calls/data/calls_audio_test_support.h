/*
 * Turns a future or a QCoro task into a shared record that a test can inspect at any time without
 * waiting. The task form converts to a future and then takes the same path. Results compare as
 * plain text, and the PrintTo for QString keeps failed comparisons readable.
 */
#pragma once

#include "core/async/completer.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <type_traits>

// Readable texts in failed expectations.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace trivalo::calls::testing {

// How a result ended, as one comparable text: "pending", "ok", or the failure's text form.
template <class T>
struct Settled {
    bool done = false;
    // std::optional can't hold void, so a bool fills the slot there. settle() leaves it false even
    // on success; read done and error instead.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    QString text() const {
        if (!done) return QStringLiteral("pending");
        if (!error) return QStringLiteral("ok");
        // Rethrowing is how the type behind an exception_ptr is recovered. The last handler keeps
        // text() from throwing for types outside std::exception.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }
};

template <class T>
std::shared_ptr<Settled<T>> settle(async::Future<T> future) {
    // The callbacks hold the record too, so a future that ends late writes to live memory even if
    // the test has let its copy go.
    auto outcome = std::make_shared<Settled<T>>();
    if constexpr (std::is_void_v<T>) {
        future.then([outcome] { outcome->done = true; },
                    [outcome](std::exception_ptr error) {
                        outcome->done = true;
                        outcome->error = error;
                    });
    } else {
        future.then(
            [outcome](const T& value) {
                outcome->done = true;
                outcome->value = value;
            },
            [outcome](std::exception_ptr error) {
                outcome->done = true;
                outcome->error = error;
            });
    }
    return outcome;
}

template <class T>
std::shared_ptr<Settled<T>> settle(QCoro::Task<T> task) {
    // The task is moved in and can't be awaited by the caller afterwards.
    return settle<T>(async::toFuture(std::move(task)));
}

}  // namespace trivalo::calls::testing
