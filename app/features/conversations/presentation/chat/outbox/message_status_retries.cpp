/*
 * Tracks running retries by message identity and launches one coroutine for each. An identity
 * enters the set and the ordered list before its coroutine starts, and finish() takes it out of
 * both.
 */
#include "features/conversations/presentation/chat/outbox/message_status_retries.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(messageRetriesLog, "trivalo.chat.retries")

namespace trivalo::conversations {

MessageStatusRetries::MessageStatusRetries(ErrorHandler onError, QObject* parent)
    : QObject(parent), _onError(std::move(onError)) {}

bool MessageStatusRetries::retry(const QString& identity, Action action) {
    if (identity.isEmpty() || !action || _running.contains(identity)) return false;
    // Recorded before run(), which executes at once up to its first suspension: an action that
    // never suspends reaches finish() before retry() returns.
    _running.insert(identity);
    _order.append(identity);
    emit identityRetryingChanged(identity, true);
    emit retryingChanged();
    run(QPointer(this), identity, std::move(action));
    return true;
}

QCoro::Task<void> MessageStatusRetries::run(QPointer<MessageStatusRetries> self, QString identity, Action action) {
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // Kept for later, so that finish() ends the spinner before the error is reported.
        failure = std::current_exception();
    }
    // The page went away while the retry ran: its mark and its messenger are gone with it.
    if (!self) co_return;
    self->finish(identity);
    if (!failure) co_return;
    try {
        if (self->_onError) {
            self->_onError(failure);
        } else {
            // Without a handler the error goes to the log below, and so does whatever the handler
            // itself throws.
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& error) {
        qCWarning(messageRetriesLog) << "retry of" << identity << "failed:" << error.what();
    } catch (...) {
        qCWarning(messageRetriesLog) << "retry of" << identity << "failed";
    }
}

void MessageStatusRetries::finish(const QString& identity) {
    if (!_running.remove(identity)) return;
    _order.removeOne(identity);
    emit identityRetryingChanged(identity, false);
    emit retryingChanged();
}

}  // namespace trivalo::conversations
