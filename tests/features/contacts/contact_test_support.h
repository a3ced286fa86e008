#pragma once

#include "base/json_reading.h"
#include "core/network/api_exception.h"
#include "features/auth/auth_test_support.h"
#include "features/contacts/data/contact_texts.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace trivalo::contacts::testing {

using auth::testing::Outcome;

template <class T>
QCoro::Task<void> settled(QCoro::Task<T> task) {
    co_await std::move(task);
}

// How a call ended, as one comparable line: "ok", "state: <text>", "format: <text>", "type",
// "api: <code>" for the session failures, "network: <message>" for the transport's own, "argument".
inline std::string failureOf(const Outcome<void>& outcome) {
    if (!outcome.done) return "pending";
    if (!outcome.error) return "ok";
    try {
        std::rethrow_exception(outcome.error);
    } catch (const ContactStateError& failure) {
        return "state: " + failure.message().toStdString();
    } catch (const formatting::FormatException& failure) {
        return "format: " + failure.message().toStdString();
    } catch (const formatting::JsonTypeError&) {
        return "type";
    } catch (const formatting::ArgumentError&) {
        return "argument";
    } catch (const network::ApiException& failure) {
        if (failure.code()) return "api: " + failure.code()->toStdString();
        if (failure.statusCode()) return "status: " + std::to_string(*failure.statusCode());
        return "network: " + failure.message().toStdString();
    } catch (const Exception& failure) {
        return "other: " + failure.message().toStdString();
    }
}

inline const std::string sessionEnded = "state: " + contact_texts::sessionEnded.toStdString();

}  // namespace trivalo::contacts::testing
