#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace trivalo::conversations {

// The retries of failed messages on one chat page, keyed by the message's chat identity (client
// id, else server id). A press while that message's retry still runs does nothing, so a double
// click resends once; the delivery mark shows a spinner for every identity listed in
// `retrying`. A failing retry is handed to the page's error handler (one snack bar) and never
// leaves the press; once the page is gone a late answer touches nothing.
class MessageStatusRetries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its retries")
    Q_PROPERTY(QStringList retrying READ retrying NOTIFY retryingChanged)

public:
    using Action = std::function<QCoro::Task<void>()>;
    using ErrorHandler = std::function<void(std::exception_ptr error)>;

    explicit MessageStatusRetries(ErrorHandler onError, QObject* parent = nullptr);

    // Starts `action` for `identity` unless one runs for it already (or either is empty); true
    // when it started.
    bool retry(const QString& identity, Action action);
    bool isRetrying(const QString& identity) const { return _running.contains(identity); }
    // In the order the retries started.
    QStringList retrying() const { return _order; }

signals:
    // Once when a retry starts and once when it ends, before `retryingChanged`.
    void identityRetryingChanged(const QString& identity, bool retrying);
    void retryingChanged();

private:
    static QCoro::Task<void> run(QPointer<MessageStatusRetries> self, QString identity, Action action);
    void finish(const QString& identity);

    ErrorHandler _onError;
    QSet<QString> _running;
    QStringList _order;
};

}  // namespace trivalo::conversations
