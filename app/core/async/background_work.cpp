#include "core/async/background_work.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

namespace trivalo::async::detail {

void startInBackground(std::function<std::function<void()>()> work) {
    // The answer is delivered through an object of the calling thread, which the answer removes.
    auto* receiver = new QObject;
    QThreadPool::globalInstance()->start([receiver, work = std::move(work)]() mutable {
        std::function<void()> deliver = work();
        work = nullptr;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, deliver = std::move(deliver)] {
                deliver();
                receiver->deleteLater();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace trivalo::async::detail
